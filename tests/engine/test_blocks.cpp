// Blocks, result lines, percent lines and selection totals on small tapes, plus
// a randomized comparison of block totals with an independent decimal model.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {
namespace {

// 15 dashes between two blanks, the width that goes with the 2 decimals and indentation 10 of
// these tapes.
constexpr const char16_t* kSep = u" --------------- ";

// A tape built line by line (',' decimal, '.' thousands, decimals 2,
// indentation 10, no rounding).
std::unique_ptr<Tape> MakeTape(const std::vector<std::u16string>& texts) {
    // Numbers in the texts therefore need a decimal comma, while the expected values in the tables
    // are written with a point.
    auto tape = std::make_unique<Tape>(u',', u'.');
    tape->roundResults = false;
    // Inserting at index i puts each text above the tape's own empty line, which is pushed down
    // step by step and ends up last.
    for (size_t i = 0; i < texts.size(); ++i) tape->InsertLine(static_cast<int>(i), texts[i]);
    tape->RemoveLine(tape->LineCount() - 1);  // the tape's own initial empty line
    return tape;
}

// What one line must look like after the computation. A case may list a line twice to look for two
// separate parts of its text, such as the operator and the number.
struct LineExpect {
    int line;
    // Written with a decimal point and compared by number, so "1000" matches 1000,00.
    const char* value;        // numeric value of the line; nullptr: not checked
    // Checked for each entry, so a 0 demands that the line has no error.
    int error;
    const char16_t* text;     // expected part of the line's text; nullptr: not checked
};

// EnterAtLast: the computation that Enter runs on the tape's last calculation line.
enum class Action { RecomputeAll, EnterAtLast };

struct BlockCase {
    const char* id;
    std::vector<std::u16string> lines;
    Action action;
    std::vector<LineExpect> expect;
    // -1 leaves the count unchecked; the Enter cases set it because they add lines.
    int lineCount = -1;
};

class BlockTest : public ::testing::TestWithParam<BlockCase> {};

// Builds the tape, runs one of the two computations and then looks just at the lines the case
// lists.
TEST_P(BlockTest, ComputesTheCase) {
    const BlockCase& c = GetParam();
    auto tape = MakeTape(c.lines);
    if (c.action == Action::RecomputeAll) {
        tape->RecomputeAll();
    } else {
        int last = tape->LineCount() - 1;
        while (last > 0 && tape->Line(last)->kind != LineKind::Calculation) --last;
        // Closing is requested explicitly; it is what adds the separator and the result line, so
        // two lines become four.
        tape->Recompute(last, BlockEdit{.close = true});
    }
    if (c.lineCount >= 0) {
        EXPECT_EQ(tape->LineCount(), c.lineCount) << c.id;
    }
    for (const LineExpect& e : c.expect) {
        const TapeLine* line = tape->Line(e.line);
        // Ends the test on a missing line, since the checks below dereference it.
        ASSERT_NE(line, nullptr) << c.id << " line " << e.line;
        EXPECT_EQ(line->error, e.error) << c.id << " line " << e.line;
        if (e.value) {
            EXPECT_TRUE(line->value.Get().NumericEquals(DecimalValue::FromAscii(e.value)))
                << c.id << " line " << e.line << " value " << line->value.Get().ToAscii();
        }
        if (e.text) {
            EXPECT_NE(line->text.find(e.text), std::u16string::npos)
                << c.id << " line " << e.line << " text "
                << std::string(line->text.begin(), line->text.end());
        }
    }
}

// The "+ 0" under a separator is a placeholder that the total replaces. That total also opens the
// next block: 100 * 10 = 1000, then 1000 - 50 = 950. A percentage is taken of the value so far, so
// 200 + 10% adds 20, and 200 * 10% gives 20. When a line fails, it carries the specific error, and
// the result becomes 0 with ErrInvalidCalculation, which passes on to the results further down the
// chain.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockTest,
    ::testing::Values(
        BlockCase{"chain_of_two_blocks",
                  {u"+ 100", u"* 10", kSep, u"+ 0", u"- 50", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "1000", 0, u"+"}, {3, nullptr, 0, u"1.000,00"}, {6, "950", 0, u"950,00"}}},
        BlockCase{"first_line_minus_starts_negative",
                  {u"- 100", u"+ 30", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "-70", 0, u"-"}, {3, nullptr, 0, u" 70,00"}}},
        BlockCase{"result_line_keeps_its_signed_value",
                  {u"+ 10", u"- 30", kSep, u"+ 0", u"+ 5", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "-20", 0, nullptr}, {6, "-15", 0, nullptr}}},
        BlockCase{"precedence_inside_a_block",
                  {u"+ 1", u"+ 2", u"* 3", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{4, "7", 0, nullptr}}},
        BlockCase{"first_operator_times",
                  {u"* 5", u"+ 3", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{0, nullptr, ErrFirstOperator, nullptr}, {3, "0", ErrInvalidCalculation, nullptr}}},
        BlockCase{"percent_add",
                  {u"+ 200", u"+ 10%", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{1, "20", 0, nullptr}, {3, "220", 0, nullptr}}},
        BlockCase{"percent_subtract",
                  {u"+ 200", u"- 10%", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{1, "-20", 0, nullptr}, {3, "180", 0, nullptr}}},
        BlockCase{"percent_multiply",
                  {u"+ 200", u"* 10%", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "20", 0, nullptr}}},
        BlockCase{"percent_first_line",
                  {u"+ 10%", u"+ 5", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{0, nullptr, ErrPercentWithoutValue, nullptr},
                   {3, "0", ErrInvalidCalculation, nullptr}}},
        BlockCase{"percent_before_tighter_operator",
                  {u"+ 100", u"+ 10%", u"* 2", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{1, nullptr, ErrPercentPrecedence, nullptr},
                   {4, "0", ErrInvalidCalculation, nullptr}}},
        BlockCase{"negative_total_sign_in_operator",
                  {u"+ 5", u"- 10", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "-5", 0, u"-"}, {3, nullptr, 0, u" 5,00"}}},
        BlockCase{"negative_zero_total_shows_plus",
                  {u"- 0", u"* 5", kSep, u"- 7"},
                  Action::RecomputeAll,
                  {{3, "0", 0, u"+"}, {3, nullptr, 0, u"0,00"}}},
        BlockCase{"division_by_zero",
                  {u"+ 5", u"/ 0", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{1, nullptr, ErrDivisionByZero, nullptr}, {3, "0", ErrInvalidCalculation, nullptr}}},
        BlockCase{"failure_travels_down_the_chain",
                  {u"+ 1", u"/ 0", kSep, u"+ 0", u"+ 4", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "0", ErrInvalidCalculation, nullptr}, {6, "0", ErrInvalidCalculation, nullptr}}},
        BlockCase{"enter_inserts_separator_and_result",
                  {u"+ 1", u"+ 2"},
                  Action::EnterAtLast,
                  {{2, nullptr, 0, u" --------------- "}, {3, "3", 0, u"3,00"}},
                  4},
        BlockCase{"enter_keeps_text_below",
                  {u"+ 1", u"+ 2", u"notes"},
                  Action::EnterAtLast,
                  {{2, nullptr, 0, u"---"}, {3, "3", 0, nullptr}, {4, nullptr, 0, u"notes"}},
                  5},
        BlockCase{"result_variable_opens_next_block",
                  {u"+ 1", u"+ 2", kSep, u"+ 0 = Total", u"+ 4", kSep, u"+ 0"},
                  Action::RecomputeAll,
                  {{3, "3", 0, u"Total"}, {6, "7", 0, nullptr}}}),
    [](const auto& info) { return std::string(info.param.id); });

