// The tape's text model: caret moves, words, selection, line bookkeeping,
// modes and settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "invariants.h"
#include "key_script.h"

namespace sv {
namespace {

using testing::FromUtf8;
using testing::Narrow;

// The text goes in through InsertText, so each '\n' starts a new line just as inserted text does.
// Tests that depend on the caret set it afterwards rather than rely on where the insertion leaves
// it.
void Fill(Tape& tape, std::string_view text) {
    InsertText(tape, FromUtf8(text));
}

struct MoveCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* id;
    const char* text;
    Cursor from;
    // A plain function pointer: the lambdas in the table can't capture, so each one carries its
    // arguments as literals.
    void (*move)(Tape&);
    Cursor to;
};

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, CaretLandsWhereExpected) {
    const MoveCase& c = GetParam();
    Tape tape;
    Fill(tape, c.text);
    // The start goes through SetCaret, which clamps. A start outside the text would silently begin
    // elsewhere, so rows should use positions that exist.
    tape.SetCaret(c.from.line, c.from.column);
    c.move(tape);
    EXPECT_EQ(tape.Caret(), c.to) << tape.caretLine << "," << tape.caretColumn;
}

// Positions are {line, column} from zero, and columns count characters, not UTF-8 bytes: the end
// of "aßb" is column 3. An operator is a token of its own, so in "abc+def" WordLeft goes from 7 to
// 4 and from 4 to 3. In "ab  +cd" WordRight passes the word and both blanks to reach 4. For the
// snaps in " +     5", the gap runs from 2, after the operator, to 7, before the number: column 3
// is one step from 2, and column 6 is one step from 7.
INSTANTIATE_TEST_SUITE_P(
    Caret, Moves,
    ::testing::ValuesIn(std::vector<MoveCase>{
        {"left_at_start_stays", "ab\ncd", {0, 0}, [](Tape& t) { t.MoveLeft(); }, {0, 0}},
        {"left_at_column_0_goes_to_previous_end", "ab\ncd", {1, 0}, [](Tape& t) { t.MoveLeft(); }, {0, 2}},
        {"right_at_tape_end_stays", "ab\ncd", {1, 2}, [](Tape& t) { t.MoveRight(); }, {1, 2}},
        {"up_limits_column", "ab\ncdef", {1, 4}, [](Tape& t) { t.MoveUp(); }, {0, 2}},
        {"down_by_many_stops_at_last", "a\nb\nc", {0, 1}, [](Tape& t) { t.MoveDown(9); }, {2, 1}},
        {"set_caret_beyond_end_clamps", "a\nb\nccc", {0, 0}, [](Tape& t) { t.SetCaret(5, 100); }, {2, 3}},
        {"set_caret_negative_is_first_line", "ab", {0, 1}, [](Tape& t) { t.SetCaret(-3, 1); }, {0, 1}},
        {"set_caret_with_create_appends", "a\nb\nc", {0, 0}, [](Tape& t) { t.SetCaret(5, 100, true); }, {5, 0}},
        {"word_left_after_plus_goes_to_plus", "abc+def", {0, 4}, [](Tape& t) { t.WordLeft(); }, {0, 3}},
        {"word_left_from_end_to_word_start", "abc+def", {0, 7}, [](Tape& t) { t.WordLeft(); }, {0, 4}},
        {"word_left_skips_blanks_first", "ab   cd", {0, 5}, [](Tape& t) { t.WordLeft(); }, {0, 0}},
        {"word_left_at_column_0_to_previous_end", "ab\ncd", {1, 0}, [](Tape& t) { t.WordLeft(); }, {0, 2}},
        {"word_right_skips_word_and_blanks", "ab  +cd", {0, 0}, [](Tape& t) { t.WordRight(); }, {0, 4}},
        {"word_right_at_end_to_next_line", "ab\ncd", {0, 2}, [](Tape& t) { t.WordRight(); }, {1, 0}},
        {"c_cedilla_is_no_word_character", "aÇb", {0, 0}, [](Tape& t) { t.WordRight(); }, {0, 1}},
        {"division_sign_is_no_word_character", "a÷b", {0, 0}, [](Tape& t) { t.WordRight(); }, {0, 1}},
        {"multiplication_sign_is_a_word_character", "a×b", {0, 0}, [](Tape& t) { t.WordRight(); }, {0, 3}},
        {"sharp_s_is_a_word_character", "aßb", {0, 0}, [](Tape& t) { t.WordRight(); }, {0, 3}},
        {"snap_near_operator_goes_after_it", " +     5", {0, 3}, [](Tape& t) { t.SnapToOperatorGap(); }, {0, 2}},
        {"snap_near_number_goes_to_it", " +     5", {0, 6}, [](Tape& t) { t.SnapToOperatorGap(); }, {0, 7}},
        {"snap_tie_goes_to_number", " +   5", {0, 4}, [](Tape& t) { t.SnapToOperatorGap(); }, {0, 5}},
    }),
    [](const auto& info) { return std::string(info.param.id); });

