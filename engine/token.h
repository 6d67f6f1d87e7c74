#pragma once
// Tokens of a tape line. A line's tokens always cover its text end to end, in
// order; the view colours by the fixed type numbers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// A typed span of its line's text, and the value of a number, reference or
// result. A tape holds millions: 16 bytes and no text of its own, so a word costs
// no copy and no heap block. The span is read against the text it was cut from
// (TapeLine::TextOf, or an expression's own text).
class Token {
public:
    // Lines are far shorter than this (a file holds at most 2^28 characters).
    static constexpr size_t kMaxSpan = (size_t{1} << 29) - 1;

    Token() = default;
    Token(TokenType t, size_t start, size_t length) { Set(t, start, length); }

    TokenType Type() const { return static_cast<TokenType>(bits_ & kTypeMask); }
    void SetType(TokenType t) { bits_ = (bits_ & ~kTypeMask) | static_cast<uint64_t>(t); }
    size_t Start() const { return static_cast<size_t>(bits_ >> kStartShift & kMaxSpan); }
    size_t Length() const { return static_cast<size_t>(bits_ >> kLengthShift); }
    size_t End() const { return Start() + Length(); }
    bool Empty() const { return Length() == 0; }
    void SetSpan(size_t start, size_t length) { Set(Type(), start, length); }
    // Moves the span by delta characters (text inserted or removed before it).
    void Shift(std::ptrdiff_t delta) { SetSpan(static_cast<size_t>(static_cast<std::ptrdiff_t>(Start()) + delta), Length()); }

    PackedDecimal value;  // ZeroValue unless a number, reference or result

private:
    static constexpr uint64_t kTypeMask = 0x3F;
    static constexpr int kStartShift = 6;
    static constexpr int kLengthShift = 35;
    void Set(TokenType t, size_t start, size_t length) {
        bits_ = static_cast<uint64_t>(t) | static_cast<uint64_t>(start & kMaxSpan) << kStartShift |
                static_cast<uint64_t>(length & kMaxSpan) << kLengthShift;
    }
    uint64_t bits_ = 0;  // type (6 bits), start (29), length (29)
};
static_assert(sizeof(Token) == 16, "a token grew; a tape holds millions");

// The text a token spans in the text it was cut from.
inline std::u16string_view TextOf(std::u16string_view source, const Token& t) {
    const size_t start = t.Start() < source.size() ? t.Start() : source.size();
    return source.substr(start, t.Length());
}

// A line's tokens in order; navigation is by index, -1 meaning none.
using TokenList = std::vector<Token>;

// Pending, VariableName, PercentSign, PercentAmount, Equals, Comment, Space.
// Asked for every token of every line read, so a bit table.
inline bool IsInsignificant(TokenType t) {
    constexpr uint32_t kInsignificant =
        1u << int(TokenType::Pending) | 1u << int(TokenType::VariableName) | 1u << int(TokenType::PercentSign) |
        1u << int(TokenType::PercentAmount) | 1u << int(TokenType::Equals) | 1u << int(TokenType::Comment) |
        1u << int(TokenType::Space);
    const auto bit = static_cast<unsigned>(t);
    return bit < 32 && (kInsignificant >> bit & 1u);
}
inline bool IsMeaningful(TokenType t) { return !IsInsignificant(t); }

// after i, excluding i
inline int NextMeaningful(const TokenList& tokens, int i) {
    const int n = static_cast<int>(tokens.size());
    for (int j = i < -1 ? 0 : i + 1; j < n; ++j)
        if (IsMeaningful(tokens[static_cast<size_t>(j)].Type())) return j;
    return -1;
}
int PreviousMeaningful(const TokenList& tokens, int i);  // before i, excluding i
inline int FirstMeaningful(const TokenList& tokens) { return NextMeaningful(tokens, -1); }  // from 0
int FirstOfExpression(const TokenList& tokens, int i);   // walks back to the line start

}  // namespace sv
