// Faults found by the keystroke soak and the fuzz targets, each replayed as a
// key script: afterwards the tape keeps its invariants and the last result line
// holds the total that its block gives. Then the size limits of documents and
// saves that fail at every byte.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/editor.h"
#include "document/text_codec.h"
#include "fuzz/fuzz_support.h"
#include "key_script.h"

namespace sv {
namespace {

struct KeyCase {
    const char* id;
    const char* setup;  // typed first, then the undo history is emptied
    const char* keys;   // the keys that broke the tape
    const char* total;  // the value of the last result line afterwards; nullptr: none
};

class KeyRegression : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRegression, ResultLinesFollowTheirBlocks) {
    const KeyCase& c = GetParam();
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, c.setup)) << c.id;
    ASSERT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << c.id << " (setup)";
    ASSERT_TRUE(testing::RunKeys(editor, c.keys)) << c.id;
    Tape& tape = editor.tape();
    EXPECT_EQ(testing::CheckTapeInvariants(tape, false, fuzz::UnfinishedLine(editor)), "") << c.id;
    if (!c.total) return;
    int last = tape.LineCount() - 1;
    while (last > 0 && !IsResultLine(tape, last)) --last;
    ASSERT_GT(last, 0) << c.id;
    EXPECT_TRUE(tape.Line(last)->value.Get().NumericEquals(DecimalValue::FromAscii(c.total)))
        << c.id << ": line " << last << " holds " << tape.Line(last)->value.Get().ToAscii() << "\n"
        << testing::Narrow(tape.GetText(u"\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRegression,
    ::testing::Values(
        // The lines of a failed block go, or its last line turns into text: its
        // result line no longer fails the block it heads.
        KeyCase{"failed_block_deleted", "*5+3\n-1\n", "{C-Home}{S-Down}{S-Down}{Del}", "-1"},
        KeyCase{"failed_block_turned_into_text", "*5+3\n-1\n", "{C-Home}{Down}{Home}x{Down}", "-1"},
        KeyCase{"failed_block_named_below_text_deleted", "x\n*5+3\n{Up}{End}= T{Down}{End}-1\n",
                "{C-Home}{Down}{S-Down}{S-Down}{Del}", "-1"},
        KeyCase{"operator_line_opened_above_a_failed_blocks_separator", "*5+3\n+2\n", "{C-Home}{Down}{End}{Left}+",
                "2"},
        // A reference to a removed name keeps its error 5 when it becomes a block's
        // first line, so the block fails rather than count the removed value.
        KeyCase{"removed_name_read_on_a_first_line_keeps_failing", "+100+50\n{Up}{End}= T0{Down}{End}*T0+1\n",
                "{C-Home}{Down}{Down}{End}{BS}{BS}", "0"},
        // A separator cleared or typed over under a negative total: the former
        // result line opens a plain block, its minus counted once.
        KeyCase{"separator_cleared_below_a_negative_total", "-5+2\n+1\n", "{C-Home}{Down}{Down}{Home}{S-End}{Del}",
                "-2"},
        KeyCase{"separator_typed_over_below_a_negative_total", "-5+2\n+1\n", "{C-Home}{Down}{Down}{Home}{S-End}x",
                "-2"},
        // The same when a selection takes the line break above the separator, or
        // a paste of line breaks at its end pushes the total away from it.
        KeyCase{"line_break_above_a_separator_deleted_below_a_negative_total", "+100-900\n",
                "{C-Home}{Down*2}{S-Left}{Del}{Down}{End}+1\n", "-799"},
        KeyCase{"line_breaks_pasted_at_a_separators_end_above_a_negative_total", "+100-900\n",
                "{C-Home}{Down*2}{End}{P:\n\n}{C-End}+1\n", "-799"},

        // Enter that closes a block again opens a line above a separator whose
        // block was that result line alone; the result below it heads only its own.
        KeyCase{"enter_opens_a_line_above_an_orphaned_separator", "*5+3\n+1\n+7\n",
                "{C-Home}{Down*4}{Home}{S-Down}{Del}{C-Home}{Down}{End}\n", "7"},
        // A lower line naming its total takes the name the upper one gives up: it
        // gets its block's total, and the block it heads starts from it.
        KeyCase{"freed_result_name_heads_its_block", "+1+2\n{Up}{End} = S{Down}{End}\nnote\n+5+6\n{Up}{End} = S{Down}{End}-1*2\n",
                "{C-Home}{Down*2}{Home}{S-Down}{S-Down}{Del}", "9"},
        KeyCase{"freed_result_name_takes_its_blocks_total",
                "+1+2\n{Up}{End} = S{Down}{End}\nnote\n+5+6\n{Up}{End} = S{Down}{End}-1*2\n{C-Home}{Down*6}{End}{BS*5}50{Down}",
                "{C-Home}{Down*2}{Home}{S-Down}{S-Down}{Del}", "54"},
        // Naming the result of a failed block keeps its failure, and the chain fails on.
        KeyCase{"naming_a_failed_blocks_result", "*5+3\n+10\n", "{C-Home}{Down*3}{End}= S", "0"},
        // Enter that leaves such a separator behind closes no block below it.
        KeyCase{"enter_closes_no_block_below_a_separator_left_behind",
                "{P: + 1,000% \n + 12 comment\n + -3 * 1,000 groceries\n ---------------\n +     1234567.891 \n"
                " - 5 * 2.50 groceries\n + z\n}",
                "{C-Home}{End}{S-Down}{S-Down}{Del}x = 7\n", "0"},
        // A paste into the middle line of a closed block leaves the lines below
        // the pasted text as a block of their own.
        KeyCase{"paste_cuts_a_block", "Title\n+5+63+4\n", "{C-Home}{Down*2}{End}{P: + 1\n + 2\n}", "4"},
        // Enter splits a text line below a separator into a result line.
        KeyCase{"enter_makes_a_result_line", "{P:Title\n + 1\n + 2\n ---\n + 9b- =- 8\n}",
                "{C-Home}{Down*4}{Right*6}\n", "3"},
        // An operator typed on a separator opens a line that splits the block
        // below the result line.
        KeyCase{"operator_on_a_separator", "Title\n+1+2\n+5\n", "{C-Home}{Down*3}{Right*2}+", "5"},
        // Backspace joins an empty line away, so a result line with no block
        // above its separator now opens the block below it.
        KeyCase{"join_below_a_result_line", "{P:Title\n ---\n + 3\n\n + 4\n + 5\n ---\n + 0\n}",
                "{C-Home}{Down*3}{BS}", "12"},
        // A pasted line below a separator that becomes a named result by typing,
        // then is split off by Enter, takes its block's total.
        KeyCase{"named_result_after_a_paste", "", "{P: + 5\n ---\n + 9=}c\n", "5"},
        // Delete joins a separator up to the line below a lone calculation line:
        // the block it now closes gives its result line the total.
        KeyCase{"separator_joined_below_the_first_line", "2\n2\n", "{C-Home}{Down}{End}{S-Home}{Del}{Del}", "2"},
        // A line that names its total heads its block also when its separator is
        // gone: a change to it recomputes the block below.
        KeyCase{"line_naming_its_total_without_a_separator",
                "{P:Title\n + 5\n + 3\n ---\n + 8 = x\n + 2\n + 7\n ---\n + 0\n}",
                "{C-Home}{Down*3}{S-Up}7{Down}{Home}{Right}0", "9"},
        // A line pasted right below a separator that closes no block opens the
        // block below it; it is no result line.
        KeyCase{"paste_below_a_separator_that_closes_no_block", "{P:z\n --            3 z\n + 4\n ---\n + 4\n}",
                "{C-Home}{Down}{End}{P:\t-3\r\n+4}", "8"},
        // Enter at the start of a definition with a comment after its value moves
        // it down a line; it keeps its variable and the block reading it its total.
        KeyCase{"definition_with_comment_moved_down", "rate = 5 percent\n+100\n*rate\n\n", "{C-Home}\n", "500"},
        // Leaving a line lays it out shorter; a selection anchored on it stays
        // inside its text.
        KeyCase{"selection_on_a_line_laid_out_shorter", "{P:Title\n\nend}",
                "{C-Home}{Down}+0000000000000000000000000000005{S-Down}", nullptr}),
    [](const auto& info) { return std::string(info.param.id); });

// Enter that splits a definition off its line closes no block: the readers its
// variable re-reads are computed as they stand, not closed as Enter's own block.
TEST(EnterRegression, ADefinitionSplitOffClosesNoBlockBelow) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "{P:z=2x\nnote\n + 1\n + z\n\n + z\n * 3\n}"));
    const int before = editor.tape().LineCount();
    ASSERT_TRUE(testing::RunKeys(editor, "{C-Home}{Right*3}\n"));
    const Tape& tape = editor.tape();
    EXPECT_EQ(tape.LineCount(), before + 1);
    for (int i = 0; i < tape.LineCount(); ++i) EXPECT_NE(tape.Line(i)->kind, LineKind::Separator) << i;
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