// One calculation line without a separator makes no block: the call returns false, adds no lines
// and leaves the text below as it was.
TEST(RecomputeBlockAt, LoneCalculationLineIsNeverTotalled) {
    auto tape = MakeTape({u"text", u"+ 5", u"more text"});
    EXPECT_FALSE(tape->RecomputeBlockAt(1));
    EXPECT_EQ(tape->LineCount(), 3);
    EXPECT_EQ(tape->Line(2)->text, u"more text");
}

TEST(RecomputeBlockAt, EditedLineRecomputesItsBlockAndTheChain) {
    auto tape = MakeTape({u"+ 1", u"+ 2", kSep, u"+ 0", u"+ 4", kSep, u"+ 0"});
    tape->RecomputeAll();
    TapeLine* line = tape->Line(1);
    line->text = u"+ 20";
    // Assigning the text does not read it; Retokenize does, and it is given the line's own index.
    line->Retokenize(1);
    EXPECT_TRUE(tape->RecomputeBlockAt(1));
    EXPECT_TRUE(tape->Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(21)));
    EXPECT_TRUE(tape->Line(6)->value.Get().NumericEquals(DecimalValue::FromInt(25)));
}

TEST(RecomputeBlockAt, FixedPercentLineLosesItsStaleError) {
    auto tape = MakeTape({u"+ 100", u"+ 10%", u"* 2", kSep, u"+ 0"});
    tape->RecomputeAll();
    // Makes sure the error was there, or its absence at the end would prove nothing.
    ASSERT_EQ(tape->Line(1)->error, ErrPercentPrecedence);
    TapeLine* below = tape->Line(2);
    below->text = u"+ 2";
    below->Retokenize(2);
    tape->RecomputeBlockAt(2);
    EXPECT_EQ(tape->Line(1)->error, ErrNone);
    EXPECT_EQ(tape->Line(4)->error, ErrNone);
    EXPECT_TRUE(tape->Line(4)->value.Get().NumericEquals(DecimalValue::FromInt(112)));
}

