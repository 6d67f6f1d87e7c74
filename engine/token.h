#pragma once
// Tokens of a tape line. A line's text is always the concatenation of its
// tokens' texts; the view colours by the fixed type numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/decimal.h"

namespace sv {

enum class TokenType : int {
    Pending = 0,
    VariableReference = 1,
    VariableName = 2,
    Number = 3,
    Operator = 4,
    PercentSign = 5,
    PercentAmount = 6,
    FunctionName = 7,
    Intermediate = 8,
    OpenBracket = 9,
    CloseBracket = 10,
    ArgumentSeparator = 12,
    ArgumentMark = 13,
    Equals = 14,
    Comment = 15,
    LineBreak = 16,
    Space = 17,
    Error = 18,
    PercentValue = 19,
};

enum class LineKind : uint8_t {
    Text = 0,
    Calculation = 1,
    Separator = 2,
    Unparsed = 3,
    VariableDefinition = 6,
};

// Error code of a line; its message is string-table text 2100 + code.
enum RezuError : int {
    ErrNone = 0,
    ErrSyntax = 1,
    ErrInvalidVariableName = 2,
    ErrInvalidCalculation = 3,
    ErrUnknownFunction = 4,
    ErrVariableUndefined = 5,
    ErrVariableValueUndefined = 6,
    ErrVariableNameInUse = 7,
    ErrInvalidVariableDefinition = 8,
    ErrPercentWithoutValue = 9,
    ErrPercentSingleValue = 10,
    ErrTooManyOperators = 11,
    ErrFirstOperator = 12,
    ErrDivisionByZero = 13,
    ErrResultFormOnlyInSumLines = 14,
    ErrPercentPrecedence = 15,
};
inline constexpr int kErrorMessageBase = 2100;

// A tape holds millions of these: 56 bytes, no pointer back to the line (the
// code that reads a token knows its line).
struct Token {
    std::u16string text;
    DecimalValue value;  // ZeroValue unless a number, reference or result
    TokenType type = TokenType::Pending;

    Token() = default;
    Token(TokenType t, std::u16string s) : text(std::move(s)), type(t) {}
};
static_assert(sizeof(Token) <= 56, "a token grew; a tape holds millions");

// A line's tokens in order; navigation is by index, -1 meaning none.
using TokenList = std::vector<Token>;

// Pending, VariableName, PercentSign, PercentAmount, Equals, Comment, Space.
bool IsInsignificant(TokenType t);
inline bool IsMeaningful(TokenType t) { return !IsInsignificant(t); }

int NextMeaningful(const TokenList& tokens, int i);      // after i, excluding i
int PreviousMeaningful(const TokenList& tokens, int i);  // before i, excluding i
int FirstMeaningful(const TokenList& tokens);            // from 0, including it
int FirstOfExpression(const TokenList& tokens, int i);   // walks back to the line start

}  // namespace sv
