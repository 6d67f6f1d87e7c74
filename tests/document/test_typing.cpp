// Typing through the editor as key sequences: operators opening lines, Enter
// closing blocks, protected result heads, Tab and paste, variable shortcuts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "invariants.h"
#include "key_script.h"

namespace sv {
namespace {

using testing::Narrow;

// A laid-out calculation line with indentation 10 and 2 decimals.
std::string Calc(char op, const std::string& number) {
    // The blanks fill the number up to 14 characters, so a line is 17 wide: for "100.00" there are
    // 8 blanks, the number starts at column 10 and the line ends at column 17. The number must
    // have at most 14 characters, because the subtraction is unsigned.
    return std::string(" ") + op + std::string(14 - number.size(), ' ') + number + " ";
}
// As wide as a line from Calc, 1 + 15 + 1 = 17, so column 17 is the end of the line for both.
const std::string kSep = " " + std::string(15, '-') + " ";

// One script run on a new, empty editor and the state it must leave. The counters default to 0, so
// a case that doesn't set them also checks that the keys gave no beep and no message.
struct TypingCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* id;
    std::string keys;
    std::vector<std::string> lines;
    // Line and column, both counted from 0.
    Cursor caret;
    int beeps = 0;
    int messages = 0;
    // The decimal separator for the editor; the test derives the other separator from it.
    char16_t decimal = u'.';
};

std::vector<TypingCase> Cases() {
    const std::string c100 = Calc('+', "100.00"), c50 = Calc('+', "50.00"), c150 = Calc('+', "150.00");
    const std::string closed = "100+50\n";
    // The trailing numbers of a case are beeps, messages and the decimal separator, in that order.
    // Caret columns follow from the 17-character layout: {Right*2} stands in the blanks before a
    // result's number, {Right*10} right at the start of "150.00", and "= m3" appended to a result
    // moves its end from 17 to 21. A refused key must leave both the text and the caret as they
    // were.
    return {
        {"single_line_enter_only_splits", "+100\n", {"+100", ""}, {1, 0}},
        {"two_lines_enter_closes_block", closed, {c100, c50, kSep, c150, ""}, {4, 0}},
        {"second_block_chains_total", closed + "-20\n",
         {c100, c50, kSep, c150, Calc('-', "20.00"), kSep, Calc('+', "130.00"), ""}, {7, 0}},
        {"enter_again_in_closed_block_keeps_chain", "1+2\n+5{Up*3}{End}\n",
         {Calc('+', "1.00"), Calc('+', "2.00"), kSep, Calc('+', "3.00"), Calc('+', "5.00"), kSep, Calc('+', "8.00")},
         {4, 0}},
        {"enter_on_empty_line_below_open_block_closes_it", "{P:1\n+2\n}{C-End}\n",
         {Calc('+', "1.00"), Calc('+', "2.00"), kSep, Calc('+', "3.00"), "", ""}, {4, 0}},
        {"bare_operator_line_dropped_on_enter", "100+50+\n", {c100, c50, kSep, c150, ""}, {4, 0}},
        {"operator_after_number_opens_line", "100+", {c100, " + "}, {1, 3}},
        {"operator_before_first_digit_stays_on_line", "12{Home}+", {"+12"}, {0, 1}},
        {"operator_after_first_digit_opens_line", "12{Home}{Right}+", {Calc('+', "12.00"), " + "}, {1, 3}},
        {"operator_between_operator_and_number_inserted", " + 5{Left*2}+", {" ++ 5"}, {0, 3}},
        {"minus_before_number_negates", "+5{Left}-", {"+-5"}, {0, 2}},
        {"minus_before_zero_changes_nothing", "+0{Left}-", {"+0"}, {0, 1}},
        {"star_replaces_lone_operator", "100+*", {c100, " * "}, {1, 3}},
        {"minus_on_lone_operator_is_typed", "100+-", {c100, " + -"}, {1, 4}},
        {"digit_in_result_head_refused", closed + "{Up}{Right*2}7", {c100, c50, kSep, c150, ""}, {3, 2}, 1},
        {"operator_in_result_head_opens_line_below", closed + "{Up}{Right*2}+",
         {c100, c50, kSep, c150, " + ", ""}, {4, 3}},
        {"minus_at_result_number_start_changes_nothing", closed + "{Up}{Right*10}-",
         {c100, c50, kSep, c150, ""}, {3, 10}},
        {"operator_on_separator_opens_line_after_result", closed + "{Up*2}+",
         {c100, c50, kSep, c150, " + ", ""}, {4, 3}},
        {"delete_in_result_head_reopens_block", closed + "{Up}{Right*2}{Del}", {c100, c50, "", ""}, {2, 0}},
        {"delete_in_separator_reopens_block", closed + "{Up*2}{Right}{Del}", {c100, c50, "", ""}, {2, 0}},
        {"reopening_recomputes_next_block", closed + "-20\n{Up*5}{Right}{Del}",
         {c100, c50, "", Calc('-', "20.00"), kSep, Calc('-', "20.00"), ""}, {2, 0}},
        {"delete_at_separator_end_refused", closed + "{Up*2}{End}{Del}", {c100, c50, kSep, c150, ""}, {2, 17}, 1},
        // The same join from either side of a closed block's separator.
        {"backspace_at_result_start_refused", closed + "{Up}{Home}{BS}", {c100, c50, kSep, c150, ""}, {3, 0}, 1},
        {"backspace_at_separator_start_refused", closed + "{Up*2}{Home}{BS}", {c100, c50, kSep, c150, ""}, {2, 0}, 1},
        {"delete_at_end_of_block_above_separator_refused", closed + "{Up*3}{End}{Del}",
         {c100, c50, kSep, c150, ""}, {1, 17}, 1},
        {"backspace_below_result_still_joins", closed + "x{Home}{BS}", {c100, c50, kSep, c150 + "x"}, {3, 17}},
        {"letter_in_separator_head_refused", closed + "{Up*2}{Right*3}x", {c100, c50, kSep, c150, ""}, {2, 3}, 1},
        {"backspace_at_line_start_joins", "ab\ncd{Home}{BS}", {"abcd"}, {0, 2}},
        {"backspace_after_lone_operator_removes_blanks", "100+{BS}", {c100, " +"}, {1, 2}},
        {"tab_at_column_6_inserts_2_blanks", "abcdef{Tab}x", {"abcdef  x"}, {0, 9}},
        {"pasted_tab_inserts_4_blanks_anywhere", "ab{P:\tx}", {"ab    x"}, {0, 7}},
        {"paste_two_lines_into_middle_keeps_rest", "hello world{Left*6}{P:AB\nCD}", {"helloAB", "CD world"}, {1, 2}},
        {"paste_counts_crlf_as_one_break", "{P:a\r\nb\n\rc\n\nd}", {"a", "b", "c", "", "d"}, {4, 1}},
        {"paste_does_not_close_block", "{P:+100\n+50\n}", {"+100", "+50", ""}, {2, 0}},
        {"shortcut_names_result", closed + "{Up}{End}{C-3}", {c100, c50, kSep, c150 + "= m3", ""}, {3, 21}},
        {"shortcut_again_on_next_result_gives_next_name", closed + "{Up}{End}{C-3}{Down}+20\n{Up}{End}{C-3}",
         {c100, c50, kSep, c150 + "= m3", Calc('+', "20.00"), kSep, Calc('+', "170.00") + "= m3a", ""}, {6, 22}},
        {"shortcut_below_definition_inserts_name", closed + "{Up}{End}{C-3}{Down}{C-3}",
         {c100, c50, kSep, c150 + "= m3", "m3"}, {4, 2}},
        {"shortcut_above_definition_refused_with_message", closed + "{Up}{End}{C-3}{Up*3}{C-3}",
         {c100, c50, kSep, c150 + "= m3", ""}, {0, 17}, 0, 1},
        {"shortcut_without_result_does_nothing", "abc{C-5}", {"abc"}, {0, 3}},
        {"keypad_decimal_types_tape_separator", "1{KpDec}5", {"1,5"}, {0, 3}, 0, 0, u','},
        {"control_characters_dropped", "a\x01\x1b\x7f" "b{Esc}", {"ab"}, {0, 2}},
        {"selection_replaced_by_typed_character", "hello{S-Left*3}X", {"heX"}, {0, 3}},
        {"backspace_deletes_selection_only", "hello{S-Left*3}{BS}", {"he"}, {0, 2}},
    };
}

// Carries just the parameter; each test makes its own Editor, so no state passes between cases.
// The plain tests below share the name but not this class: they run as "Typing", the table as
// "Keys/Typing".
class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, KeySequenceGivesLinesAndCaret) {
    const TypingCase& c = GetParam();
    // The two separators must differ: '.' is paired with ',', and a case that asks for ',' gets
    // '.' as the other one.
    Editor editor(c.decimal, c.decimal == u',' ? u'.' : u',');
    int beeps = 0;
    int messages = 0;
    // Both callbacks have to be in place before the script runs, or signals raised by its first
    // keys would not be counted.
    editor.onBeep = [&] { ++beeps; };
    editor.onMessage = [&](int id) {
        // A message with another number fails the case even if the count is right.
        EXPECT_EQ(id, 1022);
        ++messages;
    };
    // Stops the test when the script fails, since the comparisons below would then say nothing
    // about these keys.
    ASSERT_TRUE(testing::RunKeys(editor, c.keys));
    const Tape& tape = editor.tape();
    std::vector<std::string> lines;
    for (int i = 0; i < tape.LineCount(); ++i) lines.push_back(Narrow(tape.Line(i)->text));
    // Comparing the whole vectors also checks the number of lines, so a line too many at the end
    // is caught.
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(tape.Caret(), c.caret) << "caret at " << tape.caretLine << "," << tape.caretColumn;
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(messages, c.messages);
    // The checker returns a description, and an empty one means nothing was found. It also runs
    // after refused keys, which must not leave the tape half changed.
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, Typing, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.id); });

