// What a save may replace and what it keeps: only regular files (links followed),
// only files the user may write; owner, mode, hard links and extended attributes
// stay; changes by other programs show; leftovers of killed saves go; long names.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/tape_file.h"
#include "document/text_codec.h"
#include "temp_dir.h"

namespace sv {
namespace {

using namespace sv::testing;

// One row of the refusal table. The name ends up in the test's own name through the generator at
// the end of the instantiation, so it must be unique and use letters, digits or underscores only.
// The reason is looked for anywhere inside lastError, so the message may hold more text around it.
struct TargetCase {
    const char* name;
    // Puts something at target; false when this machine cannot (skipped).
    std::function<bool(const std::string& dir, const std::string& target, int pipeReadEnd)> make;
    const char* reason;
};

class SaveTarget : public TempDir, public ::testing::WithParamInterface<TargetCase> {};

// Takes a picture of the node and of the folder, tries to save over the node, and compares both
// pictures afterwards. The tape is built here and never loaded from disk, so the target is what
// the save has to object to.
TEST_P(SaveTarget, OnlyARegularFileIsReplaced) {
    const TargetCase& c = GetParam();
    // Made for every row, though only LinkToADescriptor uses it. Both ends stay open until the
    // checks are over, because that row's link leads to the pipe only while the descriptor exists.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string target = dir_ + "/target.smvl";
    const bool made = c.make(dir_, target, pipeEnds[0]);
    // GTEST_SKIP returns from the test at once, so the pipe has to be closed before it.
    if (!made) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        GTEST_SKIP() << "cannot be made here";
    }
    // Describes the directory entry itself, not what it leads to: lstat and readlink do not follow
    // a final link. For anything but a link readlink fails and the link part stays empty. readlink
    // writes no terminator, so the zeroed buffer and the size less one supply it.
    auto node = [&] {
        struct stat st {};
        char link[256] = {};
        ::lstat(target.c_str(), &st);
        (void)!::readlink(target.c_str(), link, sizeof link - 1);
        return std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) + ":" + link;
    };
    const std::string before = node();
    // Compared again after the save, this shows a temporary left behind, and also a missing.smvl
    // created by writing through the dangling link.
    const auto entries = DirEntries(dir_);
    Tape tape;
    tape.InsertLine(0, u"+1");
    TapeFile file(tape);
    EXPECT_FALSE(file.SaveAs(target, TapeFile::NewUuid()));
    EXPECT_NE(file.lastError.find(c.reason), std::string::npos) << file.lastError;
    EXPECT_EQ(node(), before);
    EXPECT_EQ(DirEntries(dir_), entries);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, SaveTarget,
    ::testing::Values(
        TargetCase{"NamedPipe", [](auto&, const std::string& t, int) { return ::mkfifo(t.c_str(), 0644) == 0; },
                   "is a named pipe, not a regular file"},
        TargetCase{"Device",
                   [](auto&, const std::string& t, int) {
                       // Making a device node takes superuser rights, so for other users the &&
                       // stops before mknod and the row is skipped. It is also skipped when the
                       // system refuses mknod to root.
                       return ::geteuid() == 0 && ::mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                   },
                   "is a device, not a regular file"},
        TargetCase{"LinkToADevice",
                   [](auto&, const std::string& t, int) { return ::symlink("/dev/null", t.c_str()) == 0; },
                   "is a device, not a regular file"},
        TargetCase{"LinkToADescriptor",
                   [](auto&, const std::string& t, int fd) {
                       // The link text names a descriptor of this very process. Following it
                       // reaches the unnamed pipe, which has no path of its own, and it must be
                       // reported like a named one.
                       return ::symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), t.c_str()) == 0;
                   },
                   "is a named pipe, not a regular file"},
        TargetCase{"Socket",
                   [](auto&, const std::string& t, int) {
                       sockaddr_un addr{};
                       addr.sun_family = AF_UNIX;
                       std::strncpy(addr.sun_path, t.c_str(), sizeof addr.sun_path - 1);
                       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                       // bind creates the node in the file system, and closing the descriptor does
                       // not remove it, so the socket is still there when the save runs.
                       const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
                       ::close(fd);
                       return bound;
                   },
                   "is a socket, not a regular file"},
        TargetCase{"DanglingLink",
                   [](auto&, const std::string& t, int) { return ::symlink("missing.smvl", t.c_str()) == 0; },
                   "is a link to a file that does not exist"},
        TargetCase{"LinkLoop",
                   [](const std::string& d, const std::string& t, int) {
                       // Both link texts are relative to the folder: target.smvl leads to
                       // loop.smvl, which leads back to target.smvl. The second text has to match
                       // the target name chosen in the test body.
                       return ::symlink("loop.smvl", t.c_str()) == 0 &&
                              ::symlink("target.smvl", (d + "/loop.smvl").c_str()) == 0;
                   },
                   "is a link that leads back to itself"},
        TargetCase{"Folder", [](auto&, const std::string& t, int) { return ::mkdir(t.c_str(), 0755) == 0; },
                   "is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempDir, AFileTheUserMayNotWriteIsNotSaved) {
    const passwd* nobody = Nobody();
    if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "no unprivileged user";
    const std::string path = Copy("utf8.txt");
    // Replacing a file by renaming another over it needs write permission on the folder only, so
    // mode 0444 alone would not stop such a save. The test holds the save to the file's own
    // permission.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Permission bits do not bind root, so the save runs as the other user. That user gets the
        // folder as well as the file, which leaves the file's mode as the obstacle.
        ASSERT_EQ(::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string before = ReadAll(path);
    // The outcome comes back as text, so a failed load, a save that went through and a wrong
    // reason each show up as a different string in the comparison below.
    const std::string outcome = Unprivileged([&] {
        Document doc;
        if (!doc.Load(path)) return "cannot load: " + doc.file.lastError;
        doc.tape.InsertLine(0, u"changed");
        return doc.file.Save() ? std::string("saved") : doc.file.lastError;
    });
    EXPECT_EQ(outcome, "cannot open for writing: Permission denied");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"utf8.txt"});
}

