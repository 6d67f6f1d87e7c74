// Line tokens and line classification. Separators are ',' (decimal) and '.'
// (thousands). Token lists are written compactly: a type code, the text in
// brackets and, for numbers and references, the value in braces.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tape.h"

namespace sv {
namespace {

// Encodes each UTF-16 unit on its own: U+221E becomes the bytes E2 88 9E. Surrogates are not
// paired, so a character beyond U+FFFF would come out as two three-byte groups; the expected
// strings use none.
std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Each type needs its own code, or two different token lists could render alike; note 'P' for
// Pending against 'p' for PercentValue. The '#' after the switch is reached only by a value that
// matches no case.
char Code(TokenType t) {
    switch (t) {
        case TokenType::Pending: return 'P';
        case TokenType::VariableReference: return 'R';
        case TokenType::VariableName: return 'V';
        case TokenType::Number: return 'N';
        case TokenType::Operator: return 'O';
        case TokenType::PercentSign: return '%';
        case TokenType::PercentAmount: return 'A';
        case TokenType::FunctionName: return 'F';
        case TokenType::Intermediate: return 'I';
        case TokenType::OpenBracket: return '(';
        case TokenType::CloseBracket: return ')';
        case TokenType::ArgumentSeparator: return ';';
        case TokenType::ArgumentMark: return '!';
        case TokenType::Equals: return '=';
        case TokenType::Comment: return 'C';
        case TokenType::LineBreak: return 'L';
        case TokenType::Space: return 'S';
        case TokenType::Error: return 'E';
        case TokenType::PercentValue: return 'p';
    }
    return '#';
}

// Takes each token's text through its span in the line, so a wrong start or length changes the
// output just as a wrong type does.
std::string Render(const TapeLine& line) {
    std::string out;
    for (const Token& t : line.tokens) {
        out += Code(t.Type());
        out += '[' + Utf8(std::u16string(line.TextOf(t))) + ']';
        // Other types are rendered without their value, so a case says nothing about the value of,
        // say, an operator token.
        if (t.Type() == TokenType::Number || t.Type() == TokenType::VariableReference)
            out += '{' + t.value.Get().ToAscii() + '}';
    }
    return out;
}

// Relies on a new tape already holding a line at index 0. The reference stays on that same line,
// so a second call on the tape changes what an earlier result refers to.
TapeLine& Retokenized(Tape& tape, std::u16string text) {
    TapeLine& line = *tape.Line(0);
    line.text = std::move(text);
    line.Retokenize(0);
    return line;
}

struct LineCase {
    const char* id;
    std::u16string_view text;
    const char* tokens;
    LineKind kind;
    int error;
    // Index of the token the percent sign applies to, or -1 for none. In "+ 5%" the tokens are
    // operator, blank, number and sign, so it is 2.
    int percentOperand = -1;
    bool roundLines = false;
};

void CheckCases(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.id);
        // A tape per case keeps a variable defined by one case from being seen by the next.
        Tape tape(u',', u'.');
        // Must be set before the line is read, since reading already rounds the value: with it on,
        // "2,345" is stored as 2.35.
        tape.roundLines = c.roundLines;
        const TapeLine& line = Retokenized(tape, std::u16string(c.text));
        EXPECT_EQ(Render(line), c.tokens);
        EXPECT_EQ(static_cast<int>(line.kind), static_cast<int>(c.kind));
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.percentOperand, c.percentOperand);
    }
}

using K = LineKind;