// The first {C-3} names the result 150 "m3". The second stands on the result of 150 + 20, where
// that name is taken, so it makes "m3a" and the hotkey goes with the newer name.
TEST(Typing, ShortcutMovesHotkeyToNewName) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n{Up}{End}{C-3}{Down}+20\n{Up}{End}{C-3}"));
    const Tape& tape = editor.tape();
    // Both lookups are asserted first because the lines below dereference them.
    ASSERT_NE(tape.FindVariable(u"m3"), nullptr);
    ASSERT_NE(tape.FindVariable(u"m3a"), nullptr);
    // 0 stands for "no hotkey": the older variable stays defined but gives up its key.
    EXPECT_EQ(tape.FindVariable(u"m3")->hotkey, 0);
    EXPECT_EQ(tape.FindVariable(u"m3a")->hotkey, 3);
    EXPECT_TRUE(tape.FindVariable(u"m3a")->value.NumericEquals(DecimalValue::FromInt(170)));
}

// Because 0 already means that a variable has no hotkey, the key for digit 0 is stored as 10,
// while the name still uses the digit itself.
TEST(Typing, HotkeyZeroNamesWithDigitZero) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "1+2\n{Up}{End}{C-0}"));
    const Variable* v = editor.tape().FindVariable(u"m0");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->hotkey, 10);
}