// Shift+Up off a typed line lays the line out; the selection anchored on it still
// ends where the user marked it: at the end of the line, or inside the number.
TEST(EditRegression, SelectionAnchoredOnALineLaidOutKeepsItsCharacter) {
    const struct {
        const char* keys;
        const char16_t* left;
    } cases[] = {
        {"+100-30{S-Up}{Del}", u" +   "},
        {"+100-30{Left}{S-Up}{Del}", u" +  0,00 "},
        {"+100-30{Home}{S-Up}{Del}", u" -         30,00 "},
    };
    for (const auto& c : cases) {
        Editor editor(u',', u'.');
        ASSERT_TRUE(testing::RunKeys(editor, c.keys)) << c.keys;
        EXPECT_EQ(testing::Narrow(editor.tape().GetText(u"\n")), testing::Narrow(c.left)) << c.keys;
    }
}

// Undo and Redo give the variable shortcuts back with their variables: a
// shortcut types after an undo what it typed before.
TEST(UndoRegression, ShortcutsComeBackWithTheirVariables) {
    Editor editor(u',', u'.');
    auto hotkey = [&](const char16_t* name) {
        const Variable* v = editor.tape().FindVariable(name);
        return v ? v->hotkey : -1;
    };
    ASSERT_TRUE(testing::RunKeys(editor, "+1\n+2\n"));
    ASSERT_TRUE(editor.VariableShortcut(3));
    ASSERT_EQ(hotkey(u"m3"), 3);
    editor.Undo();
    editor.Redo();
    EXPECT_EQ(hotkey(u"m3"), 3);
    ASSERT_TRUE(testing::RunKeys(editor, "{C-End}rXate = 5\nbmy_base = 100\n"));
    editor.SetVariableHotkey(u"rXate", 1);  // the pane's choice
    const int base = hotkey(u"bmy_base");
    ASSERT_NE(base, 1);
    ASSERT_TRUE(editor.ClearAll());
    editor.Undo();
    EXPECT_EQ(hotkey(u"rXate"), 1);
    EXPECT_EQ(hotkey(u"bmy_base"), base);
    EXPECT_EQ(hotkey(u"m3"), 3);
}