// Outside a definition a line has one operator and one value; what follows the first value is
// comment, so "+ 5 * 3" keeps only the 5. A minus touching the number after an operator is its
// sign ("+ -5"), one set apart is a second operator and an error ("+ - 5"), and one at the start
// of the line is the line's operator ("-5" reads as operator and 5).
TEST(Tokenizer, ClassifiesSingleLines) {
    // A percent sign counts only directly behind the first value: "+ 5 %" and "+ 5 3%" turn it
    // into comment without an error, while "+ %" is an error because no value precedes it. An
    // amount behind the sign needs a blank before its bar: "10% | 20,00" gives one amount token
    // that includes the blank, "10%| 20" a comment.
    CheckCases({
        {"groceries", u" +        100,00 groceries",
         "S[ ]O[+]S[        ]N[100,00]{100.00}S[ ]C[groceries]", K::Calculation, 0},
        {"bare-value", u"100", "N[100]{100}", K::Calculation, 0},
        {"bare-operator", u"+", "O[+]", K::Text, 0},
        {"value-then-comment", u"+ 5 * 3", "O[+]S[ ]N[5]{5}S[ ]C[*]S[ ]C[3]", K::Calculation, 0},
        {"word-starts-comment", u"hello 100", "C[hello]S[ ]C[100]", K::Text, 0},
        {"separator", u" ------ total", "C[ ------ ]C[total]", K::Separator, 0},
        {"tab-separator", u"\t-- x", "C[\t-- ]C[x]", K::Separator, 0},
        {"negative-number", u"+ -5", "O[+]S[ ]N[-5]{-5}", K::Calculation, 0},
        {"minus-apart", u"+ - 5", "O[+]S[ ]O[-]S[ ]N[5]{5}", K::Text, ErrTooManyOperators},
        {"trailing-minus", u"+ -", "O[+]S[ ]O[-]", K::Calculation, 0},
        {"operator-after-operator", u"+ * 5", "O[+]S[ ]O[*]S[ ]N[5]{5}", K::Text,
         ErrTooManyOperators},
        {"operators-in-row-later", u"+ 5 + + 3",
         "O[+]S[ ]N[5]{5}S[ ]O[+]S[ ]O[+]S[ ]N[3]{3}", K::Text, ErrTooManyOperators},
        {"percent-after-operator", u"+ %", "O[+]S[ ]C[%]", K::Text, ErrPercentSingleValue},
        {"percent-after-blank", u"+ 5 %", "O[+]S[ ]N[5]{5}S[ ]C[%]", K::Calculation, 0},
        {"percent", u"+ 5%", "O[+]S[ ]N[5]{5}%[%]", K::Calculation, 0, 2},
        {"percent-with-words", u"+ 10% of the price", "O[+]S[ ]N[10]{10}%[%]C[ of the price]",
         K::Calculation, 0, 2},
        {"percent-amount", u"+ 10% | 20,00 note", "O[+]S[ ]N[10]{10}%[%]A[ | 20,00]C[ note]",
         K::Calculation, 0, 2},
        {"percent-amount-signed", u"- 10% | -20,00", "O[-]S[ ]N[10]{10}%[%]A[ | -20,00]",
         K::Calculation, 0, 2},
        {"no-amount-without-blank", u"+ 10%| 20", "O[+]S[ ]N[10]{10}%[%]C[| 20]", K::Calculation,
         0, 2},
        {"bare-percent", u"5%", "N[5]{5}%[%]", K::Calculation, 0, 0},
        {"signed-percent", u"+ -5%", "O[+]S[ ]N[-5]{-5}%[%]", K::Calculation, 0, 2},
        {"percent-on-second-value", u"+ 5 3%", "O[+]S[ ]N[5]{5}S[ ]C[3]C[%]", K::Calculation, 0},
        {"percent-behind-word", u"+ x%", "O[+]S[ ]C[x]C[%]", K::Text, 0},
        {"minus-at-start", u"-5", "O[-]N[5]{5}", K::Calculation, 0},
        {"indented-minus", u"  -5 kg", "S[  ]O[-]N[5]{5}S[ ]C[kg]", K::Calculation, 0},
        {"lone-minus", u" -", "S[ ]O[-]", K::Text, 0},
        {"sign-inside-comment", u"+ 5 * -3", "O[+]S[ ]N[5]{5}S[ ]C[*]S[ ]C[-3]", K::Calculation,
         0},
        {"two-signs", u"+ 5 - -3 - -2",
         "O[+]S[ ]N[5]{5}S[ ]C[-]S[ ]C[-3]S[ ]C[-]S[ ]C[-2]", K::Calculation, 0},
        {"undefined", u"+ ?", "O[+]S[ ]N[?]{NaN}", K::Calculation, 0},
        {"infinity", u"+ \u221E", "O[+]S[ ]N[\u221E]{Infinity}", K::Calculation, 0},
        {"negative-infinity", u"+ -\u221E", "O[+]S[ ]N[-\u221E]{-Infinity}", K::Calculation, 0},
        {"grouped", u"+ 1.234,5", "O[+]S[ ]N[1.234,5]{1234.5}", K::Calculation, 0},
        {"round-lines", u"+ 2,345", "O[+]S[ ]N[2,345]{2.35}", K::Calculation, 0, -1, true},
        {"separator-starts-comment", u"+ ,5", "O[+]S[ ]C[,5]", K::Text, 0},
        {"semicolon-without-function", u"+ 5;", "O[+]S[ ]N[5]{5}C[;]", K::Calculation, 0},
        {"bracket-without-equals", u"(5)", "C[(5)]", K::Text, 0},
        {"close-bracket-is-comment", u"+ 5)", "O[+]S[ ]N[5]{5}C[)]", K::Calculation, 0},
        {"control-character", u"+ 5\x01x", "O[+]S[ ]N[5]{5}C[\x01x]", K::Calculation, 0},
        {"latin-word", u"\u00C4rger 5", "C[\u00C4rger]S[ ]C[5]", K::Text, 0},
        {"empty", u"", "C[]", K::Text, 0},
    });
}

