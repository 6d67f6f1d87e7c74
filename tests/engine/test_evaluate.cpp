// Expression evaluation over hand-built token lists (independent of the
// tokenizer), the built-in functions, percent arithmetic and deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/evaluate.h"
#include "engine/tape.h"

namespace sv {
namespace {

// A tiny lexer for test expressions: numbers with '.', operators, brackets,
// ';', '?', function names and "N%" for a percent operand owned by percentLine.
Expression Lex(std::string_view s, TapeLine* line, TapeLine* percentLine,
               std::vector<TapeLine*>& owners) {
    // Every branch of the loop pushes one token and one owner, so owners[k] is the line of token
    // k. Evaluate receives both lists and relies on that pairing; a new branch must add to both.
    Expression out;
    // Widens byte by byte, which is right for ASCII only, so the test expressions have to stay
    // ASCII.
    auto u16 = [](std::string_view a) { return std::u16string(a.begin(), a.end()); };
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        size_t j = i + 1;
        // A whole run of blanks becomes a single Space token, as wide as the run.
        if (c == ' ') {
            while (j < s.size() && s[j] == ' ') ++j;
            out.Push(TokenType::Space, std::u16string(j - i, u' '), ZeroValue());
            owners.push_back(line);
        } else if ((c >= '0' && c <= '9') || c == '?') {
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
            std::string text(s.substr(i, j - i));
            // The '%' is left out of the token's text and value: "10%" gives a PercentValue with
            // text "10" and value 10. The extra step of j further down skips the sign, which would
            // otherwise be read again as an operator.
            bool percent = j < s.size() && s[j] == '%';
            owners.push_back(percent ? percentLine : line);
            // A '?' gets the undefined value whatever digits follow it, which is how the cases
            // bring a NaN operand into an expression.
            out.Push(percent ? TokenType::PercentValue : TokenType::Number, u16(text),
                     c == '?' ? UndefinedValue() : DecimalValue::FromAscii(text));
            if (percent) ++j;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            while (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z')))
                ++j;
            std::string w(s.substr(i, j - i));
            out.Push(TokenType::FunctionName, u16(w), ZeroValue());
            owners.push_back(line);
        } else {
            // Whatever is not a bracket or ';' falls through to Operator, so a mistyped character
            // in a case becomes an operator token instead of being rejected here. A number must
            // therefore start with a digit: ".5" would give the operator "." and the number 5.
            TokenType type = c == '(' ? TokenType::OpenBracket
                             : c == ')' ? TokenType::CloseBracket
                             : c == ';' ? TokenType::ArgumentSeparator
                                        : TokenType::Operator;
            out.Push(type, std::u16string(1, static_cast<char16_t>(c)), ZeroValue());
            owners.push_back(line);
        }
        // j starts at i + 1 and only grows, so each round consumes at least one character and the
        // loop ends.
        i = j;
    }
    return out;
}

// One expression with what Evaluate must return, write to its output and leave as error on the
// line. The three are separate because a failure need not set an error: "? + 1" fails with code 0,
// "1 / 0" with ErrDivisionByZero.
struct EvalCase {
    const char* id;
    const char* expr;
    bool ok;
    const char* out;  // decNumber text of the output; nullptr: left unchanged
    int error;        // error code on the expression's line afterwards
};

class EvaluateTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvaluateTest, GivesValueAndErrorOfTheCase) {
    const EvalCase& c = GetParam();
    Tape tape;
    TapeLine line(&tape), percentLine(&tape);
    std::vector<TapeLine*> owners;
    const Expression e = Lex(c.expr, &line, &percentLine, owners);
    // The start value 123 is a marker. A case whose expected output is nullptr passes only if
    // Evaluate did not write to it, which tells "+ *" (untouched) from "+" (set to 0.00).
    DecimalValue out = DecimalValue::FromAscii("123");
    // The owner list is given in place of a single line, so an error or a percent amount can reach
    // the line that a token came from. The 2 is the number of decimals.
    bool ok = Evaluate(e.tokens, e.text, 0, out, 2, false, {nullptr, &owners});
    EXPECT_EQ(ok, c.ok) << c.id;
    // Compared as text and not as a number, so the count of decimals matters too: "14" would fail
    // where "14.00" is expected.
    EXPECT_EQ(out.ToAscii(), c.out ? c.out : "123") << c.id;
    EXPECT_EQ(line.error, c.error) << c.id;
}

// Operators of one rank group from the left: 2 ^ 3 ^ 2 is 8 ^ 2 = 64, not 2 ^ 9 = 512. A leading
// operator is skipped, so " - 5" gives 5.00, and the cases that need a negative argument write "0
// - 1". Two decimals are a minimum, not a limit: round(sqrt(2); 3) * 2 is 1.414 * 2 = 2.828. A
// function that has no finite result alone still succeeds with NaN, while a NaN used as an operand
// or argument makes the evaluation fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateTest,
    ::testing::Values(
        EvalCase{"precedence", "2 + 3 * 4", true, "14.00", 0},
        EvalCase{"brackets", "(2 + 3) * 4", true, "20.00", 0},
        EvalCase{"power_left_assoc", "2 ^ 3 ^ 2", true, "64.00", 0},
        EvalCase{"minus_left_assoc", "10 - 2 - 3", true, "5.00", 0},
        EvalCase{"divide_left_assoc", "8 / 2 / 2", true, "2.00", 0},
        EvalCase{"nested_power", "2 * (3 + 4) ^ 2", true, "98.00", 0},
        EvalCase{"leading_operator_skipped", " - 5", true, "5.00", 0},
        EvalCase{"divide_by_zero", "1 / 0", false, "0.00", ErrDivisionByZero},
        EvalCase{"nan_operand", "? + 1", false, "0.00", 0},
        EvalCase{"lone_nan_is_result", "?", true, "NaN", 0},
        EvalCase{"two_operands", "2 3", false, "0.00", ErrSyntax},
        EvalCase{"open_bracket_left_open", "(2 + 3", true, "5.00", 0},
        EvalCase{"unmatched_close", "2 + 3)", false, "0.00", ErrSyntax},
        EvalCase{"only_operator", "+ *", false, nullptr, 0},
        EvalCase{"empty_after_operator", "+", false, "0.00", ErrSyntax},
        EvalCase{"round_default_decimals", "round(2.345)", true, "2.35", 0},
        EvalCase{"round_one", "round(2.345; 1)", true, "2.30", 0},
        EvalCase{"round_negative_unchanged", "round(2.5; 0 - 1)", true, "2.50", 0},
        EvalCase{"round_capped_at_8", "round(1.123456789123; 12)", true, "1.12345679", 0},
        EvalCase{"round_upper_case", "ROUND(2.345)", true, "2.35", 0},
        EvalCase{"sqrt_34_digits", "sqrt(2)", true, "1.414213562373095048801688724209698", 0},
        EvalCase{"sqrt_negative", "sqrt(0 - 1)", true, "NaN", 0},
        EvalCase{"sqrt_no_argument", "sqrt()", true, "0.00", 0},
        EvalCase{"exp_34_digits", "exp(1)", true, "2.718281828459045235360287471352662", 0},
        EvalCase{"exp_overflow", "exp(100000)", true, "NaN", 0},
        EvalCase{"abs_exact", "abs(0 - 7.125)", true, "7.125", 0},
        EvalCase{"sin_six_decimals", "sin(30)", true, "0.500000", 0},
        EvalCase{"cos_degrees", "cos(60)", true, "0.500000", 0},
        EvalCase{"tan_degrees", "tan(45)", true, "1.000000", 0},
        EvalCase{"atan_degrees", "atan(1)", true, "45.000000", 0},
        EvalCase{"asin_out_of_range", "asin(2)", true, "NaN", 0},
        EvalCase{"log10", "log(1000)", true, "3.000000", 0},
        EvalCase{"ln_zero_not_finite", "ln(0)", true, "NaN", 0},
        EvalCase{"cosh_zero", "cosh(0)", true, "1.000000", 0},
        EvalCase{"tiny_negative_is_zero", "sin(0 - 0.0000001)", true, "0.000000", 0},
        EvalCase{"function_in_expression", "round(sqrt(2); 3) * 2", true, "2.828", 0},
        EvalCase{"nan_argument", "sin(?) + 1", false, "0.00", 0}),
    [](const auto& info) { return std::string(info.param.id); });