// The first total is 5 - 10 = -5, shown as the operator "-" and the number 5,00. If reading the
// line again lost the sign, the next block would give 5 + 1 = 6 instead of -5 + 1 = -4.
TEST(RecomputeBlockAt, NegativeResultReadAgainKeepsItsSign) {
    auto tape = MakeTape({u"+ 5", u"- 10", kSep, u"+ 0", u"+ 1", kSep, u"+ 0"});
    tape->RecomputeAll();
    ASSERT_TRUE(tape->Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(-5)));
    // A variable change retokenises lines below it; the result line's text
    // shows the sign only in its operator.
    tape->Line(3)->Retokenize(3);
    tape->RecomputeBlockAt(4);
    EXPECT_TRUE(tape->Line(6)->value.Get().NumericEquals(DecimalValue::FromInt(-4)))
        << tape->Line(6)->value.Get().ToAscii();
}

TEST(RecomputeAfterChange, TextBelowSeparatorIsNotOverwritten) {
    auto tape = MakeTape({u"+ 1", u"+ 2", kSep, u"my notes"});
    tape->RecomputeAll();
    TapeLine* line = tape->Line(1);
    line->text = u"plain words";
    line->Retokenize(1);
    EXPECT_EQ(tape->Line(3)->text, u"my notes");
    EXPECT_EQ(tape->Line(3)->kind, LineKind::Text);
}

// A total whose block is gone becomes 0 in the column every total stands in,
// not in the room its old number took.
TEST(RecomputeAfterChange, TotalWithoutItsBlockStandsInTheColumn) {
    // No recompute is called after the edit, so the new total has to come from Retokenize alone.
    // Both expected texts are 17 characters long: 151,00 has 8 blanks before it and 0,00 has 10,
    // so the last digits stand in the same column.
    auto tape = MakeTape({u"+ 1", u"+ 150", kSep, u"+ 0"});
    tape->RecomputeAll();
    ASSERT_EQ(tape->Line(3)->text, u" +        151,00 ");
    TapeLine* line = tape->Line(1);
    // A bare operator has no number, which leaves just "+ 1" above the separator.
    line->text = u"+";
    line->Retokenize(1);
    EXPECT_EQ(tape->Line(3)->text, u" +          0,00 ");
}