// With a name before "=", the rest of the line is read as an expression, in which brackets,
// functions and several operators are allowed. The same name can play both parts: "sin" before "="
// is a variable name, "sin(" behind it a function.
TEST(Tokenizer, ClassifiesDefinitionLines) {
    // Errors leave different traces in the tokens. An invalid name, an unknown function or a
    // self-reference turns everything but blanks and "=" into comment, whereas two operators in a
    // row cost only the name its type and leave the expression's tokens standing. In both cases
    // the kind falls back to Text, so the line defines nothing.
    CheckCases({
        {"brackets", u"x = 2 * (3 + 4)",
         "V[x]S[ ]=[=]S[ ]N[2]{2}S[ ]O[*]S[ ]([(]N[3]{3}S[ ]O[+]S[ ]N[4]{4})[)]",
         K::VariableDefinition, 0},
        {"unknown-function", u"x = foo(4)", "C[x]S[ ]=[=]S[ ]C[foo]C[(]C[4]C[)]", K::Text,
         ErrInvalidVariableName},
        {"function", u"x = sin(30)", "V[x]S[ ]=[=]S[ ]F[sin]([(]N[30]{30})[)]",
         K::VariableDefinition, 0},
        {"function-arguments", u"y = round(2,345; 1)",
         "V[y]S[ ]=[=]S[ ]F[round]([(]N[2,345]{2.345};[;]S[ ]N[1]{1})[)]", K::VariableDefinition,
         0},
        {"name-like-a-function", u"sin = 2 * (3)",
         "V[sin]S[ ]=[=]S[ ]N[2]{2}S[ ]O[*]S[ ]([(]N[3]{3})[)]", K::VariableDefinition, 0},
        {"sign-after-operator", u"x = 2 * -5", "V[x]S[ ]=[=]S[ ]N[2]{2}S[ ]O[*]S[ ]N[-5]{-5}",
         K::VariableDefinition, 0},
        {"sign-after-equals", u"x = -5", "V[x]S[ ]=[=]S[ ]N[-5]{-5}", K::VariableDefinition, 0},
        {"sign-after-bracket", u"x = (-5)", "V[x]S[ ]=[=]S[ ]([(]N[-5]{-5})[)]",
         K::VariableDefinition, 0},
        // A negative argument: round(2,5; -1) keeps 2,5, it does not subtract 1.
        {"sign-after-argument-separator", u"y = round(2,5; -1)",
         "V[y]S[ ]=[=]S[ ]F[round]([(]N[2,5]{2.5};[;]S[ ]N[-1]{-1})[)]", K::VariableDefinition, 0},
        {"trailing-words", u"x = 5 apples", "V[x]S[ ]=[=]S[ ]N[5]{5}S[ ]C[apples]",
         K::VariableDefinition, 0},
        {"self-reference", u"x = x + 1", "C[x]S[ ]=[=]S[ ]C[x]C[ ]C[+]C[ ]C[1]", K::Text,
         ErrInvalidVariableName},
        {"operators-in-row", u"x = 2 + * 3", "C[x]S[ ]=[=]S[ ]N[2]{2}S[ ]O[+]S[ ]O[*]S[ ]N[3]{3}",
         K::Text, ErrTooManyOperators},
        {"result-form-outside-sum-line", u"+ 5 = Total", "O[+]S[ ]N[5]{5}S[ ]=[=]S[ ]C[Total]",
         K::Text, ErrResultFormOnlyInSumLines},
    });
}

