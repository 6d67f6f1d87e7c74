// Crash-safe whole-file writes and the rule of what a save may replace.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "document/text_codec.h"

namespace sv {

namespace {

std::atomic<long long> g_failAfter{-1};
std::atomic<bool> g_failSync{false};

std::string ErrnoText(int e) { return std::strerror(e); }

FileStamp StampOf(const struct stat& st) {
    return {true, static_cast<long long>(st.st_size),
            st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// Temporaries are named ".<stem>.tmp<random>" (new content) and ".<stem>.bak<random>"
// (the old content while a file is written in place). The stem is the file's name,
// or for a long name its start and a hash of the whole, so that the temporary of a
// name of 255 bytes fits the 255 bytes a name may have.
constexpr size_t kMaxStemBytes = 200;
constexpr size_t kRandomChars = 8;
constexpr char kNewSuffix[] = ".tmp";
constexpr char kBackupSuffix[] = ".bak";

std::string TempStem(const std::string& base) {
    if (base.size() <= kMaxStemBytes) return base;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(hash));
    size_t cut = kMaxStemBytes - 9;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return base.substr(0, cut) + tail;
}

// A name that a save of the file with this stem made: the prefix, then only letters
// and digits (earlier versions used decimal digits).
bool IsTemporaryOf(const std::string& name, const std::string& stem, const char* suffix) {
    const std::string prefix = "." + stem + suffix;
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::minstd_rand MakeRng(const void* salt) {
    std::random_device::result_type seed = 0;
    try {
        seed = std::random_device{}();
    } catch (...) {
        seed = static_cast<unsigned>(::getpid());
    }
    return std::minstd_rand(seed ^ static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(salt)));
}

// Creates a new temporary in dir and locks it, so that no other save takes it for a
// leftover; -1 with errno set when none can be created.
int CreateTemporary(const std::string& dir, const std::string& stem, const char* suffix, mode_t mode,
                    std::string& name) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::minstd_rand rng = MakeRng(&name);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string random;
        for (size_t i = 0; i < kRandomChars; ++i) random += kChars[rng() % (sizeof kChars - 1)];
        name = dir + "/." + stem + suffix + random;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Writes all of bytes at offset; the simulated write failure applies when asked.
// 0 or the errno of the failure.
int WriteAt(int fd, std::string_view bytes, off_t offset, bool simulated) {
    const long long failAfter = simulated ? g_failAfter.load() : -1;
    size_t done = 0;
    while (done < bytes.size()) {
        size_t want = bytes.size() - done;
        if (failAfter >= 0) {
            if (static_cast<long long>(done) >= failAfter) return ENOSPC;
            want = std::min<size_t>(want, static_cast<size_t>(failAfter) - done);
        }
        const ssize_t put = ::pwrite(fd, bytes.data() + done, want, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

int Sync(int fd) {
    if (g_failSync) return EIO;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Copies the whole content of from into to (from offset 0, no simulated failures),
// then cuts to to that length. 0 or an errno.
int CopyContent(int from, int to) {
    std::string chunk(1 << 16, '\0');
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, chunk.data(), chunk.size(), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        if (const int e = WriteAt(to, std::string_view(chunk.data(), static_cast<size_t>(got)), at, false)) return e;
        at += got;
    }
    return ::ftruncate(to, at) == 0 ? 0 : errno;
}

// Gives the new file the extended attributes of the old one (access control lists
// included). False when one of them cannot be set.
bool CopyAttributes(const std::string& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return size == 0 || errno == ENOTSUP;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return false;
    std::vector<char> value, present;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) return false;
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0) return false;
        value.resize(static_cast<size_t>(got));
        // What the system gave the new file already (a security label) needs no change.
        present.resize(value.size() + 1);
        if (::fgetxattr(to, name, present.data(), present.size()) == got &&
            std::equal(value.begin(), value.end(), present.begin()))
            continue;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// Removes the temporaries of earlier saves of the file that were killed before they
// could clean up: only our own regular files that no running save holds locked.
// Backups of in-place writes are left, as they may hold the only full copy of a file.
void RemoveLeftovers(const std::string& dir, const std::string& stem) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(d))
        if (IsTemporaryOf(e->d_name, stem, kNewSuffix)) leftovers.emplace_back(e->d_name);
    for (const std::string& name : leftovers) {
        const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

void SyncFolder(const std::string& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    (void)::fsync(dfd);
    ::close(dfd);
}

enum class Outcome { Done, Failed, NeedsInPlace };

// The usual road: a new file renamed over the old one. NeedsInPlace when the new
// file cannot take the old one's owner, group, mode or attributes (nothing changed).
Outcome WriteReplacing(const std::string& target, const std::string& dir, const std::string& stem,
                       const struct stat* old, std::string_view bytes, std::string& why, FileStamp& stamp) {
    std::string tmp;
    // A new file gets the usual rights (the umask applies); an old file's content
    // stays private until the file has its rights.
    const int fd = CreateTemporary(dir, stem, kNewSuffix, old ? 0600 : 0666, tmp);
    if (fd < 0) {
        why = "cannot create a file in " + dir + ": " + ErrnoText(errno);
        return Outcome::Failed;
    }
    auto abandon = [&](Outcome outcome, const std::string& what) {
        ::unlink(tmp.c_str());
        ::close(fd);
        why = what;
        return outcome;
    };
    if (old) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) return abandon(Outcome::Failed, "cannot examine " + tmp + ": " + ErrnoText(errno));
        if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return abandon(Outcome::NeedsInPlace, {});
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd, old->st_mode & 07777) != 0) return abandon(Outcome::NeedsInPlace, {});
        if (!CopyAttributes(target, fd)) return abandon(Outcome::NeedsInPlace, {});
    }
    if (const int e = WriteAt(fd, bytes, 0, true)) return abandon(Outcome::Failed, "write failed: " + ErrnoText(e));
    if (const int e = Sync(fd)) return abandon(Outcome::Failed, "cannot flush to disk: " + ErrnoText(e));
    stamp = ReadFileStamp(fd);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        why = "write failed: " + ErrnoText(e);
        return Outcome::Failed;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        why = "cannot replace the file: " + ErrnoText(e);
        return Outcome::Failed;
    }
    SyncFolder(dir);
    return Outcome::Done;
}

