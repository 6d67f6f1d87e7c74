#pragma once
// Expression evaluation (shunting yard into postfix, operand-stack reduction)
// and the built-in functions.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/token.h"

namespace sv {

class TapeLine;

// The line each token of an expression belongs to, where errors and a percent
// line's amount are written: one line for all tokens, or one per token (a block
// gathers its lines' values). Null: nothing is marked.
struct ExpressionLines {
    TapeLine* line = nullptr;
    const std::vector<TapeLine*>* perToken = nullptr;
    TapeLine* At(int i) const {
        return perToken ? (*perToken)[static_cast<size_t>(i)] : line;
    }
};

// Evaluates tokens[start..end) (the expression runs to the end of the list);
// source is the text the tokens' spans are cut from. Returns true with out set
// (padded to decimals). Failures: an operator short of operands returns false and
// leaves out unchanged; an Error result (NaN operand, division by zero, which
// sets error 13 on the divisor's line) sets out to 0 padded and returns false;
// more or fewer than one operand left sets error 1 on the line of tokens[start]
// and out to 0 padded, false.
bool Evaluate(const TokenList& tokens, std::u16string_view source, int start, DecimalValue& out, int decimals,
              bool roundResults, ExpressionLines lines);
// The same into a line's own value, which a percent line of the expression may
// write meanwhile: what "unchanged" leaves is then that write.
bool Evaluate(const TokenList& tokens, std::u16string_view source, int start, PackedDecimal& out, int decimals,
              bool roundResults, ExpressionLines lines);

// An expression gathered from several lines (a block, a selection): the tokens
// and a text of their own that their spans are cut from.
struct Expression {
    TokenList tokens;
    std::u16string text;
    void Push(TokenType type, std::u16string_view s, const DecimalValue& v);
    void Clear();
};

int Precedence(const Token& token, std::u16string_view source);

struct BuiltinFunction {
    std::u16string_view name;
    int parameterCount;
    int id;
};

bool IsFunctionName(std::u16string_view text);  // compared lower-cased
const BuiltinFunction* FindFunction(std::u16string_view text);
// Dispatch of the function table; decimals is the tape's setting (2 without a line).
DecimalValue CallFunction(const BuiltinFunction& fn, std::span<const DecimalValue> args,
                          int decimals);

}  // namespace sv