TEST(Tokenizer, TokenEditsChangeTheTextAndMoveTheTokensAfter) {
    Tape tape(u',', u'.');
    TapeLine& line = Retokenized(tape, u"+ 5 apples");
    // A token edit does not read the line again: the text becomes "50" but the value stays 5, as
    // the rendering shows. The token behind it must move by one character.
    line.SetTokenText(2, u"50");
    EXPECT_EQ(Utf8(line.text), "+ 50 apples");
    EXPECT_EQ(Render(line), "O[+]S[ ]N[50]{5}S[ ]C[apples]");
    // An emptied token stays in the list with a zero-length span, so the indexes of the tokens
    // after it do not change.
    line.SetTokenText(2, u"");
    // The token's own span of 0, 0 is just a placeholder; the line works out the real one from the
    // index and the text given. The two blanks in front push every later span on by two.
    line.InsertToken(0, Token(TokenType::Space, 0, 0), u"  ");
    line.InsertToken(static_cast<int>(line.tokens.size()), Token(TokenType::Comment, 0, 0), u"!");
    EXPECT_EQ(Utf8(line.text), "  +  apples!");
    EXPECT_EQ(Render(line), "S[  ]O[+]S[ ]N[]{5}S[ ]C[apples]C[!]");
}

TEST(Tokenizer, TextEditorModeKeepsOneComment) {
    Tape tape(u',', u'.');
    // The mode takes effect when a line is read, so it has to be switched off before the text goes
    // in. The sample holds a percent sign, an equals sign, brackets and dashes, each of which
    // would mean something in calculator mode.
    tape.calculatorMode = false;
    const TapeLine& line = Retokenized(tape, u"+ 5% x = (3) \t --");
    EXPECT_EQ(Render(line), "C[+ 5% x = (3) \t --]");
    EXPECT_EQ(line.kind, LineKind::Unparsed);
    EXPECT_EQ(line.error, ErrNone);
    EXPECT_EQ(line.percentOperand, -1);
}

