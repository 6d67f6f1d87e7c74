// sumvelle-cli run as a process on fixture files, standard input and key scripts.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Neither macro is defined in this file, so the build must supply both as string values. The
// trailing slash lets a case append a bare file name.
const std::string kFiles = std::string(SUMVELLE_FIXTURES) + "/files/";
const std::string kExamples = std::string(SUMVELLE_EXAMPLES) + "/";

// Binary mode keeps every byte, so line endings and a byte order mark can be compared exactly. A
// file that cannot be opened yields an empty string rather than an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes one shell word of any argument: inside single quotes the shell changes nothing, so
// newlines, braces and asterisks in key scripts arrive as typed. A single quote itself has to
// close the word, add an escaped quote and reopen it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int status = -1;  // exit status; -1 when killed by a signal
    std::string out, err;
};

// Runs the program with the C locale (so "." and "," are the default separators),
// feeding input on standard input.
Result RunCli(const std::vector<std::string>& args, const std::string& input = "") {
    // The process id keeps test processes running side by side apart, the counter keeps calls
    // within one process apart.
    static int counter = 0;
    const std::string base = "/tmp/sv-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(base + ".in", std::ios::binary) << input;
    std::string cmd = "LC_ALL=C " + Quote(SUMVELLE_CLI);
    for (const auto& a : args) cmd += " " + Quote(a);
    // The two output streams go to separate files so that a case can demand exact output and
    // silence on standard error independently. The base name holds only letters, digits, slashes
    // and hyphens and needs no quoting.
    cmd += " <" + base + ".in >" + base + ".out 2>" + base + ".err";
    const int raw = std::system(cmd.c_str());
    Result r;
    // The shell's wait status must be unpacked first. Anything but a normal exit leaves -1, which
    // equals none of the expected statuses 0, 1 and 2.
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = ReadAll(base + ".out");
    r.err = ReadAll(base + ".err");
    for (const char* ext : {".in", ".out", ".err"}) std::remove((base + ext).c_str());
    return r;
}

// One row of the table below. The id becomes part of the test name, so it must be unique and
// consist of letters, digits or underscores.
struct Case {
    const char* id;
    std::vector<std::string> args;
    std::string input;   // standard input
    int status;
    std::string out;     // exact standard output; "*" accepts any
    std::string err;     // a part of standard error; empty: none expected
};

// GoogleTest finds this overload by argument type and shows the id instead of dumping the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.id; }

class Cli : public ::testing::TestWithParam<Case> {};

TEST_P(Cli, Behaves) {
    const Case& c = GetParam();
    const Result r = RunCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out != "*") {
        EXPECT_EQ(r.out, c.out);
    }
    // An empty expectation demands silence, so a stray warning fails a case even when its status
    // and output are right.
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The first newline must also be the last character: "abc\n" has it at 3, and its size
        // less one is 3. A second line or a missing final newline fails.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// Spelled as UTF-8 bytes so that the comparison does not depend on the encoding of this source
// file.
const std::string kUtf8Text = "Einkauf: \xC3\x84pfel 3,50 \xE2\x82\xAC\nzweite Zeile\n\nletzte\n";