// A number typed on the empty result line of a closed block would be replaced by
// the total when the caret leaves: it is refused, as in a result line's number.
TEST(EditRegression, NumberOnAnEmptyResultLineIsRefused) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "+1+2\n{Up}{Up}{End}{S-Down}{S-End}{Del}{Down}"));
    ASSERT_EQ(editor.tape().caretLine, 3);
    ASSERT_EQ(editor.tape().Line(3)->text, u"");
    EXPECT_FALSE(CanInsert(editor.tape(), u"5"));
    EXPECT_TRUE(CanInsert(editor.tape(), u"+"));
    EXPECT_TRUE(CanInsert(editor.tape(), u"\n"));
}

// Cut takes the Delete key's road: the block it cut into is computed at once.
TEST(EditRegression, CutComputesTheBlockItCutInto) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "-513-626+2\n"));
    editor.SetSelection({1, 0}, {1, 3});  // the operator of -626
    ASSERT_TRUE(editor.DeleteSelection());
    EXPECT_TRUE(editor.tape().Line(4)->value.Get().NumericEquals(DecimalValue::FromAscii("115")));
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

// Text moved by drag and drop into another block leaves both blocks computed.
TEST(EditRegression, MovedTextLeavesTheBlockItCameFromComputed) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "-756-417\n\n+68+5\n"));
    editor.SetSelection({1, 12}, {1, 13});  // the 7 of 417
    editor.MoveCaretTo(6, 13);              // after the 5, the selection kept
    ASSERT_TRUE(editor.Drop(u"7", true));
    Tape& tape = editor.tape();
    EXPECT_TRUE(tape.Line(3)->value.Get().NumericEquals(DecimalValue::FromAscii("-797")))
        << tape.Line(3)->value.Get().ToAscii();
    EXPECT_TRUE(tape.Line(8)->value.Get().NumericEquals(DecimalValue::FromAscii("125")))
        << tape.Line(8)->value.Get().ToAscii();
    EXPECT_EQ(testing::CheckTapeInvariants(tape), "");
}