// The caret stands at column 2 of the result line, between the operator and the number. Text is
// refused there, but a line break and an operator are accepted; the table above shows such an
// operator opening a line below the result.
TEST(Typing, CanInsertRefusesLongTextInResultHead) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n{Up}{Right*2}"));
    EXPECT_FALSE(CanInsert(editor.tape(), u"12"));
    EXPECT_FALSE(CanInsert(editor.tape(), u"\t"));
    EXPECT_TRUE(CanInsert(editor.tape(), u"\r"));
    EXPECT_TRUE(CanInsert(editor.tape(), u"*"));
    // TypeText reports the same refusal through its return value.
    EXPECT_FALSE(editor.TypeText(u"12"));
}

TEST(Typing, ClearLineReopensBlockFromResultHead) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n-20\n{Up*5}{Right}"));
    ClearLine(editor.tape());
    // Joining the lines with "|" compares the whole tape at once. Separator and result have given
    // way to one empty line, seen as "||". The line with -20 no longer continues from 150, so the
    // second total changes from 130 to -20. The last "|" stands before the empty last line.
    EXPECT_EQ(Narrow(editor.tape().GetText(u"|")),
              Calc('+', "100.00") + "|" + Calc('+', "50.00") + "||" + Calc('-', "20.00") + "|" + kSep + "|" +
                  Calc('-', "20.00") + "|");
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

// The tape starts with a closed block and a variable, so the test shows that the variables go
// together with the text and that one empty line remains for the caret.
TEST(Typing, ClearAllLeavesOneEmptyLine) {
    Editor editor;
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\nx = 3\n"));
    ClearAll(editor.tape());
    EXPECT_EQ(editor.tape().LineCount(), 1);
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"");
    EXPECT_TRUE(editor.tape().variables.empty());
    EXPECT_EQ(editor.tape().Caret(), (Cursor{0, 0}));
}

// {Up*3} goes to the line with 50.00, whose end is column 17. Four steps left give column 13, just
// before the decimal point, so the typed 0 turns 50.00 into 500.00. No Enter follows, and still
// the total must become 100 + 500 = 600.
TEST(Typing, EditInClosedBlockUpdatesResult) {
    Editor editor;
    // Change 50 into 500 in the closed block: the result follows at once.
    ASSERT_TRUE(testing::RunKeys(editor, "100+50\n{Up*3}{End}{Left*4}0"));
    const Tape& tape = editor.tape();
    EXPECT_TRUE(tape.Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(600))) << Narrow(tape.Line(3)->text);
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}


