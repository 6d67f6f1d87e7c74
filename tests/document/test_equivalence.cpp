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
#include <random>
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
                          std::to_string(line.error) + " v" + line.value.Get().ToAscii() + " p" +
                          std::to_string(line.percentOperand) + " t";
        for (const Token& t : line.tokens)
            row += std::to_string(static_cast<int>(t.Type())) + ":" + std::to_string(t.Length()) + ",";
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

// A changed variable re-reads only the lines that name it: the tape must end as
// the walk over every line below the definition leaves it, after the load and
// after every edit of a random edit sequence on variable-heavy tapes.
const char kVariableTape[] =
    "rate = 5\n"
    "a1 = rate * 2\n"
    "Rate2 = a1 + rate\n"
    " + rate\n"
    " + a1 Note\n"
    " * 3\n"
    " ---------------\n"
    " + 0 = tot\n"
    " + tot\n"
    " - Rate2\n"
    " ---------------\n"
    " + 0\n"
    "rate and a1 words\n"
    "x = undefinedthing + 1\n"
    " + x\n"
    "b = 3\n"
    "b = 4\n"
    " + b\n"
    " + 10%\n"
    "c = b / 0\n"
    " + c\n"
    " + -rate\n"
    " ---------------\n"
    " + 0\n"
    "d = tot + Rate2 - a1\n"
    " + d\n"
    " / rate\n";

struct WalkCase {
    const char* id;
    std::string text;
    uint32_t seed;
};

std::vector<WalkCase> WalkCases() {
    bench::TapeGenOptions many;
    many.lines = 400;
    many.seed = 7;
    many.variableEvery = 25;
    return {
        {"mixed", kVariableTape, 11},
        {"mixed other edits", kVariableTape, 12},
        {"generated", bench::GenerateTapeText(many) + "\n" + kVariableTape, 13},
        {"chain", bench::GenerateVariableChain(60) + " + a60\n + a1\n ---------------\n + 0\n", 14},
        {"definitions and references", bench::GenerateDefinitionsAndReferences(40), 15},
    };
}

class VariableWalk : public ::testing::TestWithParam<WalkCase> {};

// One random edit, near a definition or a reference most of the time; says what it did.
std::string RandomEdit(Editor& editor, std::mt19937& rng) {
    Tape& tape = editor.tape();
    std::uniform_int_distribution<int> lineOf(0, tape.LineCount() - 1), action(0, 15);
    const int line = lineOf(rng);
    const int length = static_cast<int>(tape.Line(line)->text.size());
    std::uniform_int_distribution<int> columnOf(0, length);
    const bool atName = tape.Line(line)->variable != nullptr || rng() % 2 == 0;
    tape.SetCaret(line, atName ? std::min(length, 1 + static_cast<int>(rng() % 3)) : columnOf(rng));
    std::string what = "at " + std::to_string(line) + ":" + std::to_string(tape.caretColumn) + " '" +
                       Narrow(tape.Line(line)->text) + "' ";
    static const char16_t kChars[] = u"1 9 0rRaxt.+*-/=%(";
    switch (action(rng)) {
        case 0: case 1: case 2: case 3: {
            const char16_t ch = kChars[rng() % (std::size(kChars) - 1)];
            editor.Char(ch);
            return what + "char " + Narrow(std::u16string(1, ch));
        }
        case 4: case 5: editor.KeyDown(Key::Backspace); return what + "backspace";
        case 6: editor.KeyDown(Key::Delete); return what + "delete";
        case 7: editor.KeyDown(Key::Enter); return what + "enter";
        case 8: editor.Undo(); return what + "undo";
        case 9: editor.Redo(); return what + "redo";
        case 10: editor.TypeText(u"q = rate + 2\n + q\n"); return what + "paste q";
        case 11: editor.TypeText(u"rate = 7\n"); return what + "paste rate";
        case 12:
            // A whole line away, definitions with it.
            tape.SetSelection(line, 0, std::min(line + 1, tape.LineCount() - 1), 0);
            editor.KeyDown(Key::Delete);
            return what + "delete line";
        case 13: editor.TypeText(u"a1"); return what + "type a1";
        default: {
            const char16_t ch = static_cast<char16_t>(u'0' + rng() % 10);
            editor.Char(ch);
            return what + "digit " + Narrow(std::u16string(1, ch));
        }
    }
}

TEST_P(VariableWalk, IndexedWalkLeavesWhatTheFullWalkLeaves) {
    const WalkCase& c = GetParam();
    Editor indexed, full;
    full.tape().fullVariableWalk = true;
    for (Editor* e : {&indexed, &full})
        ASSERT_TRUE(LoadTapeFromBytes(e->tape(), e->file(), &e->undo(), c.text, "vars.smvl"));
    ASSERT_EQ(Diff(Fingerprint(indexed.tape()), Fingerprint(full.tape())), "") << "after load";
    std::mt19937 a(c.seed), b(c.seed);
    for (int step = 0; step < 250; ++step) {
        const std::string what = RandomEdit(indexed, a);
        RandomEdit(full, b);
        ASSERT_EQ(Diff(Fingerprint(indexed.tape()), Fingerprint(full.tape())), "") << "step " << step << ": " << what;
    }
    EXPECT_EQ(testing::CheckTapeInvariants(indexed.tape()), "");
}