// A line naming a total that a deletion brings right below a separator becomes
// that block's result line and defines the name, as a fresh reading says.
TEST(BlockRegression, ANamedLineBroughtBelowASeparatorNamesItsTotal) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "{P: + 100\n + 50\n --------------- \nnote\n + 7 = S\n + 1\n}"));
    ASSERT_TRUE(testing::RunKeys(editor, "{C-Home}{Down*3}{End}{S-Home}{S-Up}{S-End}{Del}"));
    const TapeLine* named = editor.tape().Line(3);
    EXPECT_EQ(named->kind, LineKind::VariableDefinition);
    EXPECT_EQ(named->error, ErrNone);
    const Variable* s = editor.tape().FindVariable(u"S");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->value.NumericEquals(DecimalValue::FromAscii("150")));
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

// A failed block whose last line turns into text leaves its result line with no
// block: the zero it then holds is no failure, as a fresh reading of it says.
TEST(BlockRegression, AResultLineWhoseBlockIsGoneLosesItsFailureMark) {
    Editor editor(u',', u'.');
    ASSERT_TRUE(testing::RunKeys(editor, "*5+3\n"));
    ASSERT_EQ(editor.tape().Line(3)->error, ErrInvalidCalculation);
    ASSERT_TRUE(testing::RunKeys(editor, "{C-Home}{Down}{Home}x{Down}"));
    EXPECT_EQ(editor.tape().Line(3)->error, ErrNone);
    EXPECT_TRUE(editor.tape().Line(3)->value.Get().IsZero());
}

// A variable's change reads the lines below it again; a percent line there keeps
// the amount its block gives it (a selection total adds it up), not its percentage.
TEST(VariableRegression, PercentLineBelowAChangedVariableKeepsItsAmount) {
    for (const char* percent : {"+20%", "-20%"}) {
        Editor editor(u',', u'.');
        ASSERT_TRUE(testing::RunKeys(editor, std::string("ra = 19\n+50\n") + percent + "\n"));
        ASSERT_TRUE(testing::RunKeys(editor, "{C-Home}{End}{BS}7{Down}"));
        const Tape& tape = editor.tape();
        const char* amount = percent[0] == '+' ? "10" : "-10";
        EXPECT_TRUE(tape.Line(2)->value.Get().NumericEquals(DecimalValue::FromAscii(amount)))
            << percent << ": " << tape.Line(2)->value.Get().ToAscii();
        EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
    }
}

// ---- size limits and failing saves ----

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sv-limits-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        SimulateWriteFailureAfter(-1);
        for (const std::string& n : created_) std::remove(n.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) {
        created_.push_back(dir_ + "/" + name);
        return created_.back();
    }
    std::string dir_;
    std::vector<std::string> created_;
};

TEST_F(HostileFiles, NoLineIsTooLongToLoadAndWhatIsSavedLoadsAgain) {
    struct Case {
        const char* id;
        std::string bytes;
    };
    const std::string longLine(150'000, 'x');
    std::string longCalculation;
    for (int i = 0; i < 50'000; ++i) longCalculation += "+1";
    const std::vector<Case> cases = {
        {"long_line.txt", " + 1\n" + longLine + "\n + 2"},
        {"long_line.smvl", " + 1\n" + longLine + "\n + 2"},
        {"long_calculation.smvl", longCalculation + "\n+2\n"},
        {"utf16_odd_byte_count.txt", "\xFF\xFE" + std::string(2 * longLine.size() + 1, 'x')},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.id, c.bytes);
        Editor editor;
        ASSERT_TRUE(editor.Load(path)) << c.id << ": " << editor.file().lastError;
        EXPECT_EQ(testing::CheckTapeInvariants(editor.tape(), true), "") << c.id;
        const std::u16string text = editor.tape().GetText(u"\n");
        ASSERT_TRUE(editor.file().Save()) << c.id;
        Editor reloaded;
        ASSERT_TRUE(reloaded.Load(path)) << c.id << ": " << reloaded.file().lastError;
        EXPECT_TRUE(reloaded.tape().GetText(u"\n") == text) << c.id;
    }
}

TEST_F(HostileFiles, AVeryLongLineLoadsAndTakesKeys) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    // Seconds of byte loops in an instrumented build; the case above covers the
    // same paths there, the Release run covers the size.
    GTEST_SKIP() << "Release builds only";
#endif
    // Twenty million characters: anything quadratic in a line's length would
    // not finish.
    for (const char* name : {"long.txt", "long.smvl"}) {
        const std::string path = Write(name, std::string(20'000'000, 'x') + "\n");
        Editor editor;
        ASSERT_TRUE(editor.Load(path)) << name << ": " << editor.file().lastError;
        ASSERT_TRUE(testing::RunKeys(editor, "{End}y{Home}z{Del}")) << name;
        EXPECT_EQ(editor.tape().Line(0)->text.size(), 20'000'001u) << name;
        ASSERT_TRUE(editor.file().Save()) << name;
        Editor reloaded;
        ASSERT_TRUE(reloaded.Load(path)) << name;
        EXPECT_EQ(reloaded.tape().Line(0)->text.size(), 20'000'001u) << name;
    }
}