// The percent line's value is the change the percent step made to the running total, so a case
// states it beside the total.
struct PercentCase {
    const char* id;
    const char* expr;
    bool roundResults;
    const char* total;
    const char* lineValue;  // what the percent line shows afterwards
};

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, AppliesPercentAndUpdatesItsLine) {
    const PercentCase& c = GetParam();
    Tape tape;
    TapeLine line(&tape), percentLine(&tape);
    std::vector<TapeLine*> owners;
    const Expression e = Lex(c.expr, &line, &percentLine, owners);
    DecimalValue out;
    // Stops the case on failure, since the total and the line's amount mean nothing then.
    ASSERT_TRUE(Evaluate(e.tokens, e.text, 0, out, 2, c.roundResults, {nullptr, &owners})) << c.id;
    // A numeric comparison lets the table say "220" without caring how many decimals the result
    // carries.
    EXPECT_TRUE(out.NumericEquals(DecimalValue::FromAscii(c.total))) << c.id << " " << out.ToAscii();
    // Nothing in the test sets this value; it arrives through the owner list, where Lex entered
    // percentLine for the percent token.
    EXPECT_TRUE(percentLine.value.Get().NumericEquals(DecimalValue::FromAscii(c.lineValue)))
        << c.id << " " << percentLine.value.Get().ToAscii();
}

