/*
 * Gives file tests a scratch folder, byte-exact file helpers and a way to run code without root's
 * rights. The fixture makes a new folder before each test and clears it afterwards; fixture files
 * can be copied there and loaded through the struct that ties a tape to its file and undo history.
 * When the tests run as root, a forked child gives up its rights, runs the callback and hands the
 * outcome back as a string over a pipe.
 */
#pragma once
// Shared by the file tests: a private temporary folder per test, whole-file helpers,
// a loaded document, and running code as an unprivileged user.

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/tape_file.h"
#include "document/text_codec.h"
#include "document/undo.h"
#include "engine/tape.h"

namespace sv::testing {

inline const std::string kFixtures = std::string(SUMVELLE_FIXTURES) + "/files/";

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> DirEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The unprivileged user that root's tests switch to.
inline const passwd* Nobody() { return ::getpwnam("nobody"); }

// Runs fn as "nobody" in a child process when the tests run as root, else here as
// the current user; returns what fn returns.
inline std::string Unprivileged(const std::function<std::string()>& fn) {
    if (::geteuid() != 0) return fn();
    const passwd* nobody = Nobody();
    if (!nobody) return "no user nobody";
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // Stays the answer if one of the three calls fails. The groups go before the user id,
        // because after setuid the process no longer has the right to change them.
        std::string result = "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)
            result = fn();
        (void)!::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[256];
    // Reads until end of file, which comes only because the parent closed its own write end first.
    // Reading before waitpid also keeps a child with a result larger than the pipe from blocking
    // forever.
    for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(got));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sv-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        SimulateWriteFailureAfter(-1);
        SimulateSyncFailure(false);
        ::chmod(dir_.c_str(), 0755);
        // unlink fails on a subfolder, so rmdir takes those, provided they are empty. The chmod
        // above lets entries go even if a test made the folder read-only.
        for (const auto& n : DirEntries(dir_)) {
            const std::string p = dir_ + "/" + n;
            if (::unlink(p.c_str()) != 0) ::rmdir(p.c_str());
        }
        ::rmdir(dir_.c_str());
    }
    std::string Copy(const std::string& fixture) {
        const std::string to = dir_ + "/" + fixture;
        WriteAll(to, ReadAll(kFixtures + fixture));
        return to;
    }
    std::string dir_;
};

// The tape must stay the first member: file and undo are constructed from it, and members are
// initialised in the order of declaration.
struct Document {
    Tape tape;
    TapeFile file{tape};
    UndoHistory undo{tape};
    bool Load(const std::string& path) { return LoadTape(tape, file, &undo, path); }
};
}  // namespace sv::testing