TEST(TapeModel, SetCaretWithCreateAppendsEmptyLines) {
    Tape tape;
    Fill(tape, "a\nb\nc");
    tape.SetCaret(5, 100, true);
    EXPECT_EQ(tape.LineCount(), 6);
    EXPECT_EQ(tape.GetText(u"|"), u"a|b|c|||");
}

struct WordCase {
    int column;
    // Given as start line, start column, end line, end column; the end column is exclusive, so {0,
    // 1, 0, 2} covers one character.
    Selection selection;
    int caret;
};

// The operator is at column 1 and the number fills 10 to 15, with blanks from 2 to 9. Column 5 is
// 3 away from the operator's end and 5 from the number; column 8 is 6 and 2 away. The caret ends
// at the end of the selected token.
TEST(TapeModel, SelectWordAtCaretPicksTheNearerTokenOfBlanks) {
    const std::vector<WordCase> cases = {
        {1, {0, 1, 0, 2}, 2},     // on the operator
        {5, {0, 1, 0, 2}, 2},     // early in the blanks: the operator before them
        {8, {0, 10, 0, 16}, 16},  // late in the blanks: the number after them
        {17, {0, 10, 0, 16}, 16}, // at the end: the trailing blank, so the number before it
    };
    for (const WordCase& c : cases) {
        Tape tape;
        Fill(tape, " +        100.00 ");
        tape.SetCaret(0, c.column);
        tape.SelectWordAtCaret();
        EXPECT_EQ(tape.GetSelection(), c.selection) << "column " << c.column;
        EXPECT_EQ(tape.caretColumn, c.caret) << "column " << c.column;
    }
}

TEST(TapeModel, SelectedTextJoinsLinesWithSeparator) {
    Tape tape;
    Fill(tape, "hello\nworld\nagain");
    tape.SetSelection(2, 2, 0, 3);  // anchor after the end: normalised
    EXPECT_EQ(tape.GetSelectedText(u"\r\n"), u"lo\r\nworld\r\nag");
    tape.ClearSelection();
    // Without a selection the result is empty, not the whole tape.
    EXPECT_EQ(tape.GetSelectedText(u"\n"), u"");
}

TEST(TapeModel, DeletingWholeTextLeavesOneEmptyLine) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\nx = 2\n{SelAll}{Del}"));
    EXPECT_EQ(editor.tape().LineCount(), 1);
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"");
    // The variable x goes together with the line that defined it.
    EXPECT_TRUE(editor.tape().variables.empty());
    EXPECT_EQ(editor.tape().Caret(), (Cursor{0, 0}));
}

TEST(TapeModel, DeleteSelectionKeepsCaretShiftedByRemoval) {
    struct Case {
        Selection range;
        Cursor caret;
        Cursor expected;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0, 1, 0, 3}, {0, 4}, {0, 2}, "ad|efgh|ijkl"}, // same line, after: left by 2
        {{0, 1, 1, 1}, {2, 2}, {1, 2}, "afgh|ijkl"},    // later line: up by one
        {{0, 1, 1, 1}, {1, 3}, {0, 3}, "afgh|ijkl"},    // on the end line: joins the start line
        {{1, 1, 1, 2}, {0, 2}, {0, 2}, "abcd|egh|ijkl"}, // before the range: stays
    };
    for (const Case& c : cases) {
        Tape tape;
        Fill(tape, "abcd\nefgh\nijkl");
        // The caret is placed apart from the range. The expected positions hold only if
        // SetSelection leaves it there.
        tape.SetCaret(c.caret.line, c.caret.column);
        tape.SetSelection(c.range.startLine, c.range.startColumn, c.range.endLine, c.range.endColumn);
        // The caret must stay with the text beside it. In the third case it is 2 characters past
        // the range's end, (1,1), so it lands 2 past the start, (0,1), at (0,3).
        DeleteSelection(tape, true);
        EXPECT_EQ(Narrow(tape.GetText(u"|")), c.text);
        EXPECT_EQ(tape.Caret(), c.expected) << Narrow(tape.GetText(u"|"));
        EXPECT_FALSE(tape.HasSelection());
    }
}

