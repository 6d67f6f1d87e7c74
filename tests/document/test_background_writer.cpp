// Writes off the key path: the latest text of a file wins, a removal queued after
// a write leaves no file, and what a caller cancels is never written behind its back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document/background_writer.h"
#include "document/editing.h"
#include "document/editor.h"
#include "document/tape_file.h"
#include "document/undo.h"
#include "engine/tape.h"

namespace sv {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sv-writer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

TEST_F(Writer, LatestTextWinsAndModeIsSet) {
    const std::string path = dir + "/a.smvl";
    std::atomic<int> writes{0};
    BackgroundWriter writer(
        [&](const std::string&, bool ok, const std::string&) { writes += ok ? 1 : 0; });
    for (int i = 0; i <= 200; ++i) writer.Write(path, "text " + std::to_string(i), 0600);
    writer.Flush();
    EXPECT_EQ(ReadAll(path), "text 200");
    EXPECT_GE(writes.load(), 1);
    EXPECT_LE(writes.load(), 201);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Writer, RemovalAfterWriteLeavesNoFileAndCancelDropsQueuedWrites) {
    const std::string a = dir + "/a", b = dir + "/b";
    BackgroundWriter writer;
    writer.Write(a, "x");
    writer.Remove(a);
    writer.Remove(dir + "/never-written");
    writer.Flush();
    EXPECT_NE(::access(a.c_str(), F_OK), 0);

    writer.Write(b, "old");
    writer.Cancel(b);
    // The caller writes the file itself now; nothing queued before may follow it.
    std::ofstream(b) << "own";
    writer.Flush();
    EXPECT_EQ(ReadAll(b), "own");
}

TEST_F(Writer, EncodeGivesTheBytesASaveWrites) {
    Tape tape(u'.', u',');
    InsertText(tape, u"+1\n+2\n");
    TapeFile file(tape);
    const std::string path = dir + "/t.smvl";
    ASSERT_TRUE(file.SaveAs(path, u"0123456789ABCDEF0123456789ABCDEF"));
    std::string bytes;
    ASSERT_TRUE(file.Encode(u"", bytes));
    EXPECT_EQ(bytes, ReadAll(path));
}

// An autosave encodes on the writer's thread from the header and a capture of the
// lines: the bytes must be those Encode gives, for every kind of file.
TEST_F(Writer, BytesMadeFromACaptureAreThoseEncodeGives) {
    int deferred = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SUMVELLE_FIXTURES "/files")) {
        Editor editor;
        if (!editor.Load(entry.path().string())) continue;
        for (const char16_t* keys : {u"", u"+1\n+2\n\nx = 3\n"}) {
            SCOPED_TRACE(entry.path().filename().string());
            editor.TypeKeys(keys);
            TapeFile& file = editor.file();
            std::u16string head;
            const bool split = file.EncodeHead(u"", head);
            std::string expected;
            ASSERT_TRUE(file.Encode(u"", expected));
            if (!split) {
                EXPECT_TRUE(file.encoding == TextEncoding::Ansi || file.encoding == TextEncoding::Utf8);
                continue;
            }
            ++deferred;
            const UndoSnapshot lines = editor.undo().Capture();
            EXPECT_EQ(EncodeLines(head, lines, file.lineSeparator, file.encoding), expected);
        }
    }
    EXPECT_GE(deferred, 8);

    // Made on the worker, written like any other.
    Tape tape(u'.', u',');
    InsertText(tape, u"+1\n+2\n");
    const std::string path = dir + "/made.smvl";
    BackgroundWriter writer;
    writer.Write(path, [] { return std::string("made"); }, 0600);
    writer.Write(dir + "/nothing", []() -> std::string { throw std::bad_alloc(); });
    writer.Flush();
    EXPECT_EQ(ReadAll(path), "made");
    EXPECT_NE(::access((dir + "/nothing").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace sv
