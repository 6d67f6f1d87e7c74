// Column layout of calculation lines and the sign toggle. Whole line texts are
// compared, so one misplaced blank fails a case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {
namespace {

// Makes UTF-16 text printable in failure messages. Every character outside ASCII becomes '#', so
// two different ones compare equal; expected texts should stay ASCII for the comparison to be
// exact.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

// " " + op + pad blanks + rest: the layout the cases expect.
std::u16string Row(char16_t op, int pad, std::u16string rest) {
    return std::u16string(u" ") + op + std::u16string(static_cast<size_t>(pad), u' ') + rest;
}

// The tokens put end to end give the line's text only if they cover it without gap or overlap,
// which the layout test checks after Reformat.
std::u16string Joined(const TapeLine& line) {
    std::u16string s;
    for (const Token& t : line.tokens) s += line.TextOf(t);
    return s;
}

// Puts the texts on a fresh tape (decimal ',', thousands '.') and retokenizes them.
void Fill(Tape& tape, const std::vector<std::u16string>& texts) {
    // A new tape already has one line, so the first text replaces that line's text and the others
    // are inserted after it. The list must not be empty.
    tape.Line(0)->text = texts.front();
    // Assigning the text does not update the tokens, so the line is read again here. This comes
    // before the inserts because later lines may refer to a variable defined in the first.
    tape.Line(0)->Retokenize(0);
    for (size_t i = 1; i < texts.size(); ++i) tape.InsertLine(static_cast<int>(i), texts[i]);
}

struct LayoutCase {
    const char* id;
    int indentation;
    int decimals;
    std::vector<std::u16string> lines;  // the last one is laid out
    std::u16string expected;
};

// GoogleTest finds this overload through the namespace of the type; without it a failing case
// would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.id; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, LaysOutWholeLine) {
    const LayoutCase& c = GetParam();
    Tape tape(u',', u'.');
    // The settings are in place before any line is read, so the whole tape is built with the
    // case's indentation and decimals.
    tape.indentation = c.indentation;
    tape.decimals = c.decimals;
    Fill(tape, c.lines);
    const int last = tape.LineCount() - 1;
    TapeLine& line = *tape.Line(last);
    // Whether the line follows a separator changes the result: "+ -5" keeps its minus in a block,
    // but loses it as the result line below a separator.
    line.Reformat(tape.FollowsSeparator(last));
    EXPECT_EQ(Narrow(line.text), Narrow(c.expected)) << c.id;
    EXPECT_EQ(Narrow(Joined(line)), Narrow(line.text)) << c.id << ": tokens and text differ";

    // Laying out the laid-out text again changes nothing.
    line.Retokenize(last);
    line.Reformat(tape.FollowsSeparator(last));
    EXPECT_EQ(Narrow(line.text), Narrow(c.expected)) << c.id << " (second pass)";
}

const std::u16string kSeparator = u" --------------- ";