TEST(TapeModel, IndexOfFollowsInsertionsAndRemovals) {
    Tape tape;
    Fill(tape, "a\nb\nc\nd");
    // The pointer is kept across the edits below, so inserting or removing other lines must not
    // move or replace this line object.
    TapeLine* d = tape.Line(3);
    tape.InsertLine(1, u"new");
    EXPECT_EQ(tape.IndexOf(d), 4);
    tape.RemoveLine(0);
    tape.RemoveLine(0);
    EXPECT_EQ(tape.IndexOf(d), 2);
    EXPECT_EQ(testing::CheckTapeInvariants(tape), "");
    Tape other;
    // This line is at index 0 of its own tape, so IndexOf must check that the line belongs to this
    // tape and not just report a position.
    EXPECT_EQ(tape.IndexOf(other.Line(0)), -1);
    EXPECT_EQ(tape.IndexOf(nullptr), -1);
}

TEST(TapeModel, RemovingTheOnlyLineEmptiesIt) {
    Tape tape;
    Fill(tape, "abc");
    tape.RemoveLine(0);
    EXPECT_EQ(tape.LineCount(), 1);
    EXPECT_EQ(tape.GetText(u"\n"), u"");
    EXPECT_EQ(tape.Caret(), (Cursor{0, 0}));
}

TEST(TapeModel, LongestLineIsFirstOfEqualOnes) {
    Tape tape;
    Fill(tape, "ab\nxyz\nabc\nq");
    // "xyz" and "abc" both have three characters; a tie keeps the lower index.
    EXPECT_EQ(tape.LongestLine(), tape.Line(1));
}

TEST(TapeModel, TextEditorModeAndBackKeepsTextAndRecomputes) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n"));
    Tape& tape = editor.tape();
    // A copy, so the later mode changes can't alter what they are compared with.
    const std::u16string text = tape.GetText(u"\n");
    tape.SetCalculatorMode(false);
    EXPECT_EQ(tape.GetText(u"\n"), text);
    for (int i = 0; i < tape.LineCount(); ++i) EXPECT_EQ(tape.Line(i)->kind, LineKind::Unparsed) << i;
    tape.SetCalculatorMode(true);
    // Recomputing must reuse the separator and result lines already in the text; adding them again
    // would change it.
    EXPECT_EQ(tape.GetText(u"\n"), text);
    EXPECT_EQ(tape.Line(2)->kind, LineKind::Separator);
    EXPECT_TRUE(tape.Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(150)));
    EXPECT_EQ(testing::CheckTapeInvariants(tape), "");
}

TEST(TapeModel, TextEditorModeTypesPlainText) {
    Editor editor;
    // The mode is switched before typing, so the operator starts no new line and Enter adds no
    // separator or result.
    editor.tape().SetCalculatorMode(false);
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n+\n"));
    EXPECT_EQ(editor.tape().GetText(u"|"), u"100+50|+|");
}

TEST(TapeModel, ApplySettingsRelaysSeparatorsAndResults) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n"));
    Tape& tape = editor.tape();
    tape.ApplySettings(3, 12, false, true);
    EXPECT_EQ(tape.decimals, 3);
    EXPECT_EQ(tape.indentation, 12);
    // Both lines come out 20 characters wide: 1 + 18 + 1 here, and 2 + 10 + 8 for the result.
    EXPECT_EQ(Narrow(tape.Line(2)->text), " " + std::string(18, '-') + " ");
    EXPECT_EQ(Narrow(tape.Line(3)->text), " +" + std::string(10, ' ') + "150.000 ");
    tape.ApplySettings(9, 20, false, true);  // out of range: kept
    EXPECT_EQ(tape.decimals, 3);
    EXPECT_EQ(tape.indentation, 12);
}

TEST(TapeModel, ChangeSeparatorsSwapsCharactersInNumbersOnly) {
    Tape tape;
    Fill(tape, "1,000.50 a,b.c");
    // The decimal separator comes first, then the thousands separator. Both must change in one
    // pass: replacing ',' with '.' and then '.' with ',' would give "1,000,50".
    tape.ChangeSeparators(u',', u'.');
    EXPECT_EQ(tape.GetText(u"\n"), u"1.000,50 a,b.c");
    EXPECT_EQ(tape.decimalSeparator, u',');
    EXPECT_EQ(tape.thousandsSeparator, u'.');
}

TEST(TapeModel, ClearWithoutRecreateThenInsertStillWorks) {
    Tape tape;
    Fill(tape, "x = 1\n+x");
    tape.Clear(false);
    EXPECT_TRUE(tape.variables.empty());
    // InsertText must cope with whatever Clear(false) leaves, and add no empty line before or
    // after the new text.
    InsertText(tape, u"ab\ncd");
    EXPECT_EQ(tape.GetText(u"|"), u"ab|cd");
    EXPECT_EQ(testing::CheckTapeInvariants(tape), "");
}

}  // namespace
}  // namespace sv
