// What the layers ask about a line: one table over a small tape with a variable,
// a block, its separator and its result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/line_rules.h"

namespace sv {
namespace {

// decimals 2, indentation 10: the separator has 15 dashes; the last line becomes
// the block's result " +        120.00 ".
std::unique_ptr<Tape> MakeTape() {
    auto tape = std::make_unique<Tape>(u'.', u',');
    const std::vector<std::u16string> texts = {u"Rate = 5", u"+100", u"+20 x", u"0"};
    tape->Line(0)->text = texts.front();
    tape->Line(0)->Retokenize(0);
    for (size_t i = 1; i < texts.size(); ++i) tape->InsertLine(static_cast<int>(i), texts[i]);
    tape->InsertSeparator(3);
    tape->RecomputeAll();
    return tape;
}

struct RuleCase {
    const char* id;
    int line;
    int column;
    int tokenStart;  // start of the token covering the column, -1 none
    bool result;     // the line is a result line
    bool inHead;     // the column is in the protected head
    bool onName;     // the column touches a variable's name
};

class LineRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LineRules, AnswerForTheColumn) {
    const RuleCase& c = GetParam();
    const auto tape = MakeTape();
    const TapeLine& line = *tape->Line(c.line);
    int start = -2;
    const int token = TokenAt(line, c.column, &start);
    EXPECT_EQ(token < 0 ? -1 : start, c.tokenStart);
    if (token >= 0) {
        EXPECT_EQ(TokenStart(line, token), start);
    }
    EXPECT_EQ(IsResultLine(*tape, c.line), c.result);
    EXPECT_EQ(InProtectedHead(*tape, c.line, c.column), c.inHead);
    EXPECT_EQ(OnVariableName(*tape, c.line, c.column), c.onName);
}

// Rows: variable name start, inside, just after it, on "=", past the text;
// a plain calculation line; the separator; the result line's head and beyond.
INSTANTIATE_TEST_SUITE_P(
    Tape, LineRules,
    ::testing::ValuesIn(std::vector<RuleCase>{
        {"name_first_column", 0, 0, 0, false, false, true},
        {"name_inside", 0, 2, 0, false, false, true},
        {"right_after_name", 0, 4, 4, false, false, true},
        {"on_equals", 0, 5, 5, false, false, false},
        {"past_text", 0, 40, -1, false, false, false},
        {"calculation_line", 1, 0, 0, false, false, false},
        {"separator_start", 3, 0, 0, false, true, false},
        {"separator_last_dash", 3, 15, 0, false, true, false},
        {"separator_end", 3, 17, -1, false, false, false},
        {"result_leading_blank", 4, 0, 0, true, true, false},
        {"result_operator", 4, 1, 1, true, true, false},
        {"result_last_digit", 4, 15, 10, true, true, false},
        {"result_after_number", 4, 16, 16, true, true, false},
        {"result_line_end", 4, 17, -1, true, false, false},
        {"calculation_has_no_head", 2, 1, 1, false, false, false},
    }),
    [](const auto& info) { return std::string(info.param.id); });

TEST(LineRules, SeparatorWidthAndCharacters) {
    Tape tape;
    tape.indentation = 10;
    tape.decimals = 2;
    EXPECT_EQ(SeparatorWidth(tape), 15);
    EXPECT_EQ(tape.SeparatorText().size(), 17u);
    tape.decimals = 0;
    tape.indentation = 8;
    EXPECT_EQ(SeparatorWidth(tape), 11);
    for (char16_t c : std::u16string(u"+-*/^")) EXPECT_TRUE(IsOperatorChar(c)) << char(c);
    for (char16_t c : std::u16string(u"%=x 1")) EXPECT_FALSE(IsOperatorChar(c)) << char(c);
    EXPECT_TRUE(IsBlank(u' ') && IsBlank(u'\t'));
    EXPECT_FALSE(IsBlank(u'\n') || IsBlank(u'_'));
}

}  // namespace
}  // namespace sv