// Both expected widths equal indentation + decimals + 3 dashes: 10 + 2 + 3 = 15 and 3 + 4 + 3 =
// 10. The settings are changed between the two calls, so the second separator must use the new
// ones.
TEST(InsertSeparator, WidthFollowsDecimalsAndIndentation) {
    auto tape = MakeTape({u"+ 1"});
    tape->InsertSeparator(1);
    EXPECT_EQ(tape->Line(1)->text, u" --------------- ");
    tape->decimals = 4;
    tape->indentation = 3;
    tape->InsertSeparator(99);  // clamped to the end
    EXPECT_EQ(tape->Line(2)->text, u" ---------- ");
    EXPECT_EQ(tape->Line(2)->kind, LineKind::Separator);
}

// Two blanks in a row serve as the sign of layout: a typed "+1" has none, while a laid-out line
// pads its number to the column. This works for the short numbers used here; a number that nearly
// fills the column would leave no such gap.
bool LaidOut(const TapeLine& line) { return line.text.find(u"  ") != std::u16string::npos; }
// Cuts each character down to one byte, which is enough for the ASCII texts printed in failure
// messages.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A percent line shows the amount its block gave it; laid out again on its own
// (which computes its block once more) it shows the same.
TEST(PercentLayout, AmountsComeFromTheComputedBlock) {
    // Each percentage is taken of the running value, not of the first line: 10% of 200 is 20, 10%
    // of 220 is 22, and 5% of 242 is 12.10, shown with its minus. That leaves 229.90.
    auto tape = MakeTape({u"+ 200", u"+ 10%", u"+ 10%", u"- 5%", kSep, u"+ 0"});
    tape->RecomputeAll();
    const std::vector<std::u16string> amounts = {u"| 20,00", u"| 22,00", u"| -12,10"};
    for (int i = 1; i <= 3; ++i) {
        TapeLine& line = *tape->Line(i);
        // A copy, because Reformat rewrites the line's text and the two are compared afterwards.
        const std::u16string laidOut = line.text;
        EXPECT_NE(laidOut.find(amounts[static_cast<size_t>(i - 1)]), std::u16string::npos)
            << i << " " << Narrow(laidOut);
        line.Reformat(false);
        EXPECT_EQ(line.text, laidOut) << i;
    }
    EXPECT_TRUE(tape->Line(5)->value.Get().NumericEquals(DecimalValue::FromAscii("229.9")))
        << tape->Line(5)->value.Get().ToAscii();
}

// What an edit asks of the block it computes: Enter closes it, and the caret's
// line (here the last) keeps the text as typed.
struct EditCase {
    const char* id;
    std::vector<std::u16string> lines;
    // The line the caret stands on, which is also the line whose layout is checked.
    int caret;
    // Left as {}, it neither closes the block nor protects the caret's line.
    BlockEdit edit;
    // The count afterwards; more than 2 means that the tape has a separator and a total.
    int lineCount;
    bool caretLineLaidOut;
};


class BlockEditTest : public ::testing::TestWithParam<EditCase> {};

// Computes the block from its first line while the caret is on another one, then checks which
// lines were laid out.
TEST_P(BlockEditTest, FollowsTheEdit) {
    const EditCase& c = GetParam();
    auto tape = MakeTape(c.lines);
    // Has to come before Recompute, because caretAsTyped applies to whichever line holds the caret
    // at that moment.
    tape->SetCaret(c.caret, 0);
    tape->Recompute(0, c.edit);
    ASSERT_EQ(tape->LineCount(), c.lineCount) << c.id;
    EXPECT_EQ(LaidOut(*tape->Line(c.caret)), c.caretLineLaidOut)
        << c.id << " " << Narrow(tape->Line(c.caret)->text);
    EXPECT_TRUE(LaidOut(*tape->Line(0))) << c.id << ": other lines are laid out";
    if (c.lineCount > 2) {
        EXPECT_EQ(tape->Line(2)->kind, LineKind::Separator) << c.id;
        EXPECT_TRUE(tape->Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(3))) << c.id;
    }
}