// Removing a line that defines a variable, by each way lines leave the tape: the
// variable goes and the lines naming it read again, in the state the editor left
// them (not what reading the text anew would give: "+ Rate" keeps its value with
// the error).
struct LineState {
    std::string text;
    LineKind kind;
    int error;
    // Kept as text so that "NaN" can be compared like other values, and so that "0" and "0.00"
    // count as different.
    std::string value;
    // Compares all four members; EXPECT_EQ on the vectors of lines relies on it.
    friend bool operator==(const LineState&, const LineState&) = default;
};

// GoogleTest finds this function through the namespace of LineState, so it has to stay beside it.
// Without it a failed comparison would print raw bytes instead of the lines.
void PrintTo(const LineState& l, std::ostream* os) {
    *os << "[" << l.text << "] kind " << static_cast<int>(l.kind) << " error " << l.error << " value " << l.value;
}

// Unlike a TypingCase, this one loads a starting text before the keys run. The cases about a named
// result start empty and build their tape by keys.
struct RemovalCase {
    const char* id;
    const char16_t* start;
    std::string keys;
    std::vector<LineState> lines;
};

constexpr LineKind kCalc = LineKind::Calculation;
constexpr LineKind kDef = LineKind::VariableDefinition;
constexpr LineKind kText = LineKind::Text;
// One definition with one reader: removing Rate must mark "+ Rate" and leave the lines with 10 and
// 2 alone.
const char16_t* const kRate = u"Rate = 3\n10\n+ Rate\n+ 2\n";
// Base is computed from Rate, 3 * 2 = 6, so removing Rate affects a definition and, through it,
// the reader of Base.
const char16_t* const kChain = u"Rate = 3\nBase = Rate * 2\n+ Base\n+ Rate\n";
const std::string kNamedResult = "100+50\n{Up}{End}{C-3}{C-End}+m3\n{C-Home}{Down}{Down}{Home}";

// The way of selecting decides what is left. {S-Down} takes the line break too, so the line
// disappears, while {S-End} leaves an empty line in its place. A "+ Rate" line that lost its
// variable keeps 3.00 and carries error 5. In the reopened block the reader likewise keeps 150.00,
// but the total under it falls to 0.00 with error 3.
std::vector<RemovalCase> RemovalCases() {
    return {
        {"selection_of_whole_lines", kRate, "{C-Home}{S-Down}{Del}",
         {{Calc('+', "10.00"), kCalc, 0, "10.00"},
          {" +          Rate ", kCalc, 5, "3.00"},
          {Calc('+', "2.00"), kCalc, 0, "2.00"},
          {"", kText, 0, "0"}}},
        {"chain_root", kChain, "{C-Home}{S-Down}{Del}",
         {{"Base = Rate * 2", kText, 2, "0"},
          {" +          Base ", kCalc, 5, "NaN"},
          {" +          Rate ", kCalc, 5, "3.00"},
          {"", kText, 0, "0"}}},
        // The variable defined from it keeps its line but loses its value; the
        // reader below that line still says why its value is gone.
        {"emptied_root_of_a_reader", kChain, "{C-Home}{S-End}{Del}",
         {{"", kText, 0, "0"},
          {"Base = Rate * 2", kDef, 8, "0"},
          {" +          Base ", kCalc, 6, "NaN"},
          {" +          Rate ", kCalc, 5, "3.00"},
          {"", kText, 0, "0"}}},
        {"selection_from_inside_a_line", kChain, "{Down}{End}{S-Up}{S-End}{Del}",
         {{"Rate = 3", kDef, 0, "3.00"},
          {" +          Base ", kText, 0, "0"},
          {" +          Rate ", kCalc, 0, "3.00"},
          {"", kText, 0, "0"}}},
        {"delete_joining_the_line_below", kChain, "{C-Home}{End}{Del}",
         {{"Rate = 3Base = Rate * 2", kDef, 0, "3.00"},
          {" +          Base ", kText, 0, "0"},
          {" +          Rate ", kCalc, 0, "3.00"},
          {"", kText, 0, "0"}}},
        {"reopened_block_drops_its_named_result", u"", kNamedResult + "{Del}",
         {{Calc('+', "100.00"), kCalc, 0, "100.00"},
          {Calc('+', "50.00"), kCalc, 0, "50.00"},
          {"", kText, 0, "0"},
          {" +            m3 ", kCalc, 5, "150.00"},
          {kSep, LineKind::Separator, 0, "0"},
          {Calc('+', "0.00"), kCalc, 3, "0.00"},
          {"", kText, 0, "0"}}},
        {"undo_brings_the_named_result_back", u"", kNamedResult + "{Del}{Undo}",
         {{Calc('+', "100.00"), kCalc, 0, "100.00"},
          {Calc('+', "50.00"), kCalc, 0, "50.00"},
          {kSep, LineKind::Separator, 0, "0"},
          {Calc('+', "150.00") + "= m3", kDef, 0, "150.00"},
          {" +            m3 ", kCalc, 0, "150.00"},
          {kSep, LineKind::Separator, 0, "0"},
          {Calc('+', "300.00"), kCalc, 0, "300.00"},
          {"", kText, 0, "0"}}},
    };
}

