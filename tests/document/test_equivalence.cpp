// The fast paths for big tapes against the plain algorithms they replace, on
// generated tapes: a multi-line insertion that puts all lines in at once (and
// hides the unread ones from variable propagation, and skips blocks a chain has
// just computed) must leave exactly the tape that inserting one line at a time
// leaves; loading must leave what the computing insertion leaves; undo must give
// back the exact text while its snapshots share unchanged lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/editing.h"
#include "document/editor.h"
#include "document/load_control.h"
#include "document/tape_file.h"
#include "document/undo.h"
#include "engine/tape.h"
#include "invariants.h"

// The generator is the benchmarks' own; the tests link no bench library.
#include "bench/tape_gen.cpp"

namespace sv {
namespace {

using testing::Narrow;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Everything a computation leaves on a tape, one line of text per tape line.
std::vector<std::string> Fingerprint(const Tape& tape) {
    std::vector<std::string> out;
    for (int i = 0; i < tape.LineCount(); ++i) {
        const TapeLine& line = *tape.Line(i);
        std::string row = Narrow(line.text) + " |k" + std::to_string(static_cast<int>(line.kind)) + " e" +
                          std::to_string(line.error) + " v" + line.value.ToAscii() + " p" +
                          std::to_string(line.percentOperand) + " t";
        for (const Token& t : line.tokens) row += std::to_string(static_cast<int>(t.type)) + ",";
        if (line.variable) row += " def " + Narrow(line.variable->name);
        out.push_back(row);
    }
    for (const auto& [key, v] : tape.variables)
        out.push_back("var " + Narrow(key) + " " + (v->valid ? "valid " : "invalid ") + v->value.ToAscii() +
                      " hotkey " + std::to_string(v->hotkey) + " line " + std::to_string(tape.IndexOf(v->line)));
    out.push_back("caret " + std::to_string(tape.caretLine) + "," + std::to_string(tape.caretColumn));
    return out;
}

// First difference, for a readable failure.
std::string Diff(const std::vector<std::string>& fast, const std::vector<std::string>& plain) {
    for (size_t i = 0; i < std::max(fast.size(), plain.size()); ++i) {
        const std::string a = i < fast.size() ? fast[i] : "<none>";
        const std::string b = i < plain.size() ? plain[i] : "<none>";
        if (a != b) return "row " + std::to_string(i) + "\n  fast:  " + a + "\n  plain: " + b;
    }
    return {};
}

struct Stepwise {
    Stepwise() { SetStepwiseInsertion(true); }
    ~Stepwise() { SetStepwiseInsertion(false); }
};

struct GenCase {
    const char* id;
    int lines;
    uint32_t seed;
    bool chain;
    int variableEvery;
    char decimalSeparator;
};

const GenCase kCases[] = {
    {"plain blocks", 1200, 1, false, 1000, '.'},
    {"many variables", 800, 2, false, 40, '.'},
    {"one long chain", 800, 3, true, 0, '.'},
    {"decimal comma", 600, 4, false, 60, ','},
    {"tiny", 7, 5, false, 3, '.'},
};

class Equivalence : public ::testing::TestWithParam<GenCase> {
protected:
    // A lone calculation line reading a variable defined above it in the same
    // text ends the tape: early propagation would lay it out.
    static std::string Generate(const GenCase& c) {
        bench::TapeGenOptions opts;
        opts.lines = c.lines;
        opts.seed = c.seed;
        opts.chain = c.chain;
        opts.variableEvery = c.variableEvery;
        opts.decimalSeparator = c.decimalSeparator;
        return bench::GenerateTapeText(opts) + "\nz8 = 3\nText\n + z8\nText";
    }
    static std::vector<std::string> Loaded(const std::string& text, bool stepwise, char decimal) {
        Editor editor(static_cast<char16_t>(decimal), decimal == ',' ? u'.' : u',');
        std::unique_ptr<Stepwise> mode;
        if (stepwise) mode = std::make_unique<Stepwise>();
        EXPECT_TRUE(LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(), text, "generated.smvl"));
        return Fingerprint(editor.tape());
    }
};

TEST_P(Equivalence, LoadingInOnePieceMatchesLineByLine) {
    const GenCase& c = GetParam();
    const std::string text = Generate(c);
    const auto fast = Loaded(text, false, c.decimalSeparator);
    const auto plain = Loaded(text, true, c.decimalSeparator);
    EXPECT_EQ(fast.size(), plain.size()) << c.id;
    EXPECT_EQ(Diff(fast, plain), "") << c.id;
}

// A paste into the middle of a computed tape, at the end of a line and in the
// middle of one: definitions in the pasted text reach the lines below it.
TEST_P(Equivalence, PastingInOnePieceMatchesLineByLine) {
    const GenCase& c = GetParam();
    // Ends in an open block that reads a variable defined just above it.
    const std::u16string paste = Widen(Generate(c)) + u"\n + 1\nz9 = 7\n + z9\n + 1\nText\n";
    GenCase other = c;
    other.seed += 100;
    other.lines = std::max(c.lines / 3, 5);
    const std::string base = Generate(other) + "\nz9 = 1\n + z9\n + 2\n ---------------\n + 0";
    for (const bool midLine : {false, true}) {
        std::vector<std::string> results[2];
        for (const bool stepwise : {false, true}) {
            Editor editor(static_cast<char16_t>(c.decimalSeparator), c.decimalSeparator == ',' ? u'.' : u',');
            ASSERT_TRUE(LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(), base, "base.smvl"));
            Tape& tape = editor.tape();
            // The first place from the middle down that takes text.
            for (int at = tape.LineCount() / 2; at < tape.LineCount(); ++at) {
                const int length = static_cast<int>(tape.Line(at)->text.size());
                tape.SetCaret(at, midLine ? length / 2 : length);
                if (CanInsert(tape, paste)) break;
            }
            std::unique_ptr<Stepwise> mode;
            if (stepwise) mode = std::make_unique<Stepwise>();
            ASSERT_TRUE(editor.TypeText(paste));
            results[stepwise ? 1 : 0] = Fingerprint(tape);
            EXPECT_EQ(testing::CheckTapeInvariants(tape), "") << c.id;
        }
        EXPECT_EQ(Diff(results[0], results[1]), "") << c.id << (midLine ? ", mid-line" : ", line end");
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Equivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.id; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Texts the fuzzer found where the one-piece insertion had differed.
TEST(LoadEquivalence, FoundTextsLoadAsWithTheComputingInsertion) {
    const char* const texts[] = {
        // A chain ending in an open block must not pass over the block below it.
        "\n0\n --\n\n0\n\n0\n --",
    };
    for (const char* text : texts) {
        std::vector<std::string> results[2];
        for (const bool stepwise : {false, true}) {
            Editor editor;
            std::unique_ptr<Stepwise> mode;
            if (stepwise) mode = std::make_unique<Stepwise>();
            ASSERT_TRUE(LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(), text, "found.smvl"));
            results[stepwise] = Fingerprint(editor.tape());
        }
        EXPECT_EQ(Diff(results[0], results[1]), "") << text;
    }
}

// Every fixture and example (and the files of SUMVELLE_EQUIVALENCE_DIR, e.g. a
// fuzz corpus) loads to the same tape with and without the computing insertion,
// under both separator conventions.
TEST(LoadEquivalence, FilesLoadAsWithTheComputingInsertion) {
    std::vector<std::filesystem::path> roots = {SUMVELLE_FIXTURES,
                                                std::filesystem::path(SUMVELLE_FIXTURES) / "../../examples"};
    if (const char* extra = std::getenv("SUMVELLE_EQUIVALENCE_DIR")) roots.emplace_back(extra);
    int files = 0;
    for (const auto& root : roots) {
        if (!std::filesystem::is_directory(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // The file's own extension decides its type; a corpus file has none.
            std::string name = entry.path().filename().string();
            if (!entry.path().has_extension()) name += ".smvl";
            ++files;
            for (const char decimal : {'.', ','}) {
                std::vector<std::string> results[2];
                bool loaded[2] = {false, false};
                for (const bool stepwise : {false, true}) {
                    Editor editor(static_cast<char16_t>(decimal), decimal == ',' ? u'.' : u',');
                    std::unique_ptr<Stepwise> mode;
                    if (stepwise) mode = std::make_unique<Stepwise>();
                    loaded[stepwise] = LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(),
                                                         bytes.str(), name);
                    results[stepwise] = Fingerprint(editor.tape());
                }
                ASSERT_EQ(loaded[0], loaded[1]) << entry.path();
                ASSERT_EQ(Diff(results[0], results[1]), "") << entry.path() << " with '" << decimal << "'";
            }
        }
    }
    EXPECT_GT(files, 10);
}

// With a small memory limit every checkpoint drops the oldest snapshot; the
// others share their unchanged lines. Undo still gives back each text exactly.
TEST(UndoBuffers, ReusedSnapshotBuffersRestoreExactTexts) {
    bench::TapeGenOptions opts;
    opts.lines = 300;
    Editor editor;
    ASSERT_TRUE(LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(),
                                  bench::GenerateTapeText(opts), "t.smvl"));
    editor.undo().memoryLimit = 30;  // a few snapshots of this tape
    Tape& tape = editor.tape();
    std::vector<std::u16string> before;
    const std::u16string keys[] = {u"1", u"\n", u" + 5", u"\b", u"x", u"\r", u"\n", u"2"};
    for (int step = 0; step < 24; ++step) {
        tape.SetCaret(step * 11 % tape.LineCount(), 1000);
        before.push_back(tape.GetText(u"\n"));
        editor.TypeText(keys[step % 8]);
    }
    ASSERT_LT(editor.undo().UndoCount(), before.size()) << "the limit must have dropped snapshots";
    for (size_t k = 0; editor.undo().CanUndo(); ++k) {
        editor.Undo();
        EXPECT_EQ(Narrow(tape.GetText(u"\n")), Narrow(before[before.size() - 1 - k])) << "undo " << k;
    }
}