TEST(Tokenizer, NavigationSkipsInsignificantTokens) {
    TokenList tokens;
    // The list is blank 0, operator 1, blank 2, number 3, percent sign 4, comment 5, so only
    // indexes 1 and 3 are meaningful. The expected numbers below refer to these positions.
    for (TokenType t : {TokenType::Space, TokenType::Operator, TokenType::Space, TokenType::Number,
                        TokenType::PercentSign, TokenType::Comment})
        tokens.emplace_back(t, tokens.size(), 1);
    // The search starts beside the given index and never returns it: from 3 there is nothing
    // further, since 4 and 5 are insignificant. An index outside the list is pulled to the near
    // end, so -5 acts like -1 and 60 finds the last meaningful token. FirstOfExpression differs:
    // it answers -1 when out of range, and a leading blank yields itself.
    struct Case {
        const char* id;
        int got;
        int expected;
    } const cases[] = {
        {"next-from-none", NextMeaningful(tokens, -1), 1},
        {"next", NextMeaningful(tokens, 1), 3},
        {"next-at-end", NextMeaningful(tokens, 3), -1},
        {"next-out-of-range", NextMeaningful(tokens, 99), -1},
        {"next-below-range", NextMeaningful(tokens, -5), 1},
        {"previous", PreviousMeaningful(tokens, 3), 1},
        {"previous-none", PreviousMeaningful(tokens, 1), -1},
        {"previous-past-end", PreviousMeaningful(tokens, 60), 3},
        {"first", FirstMeaningful(tokens), 1},
        {"first-empty", FirstMeaningful(TokenList{}), -1},
        {"expression-from-comment", FirstOfExpression(tokens, 5), 1},
        {"expression-from-first", FirstOfExpression(tokens, 1), 1},
        {"expression-from-leading-blank", FirstOfExpression(tokens, 0), 0},
        {"expression-out-of-range", FirstOfExpression(tokens, 6), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.got, c.expected);
    }
    // Percent signs, names and "=" are passed over along with blanks and comments, so a walk from
    // an operator reaches the next operand. Error and line break tokens are not skipped and
    // therefore stop the walk.
    for (TokenType t : {TokenType::Pending, TokenType::VariableName, TokenType::PercentSign,
                        TokenType::PercentAmount, TokenType::Equals, TokenType::Comment,
                        TokenType::Space})
        EXPECT_TRUE(IsInsignificant(t)) << Code(t);
    for (TokenType t : {TokenType::VariableReference, TokenType::Number, TokenType::Operator,
                        TokenType::FunctionName, TokenType::OpenBracket, TokenType::CloseBracket,
                        TokenType::ArgumentSeparator, TokenType::Intermediate,
                        TokenType::PercentValue, TokenType::Error, TokenType::LineBreak})
        EXPECT_FALSE(IsInsignificant(t)) << Code(t);
}