// In "result_line_as_typed" the caret is on the total itself: its text stays "+0", but its value
// must still become 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockEditTest,
    ::testing::Values(
        EditCase{"computed", {u"+1", u"+2"}, 1, {}, 2, true},
        EditCase{"caret_line_as_typed", {u"+1", u"+2"}, 1, {.caretAsTyped = true}, 2, false},
        EditCase{"enter_closes", {u"+1", u"+2"}, 1, {.close = true}, 4, true},
        EditCase{"enter_closes_caret_line_as_typed", {u"+1", u"+2"}, 1,
                 {.close = true, .caretAsTyped = true}, 4, false},
        EditCase{"result_line_as_typed", {u"+1", u"+2", kSep, u"+0"}, 3, {.caretAsTyped = true}, 4,
                 false},
        EditCase{"result_line_computed", {u"+1", u"+2", kSep, u"+0"}, 3, {}, 4, true}),
    [](const auto& info) { return std::string(info.param.id); });

// 'x' is turned down by the return value, and the following calls show that the line still accepts
// a real operator. A line of plain words takes an operator too and keeps its words.
TEST(SetOperator, RejectsNonOperatorsAndKeepsText) {
    auto tape = MakeTape({u"+ 5", u"some words"});
    EXPECT_FALSE(tape->Line(0)->SetOperator(u'x'));
    EXPECT_TRUE(tape->Line(0)->SetOperator(u'*'));
    EXPECT_NE(tape->Line(0)->text.find(u"* 5"), std::u16string::npos);
    EXPECT_TRUE(tape->Line(1)->SetOperator(u'+'));
    EXPECT_NE(tape->Line(1)->text.find(u"some words"), std::u16string::npos);
}

struct SelectionCase {
    const char* id;
    std::vector<std::u16string> lines;
    Selection selection;  // endColumn -1: the end of the end line
    // The formatted total, or an empty string when the selection has none.
    const char16_t* total;
};

class SelectionTotalTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTotalTest, TotalsTheSelectedLines) {
    // A copy, because an end column of -1 is replaced below and the parameter itself is const.
    SelectionCase c = GetParam();
    auto tape = MakeTape(c.lines);
    tape->RecomputeAll();
    // Worked out after RecomputeAll, since laying out the lines changes their length.
    if (c.selection.endColumn < 0)
        c.selection.endColumn = static_cast<int>(tape->Line(c.selection.endLine)->text.size());
    EXPECT_EQ(tape->ComputeSelectionTotal(c.selection), std::u16string(c.total)) << c.id;
}