// A load watched by the desktop program from another thread.
class WatchedLoad : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("sumvelle-watched-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".smvl"))
                    .string();
        bench::TapeGenOptions opts;
        opts.lines = 20000;
        opts.variableEvery = 50;
        // Divisions and percentages round: every thread must keep its own flags.
        std::ofstream(path_, std::ios::binary) << bench::GenerateTapeText(opts)
                                               << "\n 10\n / 3\n * 7 %\n / 11\n --\n\nr = 2 / 3\n + r\n / 7";
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::vector<std::string> Load(LoadControl* control) const {
        Editor editor;
        EXPECT_TRUE(editor.Load(path_, control));
        return Fingerprint(editor.tape());
    }
    std::string path_;
};

TEST_F(WatchedLoad, GivesThePlainLoadsTapeAndEndsAtTheWhole) {
    LoadControl control;
    const auto watched = Load(&control);
    EXPECT_EQ(Diff(watched, Load(nullptr)), "");
    EXPECT_EQ(control.Permille(), 1000);
}

TEST_F(WatchedLoad, CancelledFailsWithItsReasonAndKeepsNoFile) {
    LoadControl control;
    control.Cancel();
    Editor editor;
    EXPECT_FALSE(editor.Load(path_, &control));
    EXPECT_EQ(editor.file().lastError, "cancelled");
    EXPECT_TRUE(editor.file().path.empty());
}

// Loads on worker threads while this one computes too: each result as alone.
TEST_F(WatchedLoad, LoadsOnSeveralThreadsAtOnceMatchOneAlone) {
    const auto alone = Load(nullptr);
    std::vector<std::string> results[3];
    std::vector<std::thread> workers;
    for (int k = 0; k < 2; ++k)
        workers.emplace_back([&, k] {
            LoadControl control;
            results[k] = Load(&control);
        });
    results[2] = Load(nullptr);
    for (std::thread& w : workers) w.join();
    for (const auto& r : results) EXPECT_EQ(Diff(r, alone), "");
}

}  // namespace
}  // namespace sv
