#pragma once
// Tokens of a tape line. A line's text is always the concatenation of its
// tokens' texts; the view colours by the fixed type numbers.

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

// A token's text: most are a blank run, an operator, a number or a word, so up
// to 11 characters live inside it and only longer ones take the heap. 24 bytes,
// against 32 for a std::u16string that keeps just 7. One byte of it is the
// holder's (a token keeps its type there): a copy or a move constructs it along,
// an assignment leaves it as it was.
class TokenText {
public:
    static constexpr size_t npos = std::u16string_view::npos;
    static constexpr size_t kInline = 11;

    TokenText() noexcept {
        small_.size = 0;
        small_.spare = 0;
    }
    TokenText(std::u16string_view s) { Init(s.data(), s.size()); }
    TokenText(const std::u16string& s) { Init(s.data(), s.size()); }
    TokenText(const char16_t* s) : TokenText(std::u16string_view(s)) {}
    TokenText(size_t n, char16_t c);
    TokenText(const TokenText& o) {
        Init(o.data(), o.size());
        SetSpare(o.Spare());
    }
    TokenText(TokenText&& o) noexcept;
    TokenText& operator=(const TokenText& o) { return assign(std::u16string_view(o)); }
    TokenText& operator=(TokenText&& o) noexcept;
    TokenText& operator=(std::u16string_view s) { return assign(s); }
    TokenText& operator=(const std::u16string& s) { return assign(std::u16string_view(s)); }
    TokenText& operator=(const char16_t* s) { return assign(std::u16string_view(s)); }
    ~TokenText() {
        if (OnHeap()) delete[] heap_.ptr;
    }

    size_t size() const { return OnHeap() ? heap_.size : small_.size; }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    const char16_t* data() const { return OnHeap() ? heap_.ptr : small_.chars; }
    char16_t* data() { return OnHeap() ? heap_.ptr : small_.chars; }
    const char16_t* begin() const { return data(); }
    const char16_t* end() const { return data() + size(); }
    char16_t* begin() { return data(); }
    char16_t* end() { return data() + size(); }
    char16_t operator[](size_t i) const { return data()[i]; }
    char16_t& operator[](size_t i) { return data()[i]; }
    char16_t front() const { return data()[0]; }
    char16_t back() const { return data()[size() - 1]; }
    operator std::u16string_view() const { return {data(), size()}; }
    std::u16string str() const { return {data(), size()}; }
    std::u16string substr(size_t pos, size_t n = npos) const {
        return std::u16string(std::u16string_view(*this).substr(pos, n));
    }

    TokenText& assign(std::u16string_view s) {
        // Most texts are short: copied in place, forwards, which is also right
        // when s lies within this text.
        if (!OnHeap() && s.size() <= kInline) {
            CopyInline(s.data(), s.size());
            return *this;
        }
        return AssignLong(s);
    }
    TokenText& assign(size_t n, char16_t c);
    TokenText& assign(const std::u16string& s, size_t pos, size_t n) {
        return assign(std::u16string_view(s).substr(pos, n));
    }
    TokenText& insert(size_t pos, size_t n, char16_t c);
    char16_t* insert(const char16_t* at, char16_t c) {
        const size_t pos = static_cast<size_t>(at - data());
        insert(pos, 1, c);
        return data() + pos;
    }
    TokenText& erase(size_t pos = 0, size_t n = npos);
    void clear() { Resize(0); }
    TokenText& append(std::u16string_view s);
    TokenText& operator+=(std::u16string_view s) { return append(s); }
    TokenText& operator+=(char16_t c) { return append(std::u16string_view(&c, 1)); }
    void push_back(char16_t c) { append(std::u16string_view(&c, 1)); }
    size_t find(char16_t c, size_t pos = 0) const { return std::u16string_view(*this).find(c, pos); }

    friend bool operator==(const TokenText& a, const TokenText& b) {
        return std::u16string_view(a) == std::u16string_view(b);
    }
    friend bool operator==(const TokenText& a, std::u16string_view b) { return std::u16string_view(a) == b; }
    friend bool operator==(const TokenText& a, const std::u16string& b) {
        return std::u16string_view(a) == std::u16string_view(b);
    }
    friend bool operator==(const TokenText& a, const char16_t* b) {
        return std::u16string_view(a) == std::u16string_view(b);
    }
    friend std::u16string operator+(std::u16string_view a, const TokenText& b) {
        std::u16string s(a);
        s += std::u16string_view(b);
        return s;
    }

    // The holder's byte; both forms leave byte 22 alone.
    uint8_t Spare() const { return reinterpret_cast<const uint8_t*>(this)[kSpareOffset]; }
    void SetSpare(uint8_t b) { reinterpret_cast<uint8_t*>(this)[kSpareOffset] = b; }

private:
    static constexpr uint8_t kOnHeap = 0xFF;
    static constexpr size_t kSpareOffset = 22;
    bool OnHeap() const { return small_.size == kOnHeap; }
    void Init(const char16_t* s, size_t n) {
        small_.size = 0;
        small_.spare = 0;
        if (n <= kInline)
            CopyInline(s, n);
        else
            InitLong(s, n);
    }
    void InitLong(const char16_t* s, size_t n);
    TokenText& AssignLong(std::u16string_view s);
    void CopyInline(const char16_t* s, size_t n) {
        for (size_t i = 0; i < n; ++i) small_.chars[i] = s[i];
        small_.size = static_cast<uint8_t>(n);
    }
    // Makes room for n characters (keeping the first min(n, size) of them) and
    // sets the size to n.
    void Resize(size_t n);

    // Both forms keep their tag in the last byte: the inline size, or kOnHeap.
    struct Small {
        char16_t chars[kInline];
        uint8_t spare;
        uint8_t size;
    };
    struct Heap {
        char16_t* ptr;
        uint32_t size;
        uint32_t capacity;
        uint8_t spare[7];
        uint8_t tag;
    };
    static_assert(offsetof(Small, spare) == kSpareOffset && offsetof(Heap, spare) + 6 == kSpareOffset);
    union {
        Small small_;
        Heap heap_;
    };
};
static_assert(sizeof(TokenText) == 24, "a token's text grew; a tape holds millions");

// A tape holds millions of these: 32 bytes, no pointer back to the line (the
// code that reads a token knows its line); the type lives in the text's spare byte.
struct Token {
    TokenText text;
    PackedDecimal value;  // ZeroValue unless a number, reference or result

    Token() = default;
    Token(TokenType t, std::u16string_view s) : text(s) { SetType(t); }
    Token(const Token&) = default;
    Token(Token&&) noexcept = default;
    Token& operator=(const Token& o) {
        text = o.text;
        value = o.value;
        SetType(o.Type());
        return *this;
    }
    Token& operator=(Token&& o) noexcept {
        const TokenType t = o.Type();
        text = std::move(o.text);
        value = std::move(o.value);
        SetType(t);
        return *this;
    }

    TokenType Type() const { return static_cast<TokenType>(text.Spare()); }
    void SetType(TokenType t) { text.SetSpare(static_cast<uint8_t>(t)); }
};
static_assert(sizeof(Token) <= 32, "a token grew; a tape holds millions");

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