class RemovedDefinition : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovedDefinition, ReleasesItsVariableAndItsReadersReadAgain) {
    const RemovalCase& c = GetParam();
    Editor editor;
    // Loading first makes sure that definitions and readers are there before the first key of the
    // script.
    editor.LoadText(c.start);
    ASSERT_TRUE(testing::RunKeys(editor, c.keys));
    const Tape& tape = editor.tape();
    std::vector<LineState> lines;
    for (int i = 0; i < tape.LineCount(); ++i) {
        const TapeLine& l = *tape.Line(i);
        // Takes the state as the editor left it; nothing is read or computed again before the
        // comparison.
        lines.push_back({Narrow(l.text), l.kind, l.error, l.value.Get().ToAscii()});
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, RemovedDefinition, ::testing::ValuesIn(RemovalCases()),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// Enter at the start of a definition moves it down a line: it must stay a
// definition, and its readers keep their value.
TEST(Typing, EnterBeforeADefinitionKeepsIt) {
    // The second script also goes through undo and redo and must end in the same state as the
    // plain Enter.
    for (const char* keys : {"{C-Home}{Home}\n", "{C-Home}{Home}\n{Undo}{Redo}"}) {
        Editor editor;
        editor.LoadText(u"a = 5\n + a\n + 1\n");
        ASSERT_TRUE(testing::RunKeys(editor, keys));
        const Tape& tape = editor.tape();
        ASSERT_GE(tape.LineCount(), 6) << keys;
        EXPECT_EQ(tape.Line(1)->kind, LineKind::VariableDefinition) << keys;
        EXPECT_EQ(tape.Line(2)->error, ErrNone) << keys;
        EXPECT_EQ(tape.Line(2)->value.Get().ToAscii(), "5.00") << keys;
        EXPECT_EQ(tape.Line(5)->value.Get().ToAscii(), "6.00") << keys;
        EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << keys;
    }
}

// The name index is built on first need: readers loaded with their definition
// and words loaded before any definition must all follow a change.
TEST(Typing, ReadersFollowDefinitionsOnceTheNameIndexIsBuilt) {
    // `reader` is the index of the line that uses the variable, and `value` is what it must show
    // after the keys.
    struct Case {
        const char16_t* start;
        const char* keys;
        int reader;
        const char* value;
    } const cases[] = {
        // Laid out already, so no layout after the load tells the reader to read again.
        {u"rate = 5\n +          rate \n +          1.00 \n", "{C-Home}{End}0{Down}", 1, "50.00"},
        {u"rate = 5\n +          rate \n +          1.00 \n", "{C-Home}{End}0{Down}{Undo}{Redo}", 1, "50.00"},
        {u"note\n + rate\n + 1\n", "{C-Home}{End}{BS*4}rate = 4{Down}", 1, "4.00"},
        {u"note\n + rate\n + 1\n", "{C-Home}{End}{BS*4}rate = 4{Down}"
                                     "{Up}{End}0{Down}", 1, "40.00"},
    };
    // In the first two cases a 0 typed at the end turns "rate = 5" into 50. In the others "note"
    // is erased and replaced by a definition that "+ rate" had been waiting for since the load;
    // the last one then changes it from 4 to 40.
    for (const Case& c : cases) {
        Editor editor;
        editor.LoadText(c.start);
        ASSERT_TRUE(testing::RunKeys(editor, c.keys));
        const Tape& tape = editor.tape();
        // The error is checked beside the value because a reader can keep its old value while in
        // error.
        EXPECT_EQ(tape.Line(c.reader)->error, ErrNone) << c.keys;
        EXPECT_EQ(tape.Line(c.reader)->value.Get().ToAscii(), c.value) << c.keys;
        EXPECT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << c.keys;
    }
}

}  // namespace
}  // namespace sv