TEST(Tokenizer, LineQueries) {
    struct Case {
        const char* text;
        // A blank stands for a line that has no operator of its own.
        char16_t op;
        bool valueLine;
        // True only if nothing but blanks accompanies the operator: "+ x" is neither this nor a
        // value line, because a comment follows and no number does.
        bool operatorOnly;
    } const cases[] = {
        {" +        5,00 apples", u'+', true, false},
        {"5", u' ', true, false},
        {"* 5", u'*', true, false},
        {"+ ", u'+', false, true},
        {"-", u'-', false, true},
        {"+ x", u'+', false, false},
        {"hello", u' ', false, false},
        {"+ 5%", u'+', true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tape tape(u',', u'.');
        std::u16string text;
        // Widening byte by byte is right only for ASCII, so the texts in the table must stay
        // within it.
        for (const char* p = c.text; *p; ++p) text.push_back(static_cast<char16_t>(*p));
        const TapeLine& line = Retokenized(tape, text);
        EXPECT_EQ(LineOperator(line), c.op);
        EXPECT_EQ(IsValueLine(line), c.valueLine);
        EXPECT_EQ(IsOperatorOnly(line), c.operatorOnly);
    }
}

// The shape is plus or minus, a number, "=" and a name, with nothing but blanks allowed in
// between. A comment anywhere among them, another operator or a missing name spoils it.
TEST(Tokenizer, ResultVariableLineShape) {
    using T = TokenType;
    struct Case {
        const char* id;
        std::vector<std::pair<T, std::u16string>> tokens;
        bool expected;
    } const cases[] = {
        {"plus", {{T::Space, u" "}, {T::Operator, u"+"}, {T::Space, u" "}, {T::Number, u"5"},
                  {T::Space, u" "}, {T::Equals, u"="}, {T::Space, u" "}, {T::VariableName, u"T"}},
         true},
        {"minus-glued", {{T::Operator, u"-"}, {T::Number, u"5"}, {T::Equals, u"="},
                         {T::VariableName, u"T"}},
         true},
        {"times", {{T::Operator, u"*"}, {T::Number, u"5"}, {T::Equals, u"="},
                   {T::VariableName, u"T"}},
         false},
        {"no-operator", {{T::Number, u"5"}, {T::Equals, u"="}, {T::VariableName, u"T"}}, false},
        {"comment-between", {{T::Operator, u"+"}, {T::Number, u"5"}, {T::Comment, u"x"},
                             {T::Equals, u"="}, {T::VariableName, u"T"}},
         false},
        {"name-missing", {{T::Operator, u"+"}, {T::Number, u"5"}, {T::Equals, u"="}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The tokens are put together by hand because the tokenizer accepts this form only in a
        // sum line; elsewhere it reports an error and makes the name a comment. The check needs
        // nothing from a tape, so the line has none.
        TapeLine line(nullptr);
        // Emptied first so that the list holds the tokens of the case and no others.
        line.tokens.clear();
        // Inserting at the current size appends. The text travels beside the token, which lets the
        // line extend its own text and set the span to match.
        for (const auto& [type, text] : c.tokens) line.InsertToken(static_cast<int>(line.tokens.size()), Token(type, 0, 0), text);
        EXPECT_EQ(IsResultVariableLine(line), c.expected);
    }
}

// The class does not follow the alphabet: the multiplication sign U+00D7 may start a name, while
// the letter U+00C7 and the division sign U+00F7 may not appear in one. Variable names are judged
// the same way, so a change here alters which definitions are valid. Digits continue a word but
// cannot start a name.
TEST(Tokenizer, WordCharacterClasses) {
    struct Case {
        char16_t c;
        bool nameStart;
        bool word;
    } const cases[] = {
        {u'A', true, true},      {u'z', true, true},      {u'_', true, true},
        {u'0', false, true},     {u'-', false, false},    {u' ', false, false},
        {0xC0, true, true},      {0xC7, false, false},    {0xD7, true, true},
        {0xDF, true, true},      {0xF7, false, false},    {0xFF, true, true},
        {0xBF, false, false},    {0x100, false, false},   {0xD800, false, false},
    };
    for (const Case& c : cases) {
        // Traced as a number because most of these characters would not print readably.
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(IsNameStartChar(c.c), c.nameStart);
        EXPECT_EQ(IsWordChar(c.c), c.word);
    }
}

TEST(Tokenizer, ErrorMessagesComeFromTheStringTable) {
    EXPECT_EQ(Utf8(ErrorText(ErrTooManyOperators)), "Too many operators");
    EXPECT_EQ(Utf8(ErrorText(ErrNone)), "No error");
    Tape tape(u',', u'.');
    TapeLine& line = Retokenized(tape, u"+ %");
    EXPECT_EQ(Utf8(line.ErrorMessage()),
              "Percent operations can only be used with a single value. The percentage symbol "
              "can only follow a number");
    Retokenized(tape, u"+ 5");
    EXPECT_TRUE(line.ErrorMessage().empty());
}

// Every piece of text lands in exactly one token, whatever the input.
TEST(Tokenizer, ArbitraryTextKeepsTextAndTokensInStep) {
    std::u16string specials =
        u" \t-+*/^%()=;?|,.0123456789aZ_\u221E\u00C0\u00C7\u00F7\u00FF\u00D7"
        u"\x01\x1F\n\r\u00A0\uFEFF\uFFFF";
    // Added on its own because a string built from a literal ends at the first null character.
    specials.push_back(u'\0');
    // The first and last unit of both surrogate ranges, here usually without a partner, so the
    // text is often not valid UTF-16.
    for (char16_t surrogate : {0xD800, 0xDBFF, 0xDC00, 0xDFFF}) specials.push_back(surrogate);
    std::mt19937 rng(20240611);
    // The tokens joined in list order must give the line's text exactly, which exposes gaps,
    // overlaps and wrong order at once. Against the input only the length is compared.
    auto check = [](const TapeLine& line, const std::u16string& text, int round) {
        std::u16string joined;
        for (const Token& t : line.tokens) joined += line.TextOf(t);
        ASSERT_EQ(joined, line.text) << "round " << round;
        ASSERT_EQ(line.text.size(), text.size()) << "round " << round;
        ASSERT_GE(line.error, 0);
        ASSERT_LE(line.error, 15);
        if (line.percentOperand >= 0) {
            // Checked before the two lookups below, which would otherwise read beyond the list
            // when the operand is the last token.
            ASSERT_LT(line.percentOperand + 1, static_cast<int>(line.tokens.size()));
            const TokenType t = line.tokens[static_cast<size_t>(line.percentOperand)].Type();
            ASSERT_TRUE(t == TokenType::Number || t == TokenType::VariableReference);
            ASSERT_EQ(line.tokens[static_cast<size_t>(line.percentOperand) + 1].Type(),
                      TokenType::PercentSign);
        }
    };
    Tape tape(u',', u'.');
    // One tape serves all rounds, so anything left over from the previous text, such as a percent
    // operand, would be caught by the checks on the next one.
    for (int round = 0; round < 4000; ++round) {
        tape.roundLines = round % 3 == 0;
        tape.calculatorMode = round % 50 != 0;
        const size_t length = round % 100 == 0 ? 20000 : rng() % 40;
        std::u16string text;
        for (size_t i = 0; i < length; ++i) {
            // Eight picks in ten come from the characters the tokenizer may treat specially, the
            // other two from all 65536 code units.
            const unsigned pick = rng() % 10;
            text.push_back(pick < 8 ? specials[rng() % specials.size()]
                                    : static_cast<char16_t>(rng() % 0x10000));
        }
        const TapeLine& line = Retokenized(tape, text);
        check(line, text, round);
        // A failed assertion inside the lambda ends only the lambda; without this test the loop
        // would run on and bury the first failure.
        if (HasFatalFailure()) return;
    }
    // Long runs that stress the linear passes: many signs, one long number.
    tape.roundLines = false;
    tape.calculatorMode = true;
    std::u16string signs = u"x = 1";
    // Builds 150,005 characters in which each minus follows an operator and is thus a sign. Any
    // step that walked back over the whole line for each sign would take noticeably long.
    for (int i = 0; i < 50000; ++i) signs += u"*-1";
    check(Retokenized(tape, signs), signs, -1);
    std::u16string brackets = u"x = " + std::u16string(50000, u'(') + u"1";
    check(Retokenized(tape, brackets), brackets, -3);
    // A number with 100,000 digits is too large for the value type and becomes infinite, yet the
    // line still counts as a calculation. Index 2 is the number, behind the operator and the
    // blank.
    std::u16string digits = u"+ " + std::u16string(100000, u'7');
    const TapeLine& big = Retokenized(tape, digits);
    check(big, digits, -2);
    EXPECT_EQ(big.kind, LineKind::Calculation);
    EXPECT_TRUE(big.tokens[2].value.Get().IsInfinite());
}

// --- lines that refer to variables defined on other lines -----------------------

TEST(Tokenizer, ReferencesNeedADefinitionAbove) {
    Tape tape(u',', u'.');
    tape.lines[0]->text = u"Factor = 2";
    // The definition has to be read before the next line is inserted, because a reference is
    // recognised only if its variable already exists.
    tape.lines[0]->Retokenize(0);
    TapeLine* below = tape.InsertLine(1, u"+ factor");
    // This moves the definition to index 1 and "below" to index 2. The pointers stay good because
    // the tape holds its lines through unique_ptr, so only the pointers move within the list.
    TapeLine* above = tape.InsertLine(0, u"+ factor");
    EXPECT_EQ(Render(*below), "O[+]S[ ]R[Factor]{2.00}");
    EXPECT_EQ(Utf8(below->text), "+ Factor");  // the name as defined
    EXPECT_EQ(below->kind, LineKind::Calculation);
    EXPECT_EQ(below->value.Get().ToAscii(), "2.00");
    EXPECT_EQ(Render(*above), "O[+]S[ ]C[factor]");
    EXPECT_EQ(above->kind, LineKind::Text);

    // The sign is part of the reference token and is applied to its value, giving -2.00; the
    // percent sign then refers to that token at index 2.
    TapeLine* negated = tape.InsertLine(3, u"+ -factor%");
    EXPECT_EQ(Render(*negated), "O[+]S[ ]R[-Factor]{-2.00}%[%]");
    EXPECT_EQ(negated->percentOperand, 2);
    EXPECT_EQ(ResolveValue(negated->tokens[2], negated).ToAscii(), "-2.00");
}

TEST(Tokenizer, ReferenceToInvalidVariableResolvesUndefined) {
    Tape tape(u',', u'.');
    tape.lines[0]->text = u"v = 1/0";
    tape.lines[0]->Retokenize(0);
    // The definition above is invalid but still owns its name, so this reads as a reference and
    // not as a comment.
    TapeLine* use = tape.InsertLine(1, u"+ v");
    ASSERT_EQ(use->tokens.size(), 3u);
    ASSERT_EQ(use->tokens[2].Type(), TokenType::VariableReference);
    // The line shows "?" and says why, rather than passing as error-free.
    EXPECT_EQ(use->kind, LineKind::Calculation);
    EXPECT_TRUE(use->value.Get().IsNaN());
    EXPECT_EQ(use->error, ErrVariableValueUndefined);
    // Clearing the error first proves that ResolveValue itself reports it on the line it is given,
    // besides returning NaN.
    use->error = ErrNone;
    EXPECT_TRUE(ResolveValue(use->tokens[2], use).IsNaN());
    EXPECT_EQ(use->error, ErrVariableValueUndefined);
}

// Each replacement ends the definition by a different route through the classification, and each
// has to let go of the variable.
TEST(Tokenizer, LineThatStopsDefiningReleasesItsVariable) {
    struct Case {
        const char* id;
        std::u16string_view replacement;
    } const cases[] = {
        {"calculation", u"+ 5"},
        {"text", u"just words"},
        {"operators-in-row", u"+ * 5"},
        {"separator", u" ------"},
        {"empty", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Tape tape(u',', u'.');
        TapeLine& line = *tape.Line(0);
        line.text = u"Rate = 3";
        line.Retokenize(0);
        ASSERT_NE(tape.FindVariable(u"rate"), nullptr);
        line.text = c.replacement;
        line.Retokenize(0);
        // Both ends of the link must be cut: the tape's entry for the name and the line's pointer
        // to the record. One left behind would lead to a variable without a line or a line with a
        // stale record.
        EXPECT_EQ(tape.FindVariable(u"rate"), nullptr);
        EXPECT_EQ(line.variable, nullptr);
    }
}

TEST(Tokenizer, DestroyedDefinitionLineReleasesItsVariable) {
    Tape tape(u',', u'.');
    tape.lines[0]->text = u"Rate = 3";
    tape.lines[0]->Retokenize(0);
    tape.InsertLine(1, u"+ 1");
    ASSERT_NE(tape.FindVariable(u"Rate"), nullptr);
    // The order matters: the line is taken out of the list while still alive, the empty slot is
    // erased, the tape is told that the lines from 0 on moved up by one, and only then is the line
    // handed over for disposal. Its variable is released in that last step.
    std::unique_ptr<TapeLine> owned = std::move(tape.lines[0]);
    tape.lines.erase(tape.lines.begin());
    tape.NoteLinesMoved(0, -1);
    tape.DiscardLine(std::move(owned));
    EXPECT_EQ(tape.FindVariable(u"Rate"), nullptr);
}

}  // namespace
}  // namespace sv