INSTANTIATE_TEST_SUITE_P(Tapes, VariableWalk, ::testing::ValuesIn(WalkCases()), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.id; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A change at the root of a deep chain reaches its end (followed by recursion,
// a chain of 100,000 overflowed the call stack).
TEST(VariableChain, ADeepChainTakesAChangeAtItsRoot) {
    constexpr int kDepth = 30000;
    Editor editor;
    ASSERT_TRUE(LoadTapeFromBytes(editor.tape(), editor.file(), &editor.undo(),
                                  bench::GenerateVariableChain(kDepth), "chain.smvl"));
    Tape& tape = editor.tape();
    const Variable* last = tape.FindVariable(u"a" + Widen(std::to_string(kDepth)));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value.ToAscii(), std::to_string(kDepth) + ".00");
    tape.SetCaret(0, 6);  // "a1 = 1" becomes "a1 = 12"
    editor.Char(u'2');
    EXPECT_EQ(last->value.ToAscii(), std::to_string(kDepth + 11) + ".00");
}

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

namespace sv {
namespace {

// Undo and redo swap in only the lines that differ; the full rebuild from the
// snapshot's text is the reference. Two editors take the same random edits,
// undos and redos, one restoring each way, and must agree after every step.
class UndoEquivalence : public ::testing::TestWithParam<GenCase> {};

std::vector<std::string> EditorState(Editor& e) {
    std::vector<std::string> out = Fingerprint(e.tape());
    const Selection s = e.tape().GetSelection();
    out.push_back("selection " + std::to_string(s.startLine) + "," + std::to_string(s.startColumn) + "-" +
                  std::to_string(s.endLine) + "," + std::to_string(s.endColumn) + " modified " +
                  std::to_string(e.modified) + " steps " + std::to_string(e.undo().UndoCount()) + "/" +
                  std::to_string(e.undo().RedoCount()));
    return out;
}

TEST_P(UndoEquivalence, SwappingLinesRestoresWhatARebuildRestores) {
    const GenCase& c = GetParam();
    bench::TapeGenOptions opts;
    opts.lines = std::min(c.lines, 400);
    opts.seed = c.seed;
    opts.chain = c.chain;
    opts.variableEvery = c.variableEvery;
    opts.decimalSeparator = c.decimalSeparator;
    // Blank lines keep the chain's end apart from the definition below it.
    const std::string text = bench::GenerateTapeText(opts) + "\n\n\nz8 = 3\nText\n + z8\nText";
    const char16_t thousands = c.decimalSeparator == ',' ? u'.' : u',';
    Editor patched(static_cast<char16_t>(c.decimalSeparator), thousands);
    Editor rebuilt(static_cast<char16_t>(c.decimalSeparator), thousands);
    rebuilt.undo().patchRestore = false;
    for (Editor* e : {&patched, &rebuilt})
        ASSERT_TRUE(LoadTapeFromBytes(e->tape(), e->file(), &e->undo(), text, "generated.smvl"));
    // Hotkeys are not in the text: a restore must keep them.
    for (Editor* e : {&patched, &rebuilt})
        if (!e->tape().variables.empty()) e->SetVariableHotkey(e->tape().variables.begin()->second->name, 7);

    const std::u16string typed[] = {u"1", u"0", u"+", u"-", u"*", u"%", u"\r", u"\b", u"\x18", u"x",
                                    u"rate0", u" + 5\n - 2", u"\n\n", u"= 4", u"z8", u"Text\n + 3\n"};
    const char* seed = std::getenv("SUMVELLE_UNDO_SEED");
    std::mt19937 rng(c.seed * 7919u + static_cast<unsigned>(seed ? std::atoi(seed) : 0));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(n, 1))); };
    // SUMVELLE_UNDO_STEPS and SUMVELLE_UNDO_SEED run longer or other sequences
    // (a stress run by hand).
    const char* steps = std::getenv("SUMVELLE_UNDO_STEPS");
    const int count = steps ? std::max(std::atoi(steps), 1) : 300;
    for (int step = 0; step < count; ++step) {
        const int action = pick(10);
        const int lines = patched.tape().LineCount();
        const int line = pick(lines);
        const int column = pick(static_cast<int>(patched.tape().Line(line)->text.size()) + 1);
        const std::u16string& keys = typed[static_cast<size_t>(pick(std::size(typed)))];
        const int far = std::min(line + pick(12), lines - 1);
        for (Editor* e : {&patched, &rebuilt}) {
            // Settings change the lines without an undo step.
            if (step % 53 == 52) e->ApplyFormat(step % 2 ? 3 : 2, 10, false, true);
            if (step % 71 == 70) e->SetCalculatorMode(!e->tape().calculatorMode);
            if (action < 4) {
                e->Undo();
            } else if (action < 6) {
                e->Redo();
            } else if (action == 6) {
                e->MoveCaretTo(line, column);
                e->MoveCaretTo(far, 0, true);
                e->DeleteSelection();
            } else {
                e->MoveCaretTo(line, column);
                e->TypeText(keys);
            }
            // The status bar asks for the result at the caret after each step.
            e->CurrentResultText(true);
        }
        const std::string diff = Diff(EditorState(patched), EditorState(rebuilt));
        ASSERT_EQ(diff, "") << c.id << ", step " << step << ", action " << action;
        // Lines swapped in from a scratch tape carry their name index entries along.
        ASSERT_EQ(testing::CheckLinesAndTokens(patched.tape()), "") << c.id << ", step " << step;
    }
    // The default sequences do reach the patching path (dense definitions or a
    // format change make other sequences rebuild throughout).
    if (!seed) {
        EXPECT_GT(patched.undo().PatchedRestores(), 0u) << c.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, UndoEquivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.id; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace sv