// What can be typed can be saved and read back: joining long lines, typing on
// them and pasting are not refused for a line's length, only for the size of the
// whole document.
TEST_F(HostileFiles, TypedLongLinesSaveAndLoadAgainAndPastesStopAtTheDocumentLimit) {
    Editor editor;
    int beeps = 0;
    editor.onBeep = [&] { ++beeps; };
    ASSERT_TRUE(editor.TypeText(std::u16string(99'999, u'x')));
    ASSERT_TRUE(testing::RunKeys(editor, "\nabcde{Home}{BS}"));
    EXPECT_TRUE(editor.Char(u'y'));
    EXPECT_TRUE(editor.TypeText(std::u16string(100'000, u'z') + u"\nnext"));
    EXPECT_EQ(editor.tape().Line(0)->text.size(), 200'000u);
    const std::string path = Path("typed.txt");
    ASSERT_TRUE(editor.file().SaveAs(path, u"")) << editor.file().lastError;
    Editor reloaded;
    ASSERT_TRUE(reloaded.Load(path)) << reloaded.file().lastError;
    EXPECT_TRUE(reloaded.tape().GetText(u"\n") == editor.tape().GetText(u"\n"));

    const std::u16string before = editor.tape().GetText(u"\n");
    EXPECT_FALSE(editor.TypeText(std::u16string(kMaxInsertedLength, u'w')));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(editor.tape().GetText(u"\n") == before);
}

// A text saved without a byte order mark must not read back differently: its
// bytes must not start like a mark, and ANSI bytes must not form UTF-8.
TEST_F(HostileFiles, ASavedTextReadsBackUnchanged) {
    struct Case {
        const char* name;
        std::string bytes;  // the file as first read
        bool selectAll;     // the typed text replaces everything
        std::u16string typed;
    };
    const std::vector<Case> cases = {
        // A block of one line, read while the file's decimals apply.
        {"file_decimals.smvl",
         "<QORCalculatorHeader>\nDECIMALS=0\n</QORCalculatorHeader>\nnote\n - 95 side job\n ---\n - 95\n", false, u""},
        {"ansi_starting_like_a_utf8_mark", "\xEF\xBB\xBF\xEF\xBB\xBF" "ab\xC3 1", false, u""},
        {"ansi_starting_like_a_utf16_mark", "caf\xE9", false, u"\u00FF\u00FE"},
        {"ansi_bytes_forming_utf8", "caf\xE9", true, u"\u00C3\u00A9"},
        {"utf8_starting_with_a_mark_character", "caf\xC3\xA9", false, u"\uFEFF"},
        // Text glued to a percent amount was read back as part of the amount.
        {"glued_to_percent_amount.smvl", "0\n6%0", false, u""},
        {"glued_to_percent_amount_by_tab.smvl", "10\n5%\tnote", false, u""},
        // A text whose first line opens a header read back as a header: the
        // lines below it were lost.
        {"header_line_first.txt", "note", true, u"<QORCalculatorHeader>\nafter\nDECIMALS=5"},
        // A minus that ends a line was laid out with a blank after it, which reads
        // back as two operators in a row and cut the line out of its block.
        {"dangling_minus.tvd", "6\n--\n0\n --\n0", false, u""},
        // Below a separator that closes no block, the layout dropped a negative
        // number's minus and nothing showed the sign: -1 read back as 1.
        {"minus_below_a_separator_without_a_block.tvd", " --\n+-1\n1%", false, u""},
        // A digit as the file's decimal separator changed every number on reload.
        {"digit_as_separator.smvl", "\xEF\xBB\xBF<QORCalculatorHeader>\nDECSEP=6\n\n0%\n --", false, u""},
        // A percent amount kept the file's separators when the tape took the system's.
        {"percent_amount_in_the_files_separators.smvl",
         "\xEF\xBB\xBF<QORCalculatorHeader>\nDECSEP=,\n\n -         10.00% | -201.50 savings\n ---Zeile------------=5",
         false, u""},
        // A blank as the file's thousands separator took the blanks around the bar
        // of a percent amount for separators.
        {"blank_as_thousands_separator.smvl", "<QORCalculatorHeader>\nTHOUSEP= \n\n0%\n --", false, u""},
        // A block of one line, computed for the program's decimals after the
        // reading, kept the error of a percent line with nothing above it; its
        // text reads back without that error and the chain below changed.
        {"block_of_one_percent_line_in_the_files_decimals.smvl",
         "<QORCalculatorHeader>\nDECIMALS=5\n\n0%\n --\n0\n5\n --\n8", false, u""},
        {"block_of_one_line_below_a_separator_in_the_files_decimals.smvl",
         "<QORCalculatorHeader>\nDECIMALS=0\n\n --\n1\n --\n0\n0\n --", false, u""},
        // Text glued to a number, starting with a character that is a separator
        // of the program's but not of the file's, joined the number on reload.
        {"program_separator_glued_to_a_number.smvl", "<QORCalculatorHeader>\nTHOUSEP= ,\n\n2\n --\n2,", false,
         u""},
        {"one_character_for_both_separators.smvl",
         "<QORCalculatorHeader>\nDECSEP=,\nTHOUSEP=,\n</QORCalculatorHeader>\n + 1,5\n + 2.000,25\n ---\n + 0\n", false,
         u""},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        const std::string path = Write(name.find('.') == std::string::npos ? name + ".txt" : name, c.bytes);
        Editor editor;
        ASSERT_TRUE(editor.Load(path)) << c.name;
        if (c.selectAll) editor.SelectAll();
        if (!c.typed.empty()) {
            ASSERT_TRUE(editor.TypeText(c.typed)) << c.name;
        }
        const std::u16string text = editor.tape().GetText(u"\n");
        ASSERT_TRUE(editor.file().Save()) << c.name;
        Editor reloaded;
        ASSERT_TRUE(reloaded.Load(path)) << c.name;
        EXPECT_EQ(reloaded.tape().GetText(u"\n") == text, true)
            << c.name << ": [" << testing::Narrow(reloaded.tape().GetText(u"\n")) << "] want [" << testing::Narrow(text)
            << "]";
    }
}

TEST_F(HostileFiles, ASaveFailingAtAnyByteLeavesThePreviousFile) {
    const std::string path = Write("doc.smvl", "");
    Editor editor(u',', u'.');
    ASSERT_TRUE(editor.Load(path));
    ASSERT_TRUE(testing::RunKeys(editor, "rate = 2\n+100+5%\n*rate\n\nnote \u00e4\u20ac\n"));
    ASSERT_TRUE(editor.file().Save()) << editor.file().lastError;
    const std::string before = ReadAll(path);
    ASSERT_TRUE(testing::RunKeys(editor, "+7+8\n"));

    long long failAt = 0;
    for (; failAt < 100000; ++failAt) {
        SimulateWriteFailureAfter(failAt);
        const bool saved = editor.file().Save();
        SimulateWriteFailureAfter(-1);
        if (saved) break;
        ASSERT_EQ(ReadAll(path), before) << "failed at byte " << failAt;
    }
    EXPECT_GT(failAt, static_cast<long long>(before.size()));
    const std::string after = ReadAll(path);
    EXPECT_NE(after, before);
    EXPECT_GE(static_cast<size_t>(failAt) + 1, after.size());  // every byte before the end was tried
    Editor reloaded(u',', u'.');
    ASSERT_TRUE(reloaded.Load(path));
    EXPECT_EQ(reloaded.tape().GetText(u"\n"), editor.tape().GetText(u"\n"));
}

}  // namespace
}  // namespace sv