TEST_F(TempDir, SaveKeepsHardLinksAndExtendedAttributes) {
    const std::string linked = Copy("utf8.txt");
    const std::string second = dir_ + "/second.txt";
    ASSERT_EQ(::link(linked.c_str(), second.c_str()), 0);
    const std::string tagged = Copy("utf8bom.smvl");
    // Not every file system takes user attributes. When this one does not, the attribute check is
    // left out and the rest of the test still runs. The 4 is the length of "kept" without its
    // terminator.
    const bool tags = ::setxattr(tagged.c_str(), "user.sumvelle.note", "kept", 4, 0) == 0;
    for (const std::string& path : {linked, tagged}) {
        Document doc;
        ASSERT_TRUE(doc.Load(path));
        doc.tape.InsertLine(0, u"changed");
        ASSERT_TRUE(doc.file.Save()) << path << ": " << doc.file.lastError;
    }
    struct stat a {}, b {};
    ASSERT_EQ(::stat(linked.c_str(), &a), 0);
    ASSERT_EQ(::stat(second.c_str(), &b), 0);
    // Two names on one inode mean the content was written into the existing file. A new file
    // renamed over utf8.txt would leave second.txt alone with the old text and a link count of 1.
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(a.st_ino, b.st_ino);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(ReadAll(second).rfind("changed", 0), 0u);
    if (tags) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(tagged.c_str(), "user.sumvelle.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"second.txt", "utf8.txt", "utf8bom.smvl"}));
}

// Root saving a user's file leaves it the user's; a user saving a file of someone
// else's that they may write writes it in place, as they cannot give a new file
// its owner.
TEST_F(TempDir, SaveKeepsTheOwner) {
    const passwd* nobody = Nobody();
    if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs the superuser and a second user";
    const std::string users = Copy("utf8.txt");
    ASSERT_EQ(::chown(users.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // A mode to be recognised after the save, along with the owner and group.
    ASSERT_EQ(::chmod(users.c_str(), 0640), 0);
    Document doc;
    ASSERT_TRUE(doc.Load(users));
    doc.tape.InsertLine(0, u"changed by root");
    ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
    struct stat st {};
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string roots = Copy("utf8bom.smvl");
    ASSERT_EQ(::chmod(roots.c_str(), 0666), 0);
    // The file stays root's and is writable through its 0666 mode, while the folder now belongs to
    // the saving user. That user could therefore create a file here, but it would be their own.
    ASSERT_EQ(::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct stat old {};
    ASSERT_EQ(::stat(roots.c_str(), &old), 0);
    const std::string outcome = Unprivileged([&] {
        Document other;
        if (!other.Load(roots)) return "cannot load: " + other.file.lastError;
        other.tape.InsertLine(0, u"changed by nobody");
        return other.file.Save() ? std::string() : other.file.lastError;
    });
    EXPECT_EQ(outcome, "");
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The same inode as before shows that the file was written in place; a replacement would have
    // another inode and belong to the user who saved.
    EXPECT_EQ(st.st_ino, old.st_ino);
    EXPECT_NE(ReadAll(roots).find("changed by nobody"), std::string::npos);
    EXPECT_EQ(DirEntries(dir_), (std::vector<std::string>{"utf8.txt", "utf8bom.smvl"}));  // no backup left
}

TEST_F(TempDir, AChangeByAnotherProgramShowsUntilTheNextSave) {
    const std::string path = Copy("utf8.txt");
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    EXPECT_FALSE(doc.file.ChangedOnDisk());
    // The rows run in order on one document, and the save after each one sets the state that the
    // next is compared with. A removed file does not count as changed, and the save that follows
    // has to create it again.
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool changed;
    };
    const std::vector<Change> changes = {
        {"same size, another time",
         [&] {
             // UTIME_OMIT leaves the access time alone and only the modification time moves. Size
             // and content stay the same, so the time by itself must be enough to report a change.
             const timespec times[2] = {{0, UTIME_OMIT}, {978307200, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         true},
        {"written anew", [&] { WriteAll(path, "+1\n+2\n"); }, true},
        {"removed", [&] { ::unlink(path.c_str()); }, false},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_EQ(doc.file.ChangedOnDisk(), c.changed) << c.what;
        ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
        EXPECT_FALSE(doc.file.ChangedOnDisk()) << c.what;
    }
}

// What we write must open again: a Windows-1252 text of 0x80 bytes triples as UTF-8.
TEST_F(TempDir, ASaveThatCouldNotBeOpenedAgainIsRefusedBeforeWriting) {
    const std::string path = dir_ + "/euro.txt";
    // A lone 0x80 is not valid UTF-8, so the file is read as ANSI, where each of these bytes is a
    // euro sign.
    WriteAll(path, std::string(100, '\x80'));
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    ASSERT_EQ(doc.file.encoding, TextEncoding::Ansi);
    // Lowered after the load to lie between the two sizes: 100 bytes as ANSI fit into 200, while
    // the same text as UTF-8 takes 100 * 3 = 300 bytes before any header.
    doc.file.maxFileBytes = 200;
    EXPECT_FALSE(doc.file.SaveAs(dir_ + "/euro.smvl", TapeFile::NewUuid()));
    EXPECT_NE(doc.file.lastError.find("too large to open again"), std::string::npos) << doc.file.lastError;
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"euro.txt"});
    // This also shows that the refused SaveAs left the document's path and encoding as they were.
    EXPECT_TRUE(doc.file.Save()) << doc.file.lastError;  // as ANSI it still fits
    EXPECT_EQ(ReadAll(path), std::string(100, '\x80'));
}

TEST_F(TempDir, LeftoversOfKilledSavesGoWithTheNextSave) {
    const std::string path = Copy("utf8.txt");
    struct Leftover {
        const char* name;
        bool removed;
    };
    // Files that go carry a leading dot, the saved file's full name, ".tmp" and a suffix that ends
    // the name. Each row that stays breaks one of these conditions, except the one that is locked.
    const std::vector<Leftover> leftovers = {
        {".utf8.txt.tmp1234567", true},  // an earlier version's name
        {".utf8.txt.tmpAb3dE9xZ", true},
        {".utf8.txt.tmpHeld0001", false},  // a running save holds it
        {".utf8.txt.bakAb3dE9xZ", false},  // may hold the only full copy of a file
        {".other.txt.tmpAb3dE9xZ", false},
        {"utf8.txt.tmpAb3dE9xZ", false},
        {".utf8.txt.tmpAb3dE9xZ.old", false},
    };
    for (const Leftover& l : leftovers) WriteAll(dir_ + "/" + l.name, "x");
    // A flock belongs to the open file, not to the process, so this lock also stands against a
    // save made by the same process. Closing the descriptor drops it, so that must wait until the
    // save is done.
    const int held = ::open((dir_ + "/.utf8.txt.tmpHeld0001").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
    ::close(held);
    for (const Leftover& l : leftovers)
        EXPECT_EQ(::access((dir_ + "/" + l.name).c_str(), F_OK) != 0, l.removed) << l.name;
}

// A temporary name longer than the file's would not fit beside a name of 255 bytes.
class LongName : public TempDir, public ::testing::WithParamInterface<std::string> {};

// SaveAs creates the file and the Save after it replaces an existing one, so both paths have to
// cope with the long name. A fresh document then reads the result back from disk.
TEST_P(LongName, IsSavedAndSavedAgain) {
    const std::string path = dir_ + "/" + GetParam();
    Document doc;
    ASSERT_TRUE(doc.Load(Copy("utf8bom.smvl")));
    ASSERT_TRUE(doc.file.SaveAs(path, TapeFile::NewUuid())) << doc.file.lastError;
    ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
    Document again;
    ASSERT_TRUE(again.Load(path)) << again.file.lastError;
    EXPECT_EQ(again.tape.GetText(u"\n"), doc.tape.GetText(u"\n"));
    std::vector<std::string> expected = {GetParam(), "utf8bom.smvl"};
    // Where the long name sorts depends on the parameter: "n" comes before "utf8bom.smvl", but the
    // byte C3 comes after it, since strings compare their characters as unsigned.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirEntries(dir_), expected);
}

// Counts units, not bytes: the two-byte "\xC3\xA9" taken 125 times gives 250 bytes. Zero or fewer
// times gives an empty string.
std::string Repeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// With the five bytes of ".smvl" the names are 245, 255 and 2 * 125 + 5 = 255 bytes long, and 255
// is the usual limit for one name on Linux. The last consists of two-byte characters, so
// shortening it at an odd byte would split one.
INSTANTIATE_TEST_SUITE_P(Bytes, LongName,
                         ::testing::Values(Repeat("n", 240) + ".smvl", Repeat("n", 250) + ".smvl",
                                           Repeat("\xC3\xA9", 125) + ".smvl"));

}  // namespace
}  // namespace sv