// A selection is computed like a block of its own. It has no total if it starts with "*" or a
// percentage, or if it contains a result line. A line where the selection ends at column 0 is not
// counted: with "+ 5" as that line, 100 - 30 stays 70,00.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTotalTest,
    ::testing::Values(
        SelectionCase{"two_lines", {u"+ 100", u"- 30"}, {0, 0, 1, -1}, u"70,00"},
        SelectionCase{"starts_with_minus", {u"- 100", u"+ 30"}, {0, 0, 1, -1}, u"-70,00"},
        SelectionCase{"end_column_zero_excludes_line", {u"+ 100", u"- 30", u"+ 5"}, {0, 0, 2, 0},
                      u"70,00"},
        SelectionCase{"result_line_inside", {u"+ 1", u"+ 2", kSep, u"+ 0", u"+ 4"}, {0, 0, 4, -1},
                      u""},
        SelectionCase{"times_first", {u"* 2", u"+ 3"}, {0, 0, 1, -1}, u""},
        SelectionCase{"percent_amount", {u"+ 200", u"+ 10%"}, {0, 0, 1, -1}, u"220,00"},
        SelectionCase{"percent_times", {u"+ 200", u"* 10%"}, {0, 0, 1, -1}, u"20,00"},
        SelectionCase{"percent_first", {u"+ 10%", u"+ 5"}, {0, 0, 1, -1}, u""},
        SelectionCase{"text_lines_skipped", {u"+ 1", u"words", u"+ 2"}, {0, 0, 2, -1}, u"3,00"}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(SelectionTotal, MoreThanHundredLinesHaveNoTotal) {
    std::vector<std::u16string> texts(101, u"+ 1");
    auto tape = MakeTape(texts);
    EXPECT_EQ(tape->ComputeSelectionTotal({0, 0, 100, 3}), u"");
    EXPECT_EQ(tape->ComputeSelectionTotal({0, 0, 99, 3}), u"100,00");
    EXPECT_EQ(tape->ComputeSelectionTotal({0, 0, 100, 0}), u"100,00");
}

TEST(SelectionTotal, LeavesLineErrorsAlone) {
    auto tape = MakeTape({u"+ 1", u"/ 0"});
    EXPECT_EQ(tape->ComputeSelectionTotal({0, 0, 1, 3}), u"");
    EXPECT_EQ(tape->Line(1)->error, ErrNone);
}

// ---- randomized: block totals against decNumber used directly ----

class Reference {
public:
    // Sets the same precision and exponent range as the decimal128 format, with halves rounded
    // away from zero.
    Reference() {
        // Must come first, because it fills in the whole context and would overwrite the fields
        // set below.
        decContextDefault(&ctx_, DEC_INIT_BASE);
        ctx_.digits = 34;
        ctx_.emax = 6144;
        ctx_.emin = -6143;
        ctx_.round = DEC_ROUND_HALF_UP;
        // The base defaults enable traps, and a failed operation would then raise a signal. With
        // traps off it gives a NaN or an infinity instead.
        ctx_.traps = 0;
        ctx_.clamp = 1;
    }
    decNumber Parse(const std::string& s) {
        decNumber n;
        decNumberFromString(&n, s.c_str(), &ctx_);
        return n;
    }
    // A line's own value: at least two decimals; NaN when that needs more than
    // 34 digits (the line then shows "?").
    decNumber LineValue(const std::string& s) {
        decNumber n = Parse(s);
        // "5" has exponent 0 and becomes 5.00, while "1.234" has exponent -3 and keeps its three
        // decimals. An integer of 33 digits would need 35 with two decimals and so becomes NaN.
        return n.exponent > -2 ? ToResult(n) : n;
    }
    // nullopt: the evaluation fails (NaN operand, division by zero).
    std::optional<decNumber> Apply(const decNumber& l, char op, const decNumber& r) {
        // A line showing "?" is NaN, so a calculation that uses it fails instead of passing the
        // NaN on.
        if (decNumberIsNaN(&l) || decNumberIsNaN(&r)) return std::nullopt;
        decNumber out;
        switch (op) {
            case '+': decNumberAdd(&out, &l, &r, &ctx_); break;
            case '-': decNumberSubtract(&out, &l, &r, &ctx_); break;
            case '*': decNumberMultiply(&out, &l, &r, &ctx_); break;
            default:
                // Checked before dividing, because with traps off the division would not stop the
                // calculation.
                if (decNumberIsZero(&r)) return std::nullopt;
                decNumberDivide(&out, &l, &r, &ctx_);
        }
        return out;
    }
    // Sum of products, left to right: the order a precedence parse reduces in.
    std::optional<decNumber> Block(const decNumber& first,
                                   const std::vector<std::pair<char, decNumber>>& rest) {
        // `acc` holds the finished terms, `term` the product being built, and `pending` the
        // operator between them. For 1 + 2 * 3, the "+" moves 1 into acc and starts a term with 2,
        // the "*" makes that term 6, and the last step adds 1 + 6 = 7.
        std::optional<decNumber> acc;
        // This starting value is not used: acc stays empty until the first "+" or "-", and that
        // same step sets the operator.
        char pending = '+';
        std::optional<decNumber> term = first;
        for (const auto& [op, v] : rest) {
            if (op == '*' || op == '/') {
                term = Apply(*term, op, v);
            } else {
                if (acc) acc = Apply(*acc, pending, *term);
                else acc = term;
                if (!acc) return std::nullopt;
                pending = op;
                term = v;
            }
            // Leaves at the first failure, so the next round can dereference `term` without
            // looking.
            if (!term) return std::nullopt;
        }
        // The last term is still open when the lines end and has to be added here. Without acc the
        // block was a single product, which is the result itself.
        if (acc) return Apply(*acc, pending, *term);
        return term;
    }
    // Two decimals exactly, half up; NaN when that needs more than 34 digits.
    decNumber ToResult(const decNumber& v) {
        decNumber out, e;
        decNumberFromInt32(&e, -2);
        // A copy with a cleared status, so an invalid operation seen below comes from this rescale
        // and not from an earlier calculation.
        decContext c = ctx_;
        c.status = 0;
        // Gives exponent -2 with halves rounded up, so 1.005 becomes 1.01. If the digits do not
        // fit into 34, it reports an invalid operation, which the next line turns into NaN.
        decNumberRescale(&out, &v, &e, &c);
        if (decNumberIsInfinite(&v) || (c.status & DEC_Invalid_operation)) decNumberFromString(&out, "NaN", &c);
        return out;
    }

private:
    // Its status bits pile up over the calls, but nothing reads them; ToResult uses its own copy.
    decContext ctx_;
};

// tame: no zeros and no huge numbers, so a long chain does not fail early.
std::string RandomNumber(std::mt19937& rng, bool tame) {
    std::uniform_int_distribution<int> shape(0, 99), digit(0, 9), len(1, 8), bigLen(20, 34);
    // One draw from 0 to 99 picks the kind of number: below 4 a zero, 4 to 9 an integer or
    // fraction of 20 to 34 digits, the rest 1 to 8 digits.
    int s = shape(rng);
    // Moves the draws 0 to 9 to 10 to 19, which rules out both the zeros and the long numbers.
    if (tame && s < 10) s += 10;
    if (s < 4) return "0";
    int n = s < 10 ? bigLen(rng) : len(rng);
    // The first digit lies between 1 and 9, so no number starts with a zero.
    std::string out(1, static_cast<char>('1' + digit(rng) % 9));
    for (int i = 1; i < n; ++i) out += static_cast<char>('0' + digit(rng));
    // The point goes in at an index from 1 to n - 1, so there is a digit on either side: with s =
    // 30 and n = 8 it is 1 + 30 % 7 = 3. One digit alone is left as it is, as the remainder would
    // then be taken by 0.
    if (s % 3 == 0 && n > 1) out.insert(static_cast<size_t>(1 + s % (n - 1)), ".");
    return out;
}

std::u16string TapeNumber(const std::string& v) {  // the tape's decimal separator is ','
    std::u16string out(v.begin(), v.end());
    for (char16_t& c : out)
        if (c == u'.') c = u',';
    return out;
}

TEST(BlockTotals, AgreeWithDirectDecimalArithmeticOnRandomChains) {
    // The fixed seed repeats the same numbers on each run with the same standard library; the
    // distributions may give others with a different one.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> blockLen(1, 6), blocks(1, 40), opPick(0, 3), coin(0, 9);
    const char ops[] = {'+', '-', '*', '/'};
    Reference ref;
    int outcomes[3] = {0, 0, 0};  // value, "?", failed
    for (int round = 0; round < 60; ++round) {
        // Round 0 is a single chain of 2000 blocks with small numbers and just "+" and "-", which
        // tests length. The other rounds have up to 40 blocks and use all four operators.
        const bool longChain = round == 0;  // additive, so it stays finite
        std::vector<std::u16string> texts;
        std::vector<int> resultLines;
        std::vector<std::optional<decNumber>> expected;  // nullopt: failed (error 3)
        std::optional<decNumber> previous;
        // Once set it stays set for the round, because each block starts from the result before
        // it.
        bool chainFailed = false;
        const int nBlocks = longChain ? 2000 : blocks(rng);
        for (int b = 0; b < nBlocks; ++b) {
            std::vector<std::pair<char, decNumber>> rest;
            decNumber first;
            int n = blockLen(rng);
            if (b == 0) {
                std::string v = RandomNumber(rng, longChain);
                bool minus = coin(rng) < 3;
                texts.push_back(std::u16string(minus ? u" - " : u" + ") + TapeNumber(v));
                first = ref.LineValue(v);
                if (minus) first = *ref.Apply(first, '*', ref.Parse("-1"));
                ++n;
            } else {
                // Later blocks have no first line of their own; they open with the total above. It
                // is filled in after each block, also after a failed one, so it is never empty
                // here.
                first = *previous;
            }
            for (int k = 0; k < n; ++k) {
                char op = ops[opPick(rng) % (longChain ? 2 : 4)];
                std::string v = RandomNumber(rng, longChain);
                texts.push_back(std::u16string(1, u' ') + static_cast<char16_t>(op) + u" " +
                                TapeNumber(v));
                // The reference uses the line's value with its two decimals, not the bare number,
                // so a number too long for that is NaN here as well.
                rest.emplace_back(op, ref.LineValue(v));
            }
            texts.push_back(kSep);
            // A placeholder for the total; its index is remembered so that it can be compared
            // after the computation.
            texts.push_back(u" + 0");
            resultLines.push_back(static_cast<int>(texts.size()) - 1);
            std::optional<decNumber> total;
            if (!chainFailed) total = ref.Block(first, rest);
            if (!total) chainFailed = true;
            if (chainFailed) total.reset();
            else total = ref.ToResult(*total);
            expected.push_back(total);
            previous = total ? *total : ref.Parse("0");
        }
        auto tape = MakeTape(texts);
        // MakeTape turns rounding off, so it is switched on again before computing to match
        // ToResult, which rounds each total.
        tape->roundResults = true;
        tape->RecomputeAll();
        for (size_t b = 0; b < resultLines.size(); ++b) {
            const TapeLine& line = *tape->Line(resultLines[b]);
            const std::string where = "round " + std::to_string(round) + " block " + std::to_string(b);
            // Index 2 counts failed blocks, 1 totals shown as "?", and 0 ordinary values.
            ++outcomes[!expected[b] ? 2 : decNumberIsNaN(&*expected[b]) ? 1 : 0];
            if (!expected[b]) {
                EXPECT_EQ(line.error, ErrInvalidCalculation) << where;
                EXPECT_TRUE(line.value.Get().IsZero()) << where;
                continue;
            }
            EXPECT_EQ(line.error, ErrNone) << where;
            const DecimalValue want = DecimalValue::FromNumber(*expected[b]);
            // A total with too many digits is not an error: the line has no error code, its value
            // is NaN and its text shows "?".
            if (want.IsNaN()) {
                EXPECT_TRUE(line.value.Get().IsNaN()) << where << " got " << line.value.Get().ToAscii();
                EXPECT_NE(line.text.find(u'?'), std::u16string::npos) << where;
            } else if (want.IsZero()) {
                // Zeros are compared by number alone, since the reference can end with a negative
                // zero, for example from -0 * 5, while the tape shows such a total with a plus.
                EXPECT_TRUE(line.value.Get().NumericEquals(want)) << where << " got " << line.value.Get().ToAscii();
            } else {
                EXPECT_TRUE(line.value.Get().Identical(want))
                    << where << " got " << line.value.Get().ToAscii() << " want " << want.ToAscii();
            }
            if (::testing::Test::HasFailure()) return;  // one report per fault is enough
        }
    }
    // The generator must reach every kind of outcome, or the test proves little.
    EXPECT_GT(outcomes[0], 2000);
    // The long chain has just 2000 blocks, so the bound above also needs computed totals from the
    // short rounds. The "?" and failed results come from those rounds, as zeros, long numbers, "*"
    // and "/" do not occur in the long one.
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

}  // namespace
}  // namespace sv