// In the Utf16File row the literal is split before "e" because a hex escape takes in every hex
// digit that follows. Expected totals can be checked by hand: 1234.5 + 1000 gives 2,234.50, and 1
// / 3 with four decimals gives 0.3333. In UndoInScript, undo keys without effect would leave +79
// instead of 9. Status 1 is a calculation error found by --check, status 2 a usage error or
// refused file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cli,
    ::testing::Values(
        // Files are computed as the desktop program opens them; text files stay text.
        Case{"PlainTextFile", {kFiles + "utf8.txt"}, "", 0, kUtf8Text, ""},
        Case{"AnsiFileIsPrintedAsUtf8", {kFiles + "ansi_crlf.txt"}, "", 0,
             "Preis \xE2\x82\xAC 12,50\nK\xC3\xA4se und \xC2\x81\xC2\x8D\xC2\x9D\n\n", ""},
        Case{"Utf16File", {kFiles + "utf16le.smvl"}, "", 0,
             "Gr\xC3\xBC\xC3\x9F" "e, 5 \xE2\x82\xAC und 3 \xC2\xBD\nzweite Zeile \xF0\x9D\x84\x9E\n\n", ""},
        Case{"JsonOfATextLine", {"--format", "json", kFiles + "odd_utf16.txt"}, "", 0,
             "{\"lines\": [\n  {\"text\": \"AB\", \"kind\": \"Unparsed\", \"error\": 0, \"message\": \"No error\", "
             "\"value\": \"0\"}\n], \"caret\": {\"line\": 0, \"column\": 0}}\n",
             ""},
        Case{"BinaryFileDoesNotCrash", {kFiles + "binary.bin"}, "", 0, "*", ""},
        // Calculations through key scripts and standard input.
        Case{"KeysTotal", {"--keys", "+100\n+50\n", "--total"}, "", 0, "150.00\n", ""},
        Case{"StdinTotal", {"--total", "-"}, "+ 1234.5\n+ 1000\n", 0, "2,234.50\n", ""},
        Case{"Decimals", {"--decimals", "4", "--keys", "+1\n/3\n", "--total"}, "", 0, "0.3333\n", ""},
        Case{"Separators", {"--decimal-separator", ",", "--thousands-separator", ".", "--keys", "+1234,5\n+1\n",
                            "--total"}, "", 0, "1.235,50\n", ""},
        Case{"UndoInScript", {"--keys", "+7{Undo}{Undo}9", "--total"}, "", 0, "9.00\n", ""},
        Case{"LiteralBrace", {"--keys", "{{x}"}, "", 0, "{x}\n", ""},
        Case{"CheckFindsAnError", {"--check", "--keys", "+1\n/0\n"}, "", 1, "*", ""},
        Case{"CheckOnACleanExample", {"--check", kExamples + "household.smvl"}, "", 0, "*", ""},
        // Usage errors and refused files: status 2 with one line naming the reason.
        Case{"UnknownOption", {"--frobnicate"}, "", 2, "", "unknown option --frobnicate"},
        Case{"MissingValue", {"--keys"}, "", 2, "", "--keys needs a value"},
        Case{"DecimalsOutOfRange", {"--decimals", "9"}, "", 2, "", "--decimals wants a number 0..8"},
        Case{"BadRound", {"--round", "some"}, "", 2, "", "--round wants"},
        Case{"BadFormat", {"--format", "xml"}, "", 2, "", "--format wants"},
        Case{"SameSeparators", {"--decimal-separator", ",", "--thousands-separator", ","}, "", 2, "", "must differ"},
        Case{"UnknownKey", {"--keys", "1{Ctrl+Q}"}, "", 2, "", "unknown key \"{Ctrl+Q}\""},
        Case{"UnclosedKey", {"--keys", "{Enter"}, "", 2, "", "without \"}\""},
        Case{"TwoFiles", {kFiles + "utf8.txt", kFiles + "lfcr.ant"}, "", 2, "", "more than one FILE"},
        Case{"MissingFile", {"/nonexistent/tape.smvl"}, "", 2, "", "/nonexistent/tape.smvl: cannot open"},
        Case{"DeviceIsNoFile", {"/dev/zero"}, "", 2, "", "/dev/zero: is a device, not a regular file"},
        Case{"NewerVersionRefused", {kFiles + "cfgver2.smvl"}, "", 2, "", "configuration version 2"},
        Case{"MissingKeysFile", {"--keys-file", "/nonexistent/keys"}, "", 2, "", "/nonexistent/keys"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(CliProcess, HelpDocumentsTheOptions) {
    const Result r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--keys", "--keys-file", "--decimals", "--indentation", "--round",
                             "--decimal-separator", "--thousands-separator", "--format", "--total",
                             "--save", "--check", "{Ctrl+3}", "{{"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(CliProcess, SaveWritesANativeDocumentThatLoadsBack) {
    const std::string path = "/tmp/sv-cli-save-" + std::to_string(::getpid()) + ".smvl";
    const Result saved = RunCli({"--keys", "+100\n+50\n", "--save", path});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string bytes = ReadAll(path);
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF<QORCalculatorHeader>\n", 0), 0u);
    const Result again = RunCli({path});
    EXPECT_EQ(again.status, 0) << again.err;
    // The reloaded document must print the same text as the run that saved it.
    EXPECT_EQ(again.out, saved.out);
    std::remove(path.c_str());

    // The input is a valid calculation, so the failure comes from the save alone.
    const Result refused = RunCli({"--save", "/nonexistent/dir/out.smvl"}, "+1\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("/nonexistent/dir/out.smvl: cannot save"), std::string::npos) << refused.err;
}

// Saved over the file it came from, a document keeps its UUID; saved elsewhere, the
// copy gets a new one.
TEST(CliProcess, SaveOverTheOpenedFileKeepsItsUuid) {
    const std::string path = "/tmp/sv-cli-uuid-" + std::to_string(::getpid()) + ".smvl";
    const std::string other = path + ".copy.smvl";
    // Takes the 32 characters after the five of "UUID=". A file without the marker gives an empty
    // string, which the size check on the first save catches.
    auto uuid = [](const std::string& file) {
        const std::string bytes = ReadAll(file);
        const size_t at = bytes.find("UUID=");
        return at == std::string::npos ? std::string() : bytes.substr(at + 5, 32);
    };
    ASSERT_EQ(RunCli({"--keys", "+100\n", "--save", path}).status, 0);
    const std::string first = uuid(path);
    ASSERT_EQ(first.size(), 32u);
    // The same path is both target and opened file, and the added +5 means that changed content is
    // saved under the kept UUID.
    ASSERT_EQ(RunCli({"--keys", "{Ctrl+End}+5\n", "--save", path, path}).status, 0);
    EXPECT_EQ(uuid(path), first);
    ASSERT_EQ(RunCli({"--save", other, path}).status, 0);
    EXPECT_NE(uuid(other), first);
    std::remove(path.c_str());
    std::remove(other.c_str());
}

// Reading one would wait for a writer; saving over one would replace it.
TEST(CliProcess, ANamedPipeIsNeitherReadNorReplaced) {
    const std::string fifo = "/tmp/sv-cli-fifo-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Result read = RunCli({fifo});
    const Result saved = RunCli({"--save", fifo}, "+1\n");
    struct stat st {};
    // Sampled before the pipe is removed. lstat looks at the name itself and does not follow a
    // link put in its place.
    const bool stillAPipe = ::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    std::remove(fifo.c_str());
    EXPECT_EQ(read.status, 2);
    EXPECT_NE(read.err.find(fifo + ": is a named pipe, not a regular file"), std::string::npos) << read.err;
    EXPECT_EQ(saved.status, 2);
    EXPECT_NE(saved.err.find("cannot save: is a named pipe"), std::string::npos) << saved.err;
    EXPECT_TRUE(stillAPipe);
}

TEST(CliProcess, KeysFileMatchesInlineKeys) {
    const std::string keys = "/tmp/sv-cli-keys-" + std::to_string(::getpid());
    std::ofstream(keys, std::ios::binary) << "+2\n*3{Left}{Home}\n";
    const Result fromFile = RunCli({"--format", "json", "--keys-file", keys});
    // JSON is compared because it includes the caret position, so the effect of {Left} and {Home}
    // counts as well as the text.
    const Result inlineKeys = RunCli({"--format", "json", "--keys", "+2\n*3{Left}{Home}\n"});
    std::remove(keys.c_str());
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, inlineKeys.out);
    // Guards against two outputs that agree only because both lack the calculation.
    EXPECT_NE(fromFile.out.find("\"kind\": \"Calculation\""), std::string::npos) << fromFile.out;
}

}  // namespace

// The output leaves in pieces; none may be lost, doubled or reordered, and a
// write that fails must still fail the run.
TEST(CliProcess, OutputLongerThanOneWriteArrivesWholeAndAFullDeviceFails) {
    std::string input;
    constexpr int kLines = 40000;  // well over a mebibyte of output
    // The running number makes every line distinct, so a lost, repeated or moved piece shows up.
    for (int i = 0; i < kLines; ++i) input += "+1 line" + std::to_string(i) + " comment words\n";
    const Result text = RunCli({}, input);
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.out.substr(at, end - at));
    // The input's final newline opens one more, empty line, which is printed too: 40001 in all.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines) + 1);
    for (int i : {0, 1, kLines / 2, kLines - 1})
        EXPECT_NE(lines[static_cast<size_t>(i)].find(" line" + std::to_string(i) + " comment words"), std::string::npos)
            << lines[static_cast<size_t>(i)];
    // With the last other character at index p, two newlines make the size p + 3: "ab\n\n" has p =
    // 1 and size 4.
    EXPECT_EQ(text.out.size(), text.out.find_last_not_of('\n') + 3);  // the empty last line, then the end

    const Result json = RunCli({"--format", "json"}, input);
    ASSERT_EQ(json.status, 0) << json.err;
    size_t texts = 0;
    // Stepping one past each match keeps the search from finding the same object again.
    for (size_t at = 0; (at = json.out.find("{\"text\": ", at)) != std::string::npos; ++at) ++texts;
    EXPECT_EQ(texts, static_cast<size_t>(kLines) + 1);
    const std::string end = "\n], \"caret\": {\"line\": 0, \"column\": 0}}\n";
    // An ends-with test: the last occurrence must start exactly its own length before the end.
    EXPECT_EQ(json.out.rfind(end), json.out.size() - end.size());

    const std::string in = "/tmp/sv-cli-full-" + std::to_string(::getpid());
    std::ofstream(in, std::ios::binary) << input;
    // On Linux every write to /dev/full fails as if the disk were full. RunCli cannot serve here
    // because it sends standard output to an ordinary file.
    const int raw = std::system(("LC_ALL=C " + Quote(SUMVELLE_CLI) + " <" + in + " >/dev/full 2>/dev/null").c_str());
    std::remove(in.c_str());
    // The exit code has a meaning only after a normal exit, so this has to stop the test first.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
}