// The road for a file that must stay the same file (hard links, an owner we cannot
// give a new file): its content goes to a backup first, then the file is rewritten.
bool WriteInPlace(const std::string& target, const std::string& dir, const std::string& stem,
                  const struct stat& old, std::string_view bytes, std::string& why, FileStamp& stamp) {
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open for writing: " + ErrnoText(errno);
        return false;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        ::close(fd);
        why = "the file was replaced while it was being saved";
        return false;
    }
    std::string backup;
    const int bfd = CreateTemporary(dir, stem, kBackupSuffix, 0600, backup);
    if (bfd < 0) {
        why = "cannot create a file in " + dir + ": " + ErrnoText(errno);
        ::close(fd);
        return false;
    }
    auto finish = [&](bool keepBackup) {
        if (!keepBackup) ::unlink(backup.c_str());
        ::close(bfd);
        ::close(fd);
    };
    int e = CopyContent(fd, bfd);
    if (!e && ::fsync(bfd) != 0) e = errno;
    if (e) {
        finish(false);
        why = "cannot back up the file: " + ErrnoText(e);
        return false;
    }
    e = WriteAt(fd, bytes, 0, true);
    if (!e && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (e) why = "write failed: " + ErrnoText(e);
    if (!e && (e = Sync(fd)) != 0) why = "cannot flush to disk: " + ErrnoText(e);
    if (e) {
        const bool restored = CopyContent(bfd, fd) == 0 && ::fsync(fd) == 0;
        if (!restored) why += "; the previous content is kept in " + backup;
        finish(!restored);
        return false;
    }
    stamp = ReadFileStamp(fd);
    finish(false);
    SyncFolder(dir);
    return true;
}

}  // namespace

FileStamp ReadFileStamp(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

FileStamp ReadFileStamp(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? StampOf(st) : FileStamp{};
}

std::string NotRegularFileReason(unsigned mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

bool ResolveSaveTarget(const std::string& path, std::string& target, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail("cannot examine the file: " + ErrnoText(errno));
        target = path;  // a new file; a missing folder shows when it is created
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) return fail(NotRegularFileReason(st.st_mode));
        target = path;
        return true;
    }
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return fail("is a link to a file that does not exist");
        if (errno == ELOOP) return fail("is a link that leads back to itself");
        return fail("cannot follow the link: " + ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) return fail(NotRegularFileReason(st.st_mode));
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return fail("cannot follow the link: " + ErrnoText(errno));
    target = real;
    std::free(real);
    return true;
}

void SimulateWriteFailureAfter(long long bytes) { g_failAfter = bytes; }
void SimulateSyncFailure(bool on) { g_failSync = on; }

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileStamp* written) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    std::string target;
    if (!ResolveSaveTarget(path, target, error)) return false;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string stem = TempStem(base);

    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return fail(NotRegularFileReason(st.st_mode));
    // Renaming over a file needs only the folder's rights; the file's own count.
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return fail("cannot open for writing: " + ErrnoText(errno));

    std::string why;
    FileStamp stamp;
    bool ok = false;
    const Outcome outcome = existed && st.st_nlink > 1
                                ? Outcome::NeedsInPlace
                                : WriteReplacing(target, dir, stem, existed ? &st : nullptr, bytes, why, stamp);
    if (outcome == Outcome::NeedsInPlace)
        ok = WriteInPlace(target, dir, stem, st, bytes, why, stamp);
    else
        ok = outcome == Outcome::Done;
    if (!ok) return fail(why);
    RemoveLeftovers(dir, stem);
    if (written) *written = stamp;
    return true;
}

}  // namespace sv