// With + and -, the percent is taken of the running total: 10% of 200 is 20. Rounding changes
// 3.333 to 3.33 and so the total from 36.663 to 36.66. With *, the operand is used as a plain
// factor: 200 * 0.1 = 20, and the line shows 20 - 200 = -180.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentTest,
    ::testing::Values(PercentCase{"add", "200 + 10%", false, "220", "20"},
                      PercentCase{"subtract", "200 - 10%", false, "180", "-20"},
                      PercentCase{"amount_rounded", "33.33 + 10%", true, "36.66", "3.33"},
                      PercentCase{"amount_exact", "33.33 + 10%", false, "36.663", "3.333"},
                      PercentCase{"multiply_uses_value_as_given", "200 * 0.1%", false, "20", "-180"}),
    [](const auto& info) { return std::string(info.param.id); });

// Guards against an evaluator that recurses once per bracket or call, which could exhaust the
// stack at this depth. The tokens are pushed directly, so only Evaluate is under test.
TEST(EvaluateDepth, HundredThousandNestedBracketsDoNotOverflowTheStack) {
    constexpr int kDepth = 100000;
    Tape tape;
    TapeLine line(&tape);
    Expression brackets;
    for (int i = 0; i < kDepth; ++i) brackets.Push(TokenType::OpenBracket, u"(", ZeroValue());
    brackets.Push(TokenType::Number, u"7", DecimalValue::FromInt(7));
    for (int i = 0; i < kDepth; ++i) brackets.Push(TokenType::CloseBracket, u")", ZeroValue());
    DecimalValue out;
    // All tokens belong to one line here, so that line is passed alone and no owner list is built.
    ASSERT_TRUE(Evaluate(brackets.tokens, brackets.text, 0, out, 2, false, {&line}));
    EXPECT_EQ(out.ToAscii(), "7.00");

    // The same depth of nested function calls.
    Expression calls;
    for (int i = 0; i < kDepth; ++i) {
        calls.Push(TokenType::FunctionName, u"abs", ZeroValue());
        calls.Push(TokenType::OpenBracket, u"(", ZeroValue());
    }
    // The value is -7 although the text says "7". The innermost abs has to turn it positive; the
    // calls around it then leave 7 as it is.
    calls.Push(TokenType::Number, u"7", DecimalValue::FromInt(-7));
    for (int i = 0; i < kDepth; ++i) calls.Push(TokenType::CloseBracket, u")", ZeroValue());
    ASSERT_TRUE(Evaluate(calls.tokens, calls.text, 0, out, 2, false, {&line}));
    EXPECT_EQ(out.ToAscii(), "7.00");
}

// Sends the same depth through the tape, so reading the line and defining the variable must also
// cope with it. Either outcome is accepted, a value or an error; what is tested is that the call
// returns and leaves a consistent line.
TEST(EvaluateDepth, DefinitionLineWithDeepBracketsGetsValueOrError) {
    constexpr int kDepth = 100000;
    Tape tape;
    std::u16string text = u"x = ";
    text.append(kDepth, u'(');
    text += u"1 + 2";
    text.append(kDepth, u')');
    TapeLine* line = tape.InsertLine(0, text);
    ASSERT_NE(line, nullptr);
    // Only a line without an error promises a variable, and then the brackets must not have
    // changed 1 + 2 = 3.
    if (line->error == ErrNone) {
        ASSERT_NE(line->variable, nullptr);
        EXPECT_TRUE(line->variable->value.NumericEquals(DecimalValue::FromInt(3)));
    }
}

// The last two names, in mixed and upper case, show that case is ignored.
TEST(FunctionTable, KnowsExactlyTheBuiltinNames) {
    for (const char16_t* name : {u"sin", u"cos", u"tan", u"asin", u"acos", u"atan", u"sinh",
                                 u"cosh", u"tanh", u"sqrt", u"log", u"ln", u"exp", u"abs",
                                 u"round", u"Sqrt", u"LN"})
        EXPECT_TRUE(IsFunctionName(name));
    // A shortened name, lengthened names and the empty string catch a lookup that matches only a
    // prefix.
    for (const char16_t* name : {u"", u"si", u"sine", u"rounds", u"pow", u"x"})
        EXPECT_FALSE(IsFunctionName(name));
}

}  // namespace
}  // namespace sv