// The blanks shrink as the number grows, so the integer parts end in one column: with two
// decimals, 8 blanks and "100", 10 and "5", 6 and "1.234" all take 11 places. Further decimals
// stick out to the right. A reference takes the spelling of its definition, "rate" becoming
// "Rate". After a percent, * and / show the factor 0,10, while + and - show the amount, 10% of 200
// = 20,00; an old amount is replaced but a note after it stays.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutTest,
    ::testing::Values(
        LayoutCase{"bare_number", 10, 2, {u"100"}, Row(u'+', 8, u"100,00 ")},
        LayoutCase{"minus_with_comment", 10, 2, {u"-5 kg"}, Row(u'-', 10, u"5,00 kg")},
        LayoutCase{"negative_number", 10, 2, {u"+ -5"}, Row(u'+', 9, u"-5,00 ")},
        LayoutCase{"result_line_drops_minus", 10, 2, {u"+ 1", kSeparator, u"+ -5"},
                   Row(u'+', 10, u"5,00 ")},
        LayoutCase{"thousands", 10, 2, {u"+ 1234,5"}, Row(u'+', 6, u"1.234,50 ")},
        LayoutCase{"messy_spacing_kept_comment", 10, 2, {u"   *   7    apples"},
                   Row(u'*', 10, u"7,00    apples")},
        LayoutCase{"more_decimals_than_setting", 10, 2, {u"+ 1,234"}, Row(u'+', 10, u"1,234 ")},
        LayoutCase{"decimals_0_integer", 10, 0, {u"+ 100"}, Row(u'+', 9, u"100 ")},
        LayoutCase{"decimals_0_fraction", 10, 0, {u"+ 1,5"}, Row(u'+', 11, u"1,5 ")},
        LayoutCase{"indentation_0", 0, 2, {u"+ 12345"}, Row(u'+', 0, u"12.345,00 ")},
        LayoutCase{"padding_capped_at_20", 19, 8, {u"x = 1", u"+ x"}, Row(u'+', 20, u"x ")},
        LayoutCase{"variable_reference", 10, 2, {u"Rate = 2", u"- rate"}, Row(u'-', 10, u"Rate ")},
        LayoutCase{"percent_times", 10, 2, {u"+ 200", u"* 10%"}, Row(u'*', 9, u"10,00% | *0,10")},
        LayoutCase{"percent_old_amount_replaced", 10, 2, {u"+ 200", u"/ 10% | /7,77 note"},
                   Row(u'/', 9, u"10,00% | /0,10 note")},
        LayoutCase{"percent_plus_amount", 10, 2, {u"+ 200", u"+ 10%"},
                   Row(u'+', 9, u"10,00% | 20,00")},
        LayoutCase{"percent_minus_old_amount_replaced", 10, 2, {u"+ 200", u"- 10% | 3,00"},
                   Row(u'-', 9, u"10,00% | -20,00")},
        LayoutCase{"result_variable_line", 10, 2, {u"+ 141,06", kSeparator, u"+ 141,06 = Balance"},
                   Row(u'+', 8, u"141,06 = Balance")},
        // More digits than 34 at these decimals: the number has no text but "?",
        // so the line keeps the digits typed rather than losing them.
        LayoutCase{"number_too_long_for_the_decimals_kept", 10, 2, {u"+123456789012345678901234567890123"},
                   Row(u'+', 0, u"123456789012345678901234567890123 ")},
        LayoutCase{"number_too_long_for_8_decimals_kept", 10, 8, {u"+ 123456789012345678901234567,5 x"},
                   Row(u'+', 0, u"123456789012345678901234567,5 x")}),
    [](const auto& info) { return std::string(info.param.id); });

// expectedResult is 1 when a minus was put in, -1 when one was taken out and 0 when the line was
// left alone.
struct ToggleCase {
    const char* id;
    std::u16string text;
    int expectedResult;
    std::u16string expectedText;
    const char* expectedValue;  // the line's value afterwards, nullptr to skip
};
// A changed line is recomputed, which lays it out again.

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.id; }

class ToggleSignTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleSignTest, TogglesOnlyAPlainNumber) {
    const ToggleCase& c = GetParam();
    Tape tape(u',', u'.');
    Fill(tape, {u"a = 3", c.text});
    TapeLine& line = *tape.Line(1);
    EXPECT_EQ(line.ToggleSign(), c.expectedResult) << c.id;
    EXPECT_EQ(Narrow(line.text), Narrow(c.expectedText)) << c.id;
    // The unchanged cases pass nullptr, as they need not be calculation lines with a value to
    // compare.
    if (c.expectedValue) {
        EXPECT_EQ(line.kind, LineKind::Calculation) << c.id;
        // ToAscii writes a '.' whatever decimal sign the tape uses, hence "-5.00" beside the text
        // "-5,00".
        EXPECT_EQ(line.value.Get().ToAscii(), c.expectedValue) << c.id;
    }
}

// "+ 5 kg" gets its minus on the number, so the value becomes -5.00. " 5" has no operator yet and
// gets '-' as one, so its number stays 5.00. Lines that return 0 also keep their spacing, which
// shows that they were not laid out again.
INSTANTIATE_TEST_SUITE_P(
    Table, ToggleSignTest,
    ::testing::Values(ToggleCase{"zero_unchanged", u"+ 0", 0, u"+ 0", nullptr},
                      ToggleCase{"positive_gets_minus", u"+ 5 kg", 1, Row(u'+', 9, u"-5,00 kg"), "-5.00"},
                      ToggleCase{"negative_loses_minus", u"+ -5", -1, Row(u'+', 10, u"5,00 "), "5.00"},
                      ToggleCase{"blank_then_number_gets_operator", u" 5", 1, Row(u'-', 10, u"5,00 "), "5.00"},
                      ToggleCase{"no_blank_no_operator_unchanged", u"5", 0, u"5", nullptr},
                      ToggleCase{"reference_unchanged", u"+ a", 0, u"+ a", nullptr},
                      ToggleCase{"operator_only_unchanged", u"* ", 0, u"* ", nullptr}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace sv
