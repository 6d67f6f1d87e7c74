/*
 * Computes the value of an infix expression held as a token list. Brackets are checked first; then
 * a shunting yard walks the meaningful tokens and hands each postfix item at once to a reducer,
 * which keeps operands on one stack and applies operators and built-in functions to them. The
 * result is padded to the wanted decimals and written to the caller's output. Evaluation also
 * changes the tape lines behind the tokens: syntax errors and divisions by zero set a line's
 * error, and a percent operand overwrites its line's value. Function names are looked up in a
 * constant table whose ids select the computation.
 */
#include "engine/evaluate.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "engine/tape.h"

namespace sv {
namespace {

// 180 / pi in double precision.
constexpr double kDegreeFactor = 57.29577951308232;

// These ids tie the table below to the switches that compute. CallFunction handles kSqrt, kExp,
// kAbs and kRound itself in decimal and passes the others to ViaDouble, where an id without a case
// yields NaN.
enum FunctionId {
    kCos = 1, kSin = 2, kTan = 3, kCosh = 4, kSinh = 5, kTanh = 6, kLog = 7, kLn = 8,
    kSqrt = 10, kAcos = 11, kAsin = 12, kAtan = 13, kExp = 14, kAbs = 15, kRound = 16,
};

// Fixed at compile time, so it is complete before the first tape exists and
// needs no locking.
constexpr std::array<BuiltinFunction, 15> kFunctionTable{{
    {u"abs", 1, kAbs},   {u"acos", 1, kAcos}, {u"asin", 1, kAsin}, {u"atan", 1, kAtan},
    {u"cos", 1, kCos},   {u"cosh", 1, kCosh}, {u"exp", 1, kExp},   {u"ln", 1, kLn},
    {u"log", 1, kLog},   {u"round", 2, kRound}, {u"sin", 1, kSin}, {u"sinh", 1, kSinh},
    {u"sqrt", 1, kSqrt}, {u"tan", 1, kTan},   {u"tanh", 1, kTanh},
}};

// An evaluation token: a private copy of an operand or operator, or a result.
// src indexes the caller's token list (-1 for made tokens); references are
// resolved through it only when their value is used.
struct Item {
    TokenType type = TokenType::Pending;
    // For operators and functions this must be a real index, since ApplyOperator and the function
    // step read the token back through it without a check.
    int src = -1;
    // May be null, so it is tested before an error or a value is written through it.
    TapeLine* line = nullptr;
    DecimalValue value;
};

// For a reference the item's own value is ignored and the token is resolved on each call, so
// ApplyOperator fetches each operand once and keeps the result.
DecimalValue ValueOf(const TokenList& tokens, std::u16string_view source, const Item& item) {
    if (item.type == TokenType::VariableReference && item.src >= 0) {
        const Token& t = tokens[static_cast<size_t>(item.src)];
        return ResolveValue(t, TextOf(source, t), item.line);
    }
    return item.value;
}

// Empty text gives 0, which matches no operator: Precedence then answers -1 and ApplyOperator an
// Error item.
char16_t OperatorChar(const Token& t, std::u16string_view source) {
    const std::u16string_view text = TextOf(source, t);
    return text.empty() ? u'\0' : text[0];
}

// Only these may be popped by precedence. An open bracket or an argument separator on the operator
// stack therefore ends the popping, which keeps operators outside a bracket or in an earlier
// argument out of reach.
bool IsStackOperator(const Token& t) {
    return t.Type() == TokenType::Operator || t.Type() == TokenType::FunctionName;
}

// Through the double: decimal text -> double -> libm -> "%f" -> decimal, so the
// result carries exactly six decimals.
DecimalValue ViaDouble(const DecimalValue& x, int id) {
    double d = x.ToDouble();
    double r = 0;
    // Trigonometric functions take degrees and the inverse ones return them, while the hyperbolic
    // ones use the argument as it is. For sin 30, 30 / 57.29... is about 0.5236, whose sine prints
    // as "0.500000"; atan 1 gives "45.000000".
    switch (id) {
        case kCos: r = std::cos(d / kDegreeFactor); break;
        case kSin: r = std::sin(d / kDegreeFactor); break;
        case kTan: r = std::tan(d / kDegreeFactor); break;
        case kCosh: r = std::cosh(d); break;
        case kSinh: r = std::sinh(d); break;
        case kTanh: r = std::tanh(d); break;
        case kLog: r = std::log10(d); break;
        case kLn: r = std::log(d); break;
        case kAcos: r = std::acos(d) * kDegreeFactor; break;
        case kAsin: r = std::asin(d) * kDegreeFactor; break;
        case kAtan: r = std::atan(d) * kDegreeFactor; break;
        default: return UndefinedValue();
    }
    // "%f" would print "inf"/"nan", which the decimal reader takes as numbers.
    if (!std::isfinite(r)) return UndefinedValue();
    char buf[400];  // the largest double prints as 309 digits plus ".000000"
    std::snprintf(buf, sizeof buf, "%f", r);
    DecimalValue v = DecimalValue::FromAscii(buf);
    // A tiny negative result prints as "-0.000000"; keep zero unsigned.
    if (v.IsZero() && v.IsNegative()) v = v.Abs();
    return v;
}

// Applies a binary operator to two evaluation tokens; see the percent rule below.
Item ApplyOperator(const TokenList& tokens, std::u16string_view source, const Item& opItem, const Item& left,
                   Item& right, int decimals, bool roundResults) {
    const Token& op = tokens[static_cast<size_t>(opItem.src)];
    DecimalValue l = ValueOf(tokens, source, left);
    DecimalValue r = ValueOf(tokens, source, right);
    Item result;
    result.line = opItem.line;
    // NaN stops the evaluation here as an Error item, before it can spread through further
    // arithmetic or reach a percent line.
    if (l.IsNaN() || r.IsNaN()) {
        result.type = TokenType::Error;
        result.value = UndefinedValue();
        return result;
    }
    const char16_t c = OperatorChar(op, source);
    // The null test also protects the write to the percent line at the end.
    const bool percent = right.type == TokenType::PercentValue && right.line != nullptr;
    DecimalValue v;
    // With + and - the percentage is taken of the left operand: 200 + 10% gives amount 200 * (10 /
    // 100) = 20 and v = 220, and the percent line gets 220 - 200 = 20. With - the result is 180
    // and the line gets -20.
    if (percent && (c == u'+' || c == u'-')) {
        DecimalValue amount = l.Multiply(r.Divide(HundredValue()));
        // Rounding the amount before it is added keeps the shown contribution and the total in
        // step: 9.99 + 5% at 2 decimals has amount 0.4995, rounded to 0.50, and gives 10.49.
        if (roundResults) amount = RoundToDecimals(amount, decimals);
        v = c == u'+' ? l.Add(amount) : l.Subtract(amount);
    } else {
        switch (c) {
            case u'+': v = l.Add(r); break;
            case u'-': v = l.Subtract(r); break;
            case u'*': v = l.Multiply(r); break;
            case u'/':
                // Tested before dividing because decNumber without traps would return Infinity for
                // a nonzero dividend, and that would pass as a result. The error goes to the
                // divisor's line; for a computed divisor that is the line of the operator or
                // function that made it.
                if (r.IsZero()) {
                    if (right.line) right.line->error = ErrDivisionByZero;
                    result.type = TokenType::Error;
                    result.value = UndefinedValue();
                    return result;
                }
                v = l.Divide(r);
                break;
            case u'^': v = l.Power(r); break;
            default:
                result.type = TokenType::Error;
                result.value = UndefinedValue();
                return result;
        }
    }
    if (percent) {
        // The percent line shows what it contributed (negative for "-").
        right.type = TokenType::Number;
        right.line->value = v.Subtract(l);
    }
    result.type = TokenType::Intermediate;
    result.value = v;
    return result;
}

// Falls back to 2 decimals when the line is missing or belongs to no tape.
int LineDecimals(const TapeLine* line) {
    return line && line->tape ? line->tape->decimals : 2;
}

}  // namespace

// A higher number binds tighter. The evaluator handles brackets before it asks for a precedence,
// so their 5 plays no part there; the separator's 0 lets it pop all operators of the argument it
// ends.
int Precedence(const Token& token, std::u16string_view source) {
    switch (token.Type()) {
        case TokenType::Operator:
            switch (OperatorChar(token, source)) {
                case u'+': case u'-': return 1;
                case u'*': case u'/': return 2;
                case u'^': return 3;
                default: return -1;
            }
        case TokenType::FunctionName: return 4;
        case TokenType::OpenBracket:
        case TokenType::CloseBracket: return 5;
        case TokenType::ArgumentSeparator: return 0;
        default: return -1;
    }
}

// The match ignores case for ASCII letters only. Text longer than the buffer is refused before the
// copy, so a table name of more than 8 characters would need a larger buffer. The returned pointer
// refers to the constant table and stays valid.
const BuiltinFunction* FindFunction(std::u16string_view text) {
    char16_t lower[8];
    if (text.empty() || text.size() > std::size(lower)) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        lower[i] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    }
    std::u16string_view key(lower, text.size());
    for (const BuiltinFunction& fn : kFunctionTable)
        if (fn.name == key) return &fn;
    return nullptr;
}

bool IsFunctionName(std::u16string_view text) { return FindFunction(text) != nullptr; }

// A missing first argument counts as 0, so cos() gives 1.000000, and surplus arguments are
// ignored.
DecimalValue CallFunction(const BuiltinFunction& fn, std::span<const DecimalValue> args,
                          int decimals) {
    const DecimalValue x = args.empty() ? ZeroValue() : args[0];
    switch (fn.id) {
        case kSqrt: return x.SquareRoot();
        case kExp: return x.Exp();
        case kAbs: return x.Abs();
        case kRound: {
            // Without a second argument round uses the given decimals. A NaN second argument
            // becomes 0, a negative one leaves x unchanged and one above 8 acts as 8, through
            // ToInt32 and RoundToDecimals.
            int d = args.size() >= 2 ? args[1].ToInt32() : decimals;
            return RoundToDecimals(x, d);
        }
        default: return ViaDouble(x, fn.id);
    }
}

namespace {

// Out is DecimalValue or PackedDecimal; both can be assigned from a DecimalValue. A false return
// leaves either a padded zero in out or, when an operator lacks operands, out untouched.
template <class Out>
bool EvaluateInto(const TokenList& tokens, std::u16string_view source, int start, Out& out, int decimals,
                  bool roundResults, ExpressionLines lines) {
    const int count = static_cast<int>(tokens.size());
    TapeLine* firstLine = start >= 0 && start < count ? lines.At(start) : nullptr;
    auto syntaxError = [&] {
        if (firstLine) firstLine->error = ErrSyntax;
        out = PadToDecimals(ZeroValue(), decimals);
        return false;
    };
    // Must come before the first access to tokens[start]; firstLine is null in this case, so no
    // line is marked.
    if (start < 0 || start >= count) return syntaxError();

    int first = IsMeaningful(tokens[static_cast<size_t>(start)].Type())
                    ? start
                    : NextMeaningful(tokens, start);
    // One leading operator is dropped, not applied, as it has no left operand. A second one in a
    // row stays and later runs short of operands.
    if (first >= 0 && tokens[static_cast<size_t>(first)].Type() == TokenType::Operator)
        first = NextMeaningful(tokens, first);
    // Most lines of a tape are one number: what the reduction below would give.
    if (first >= 0 && tokens[static_cast<size_t>(first)].Type() == TokenType::Number &&
        NextMeaningful(tokens, first) < 0) {
        out = PadToDecimals(tokens[static_cast<size_t>(first)].value, decimals);
        return true;
    }

    // A closing bracket without an opening one leaves no postfix at all. Checked
    // up front so that the postfix can be reduced as it is produced.
    int depth = 0;
    // Passing this check guarantees that the closing-bracket loop below finds its open bracket
    // before ops runs empty. Unclosed brackets are accepted: "(2+3" gives 5, because the leftover
    // bracket is ignored when ops is emptied.
    for (int i = first; i >= 0; i = NextMeaningful(tokens, i)) {
        TokenType t = tokens[static_cast<size_t>(i)].Type();
        if (t == TokenType::OpenBracket) {
            ++depth;
        } else if (t == TokenType::CloseBracket) {
            if (depth == 0) return syntaxError();
            --depth;
        }
    }

    // The stacks of a usual expression fit in this buffer; deeper ones spill to the heap.
    alignas(std::max_align_t) std::array<std::byte, 2048> buffer;
    // Declared before the vectors so that it outlives them. It does not reuse memory given up when
    // a vector grows, hence the reserve calls.
    std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
    std::pmr::vector<int> ops(&arena);  // indices into tokens
    std::pmr::vector<Item> stack(&arena);
    std::pmr::vector<DecimalValue> args(&arena);
    ops.reserve(16);
    stack.reserve(16);

    // Reduces one postfix item: 0 go on, 1 an Error result, 2 an operator
    // short of operands.
    auto reduce = [&](Item item) -> int {
        switch (item.type) {
            case TokenType::Number:
            case TokenType::VariableReference:
            case TokenType::Intermediate:
            case TokenType::ArgumentMark:
            case TokenType::PercentValue:
                stack.push_back(item);
                return 0;
            case TokenType::Operator: {
                if (stack.size() < 2) return 2;
                // The right operand was pushed last, so it comes off first; swapping the two would
                // turn 8 - 3 into 3 - 8.
                Item right = stack.back();
                stack.pop_back();
                Item left = stack.back();
                stack.pop_back();
                stack.push_back(ApplyOperator(tokens, source, item, left, right, decimals, roundResults));
                break;
            }
            case TokenType::FunctionName: {
                // The arguments are the operands above the nearest mark.
                size_t mark = stack.size();
                while (mark > 0 && stack[mark - 1].type != TokenType::ArgumentMark) --mark;
                args.clear();
                // Copies from the bottom up, so arguments keep their written order. For 5 +
                // round(2.345, 1) the stack is 5, mark, 2.345, 1: mark ends as 2, both numbers are
                // copied, and the resize to 1 leaves just the 5 below the new result 2.3.
                for (size_t k = mark; k < stack.size(); ++k)
                    args.push_back(ValueOf(tokens, source, stack[k]));
                stack.resize(mark > 0 ? mark - 1 : 0);
                const Token& fnToken = tokens[static_cast<size_t>(item.src)];
                Item result;
                result.line = item.line;
                if (const BuiltinFunction* fn = FindFunction(TextOf(source, fnToken))) {
                    // A NaN from a known function is still an Intermediate: ln(-1) alone evaluates
                    // with a true return, and only an operator using it produces an Error.
                    result.type = TokenType::Intermediate;
                    // Uses the decimals of the function's own tape, not the parameter passed to
                    // the evaluation.
                    result.value = CallFunction(*fn, args, LineDecimals(item.line));
                } else {
                    result.type = TokenType::Error;
                    result.value = UndefinedValue();
                }
                stack.push_back(result);
                break;
            }
            default:
                return 0;  // argument separators and stray brackets
        }
        return stack.back().type == TokenType::Error ? 1 : 0;
    };
    auto popOperator = [&]() -> int {
        const int k = ops.back();
        ops.pop_back();
        const Token& top = tokens[static_cast<size_t>(k)];
        return reduce(Item{top.Type(), k, lines.At(k), {}});
    };

    // Shunting yard with explicit stacks only, so bracket depth never reaches
    // the call stack; each postfix item is reduced as soon as it is produced.
    int status = 0;
    for (int i = first; i >= 0 && status == 0; i = NextMeaningful(tokens, i)) {
        const Token& t = tokens[static_cast<size_t>(i)];
        switch (t.Type()) {
            case TokenType::Number:
            case TokenType::VariableReference:
            case TokenType::PercentValue:
                status = reduce(Item{t.Type(), i, lines.At(i), t.value});
                break;
            case TokenType::OpenBracket:
                ops.push_back(i);
                break;
            case TokenType::CloseBracket:
                // An argument separator met on the way is popped too, and reduce ignores it.
                while (status == 0 &&
                       tokens[static_cast<size_t>(ops.back())].Type() != TokenType::OpenBracket)
                    status = popOperator();
                if (status == 0) ops.pop_back();
                break;
            case TokenType::FunctionName:
                // The mark goes below the arguments now, while the function itself waits in ops
                // until they have been reduced. This is how a function finds its arguments without
                // a declared count.
                status = reduce(Item{TokenType::ArgumentMark, -1, lines.At(i), ZeroValue()});
                [[fallthrough]];
            default: {
                const int p = Precedence(t, source);
                while (status == 0 && !ops.empty()) {
                    const Token& top = tokens[static_cast<size_t>(ops.back())];
                    // Equal precedence also pops, so operators group from the left: 8-3-2 is
                    // (8-3)-2 = 3, and 2^3^2 is (2^3)^2 = 64.
                    if (!IsStackOperator(top) || Precedence(top, source) < p) break;
                    status = popOperator();
                }
                ops.push_back(i);
                break;
            }
        }
    }
    while (status == 0 && !ops.empty()) status = popOperator();

    if (status == 2) return false;  // the caller sets its own error code
    if (status == 1) {
        out = PadToDecimals(ZeroValue(), decimals);
        return false;
    }
    // Catches an expression with no operand at all, where the stack is empty, and operands with no
    // operator between them, such as "2 3", where two remain.
    if (stack.size() != 1) return syntaxError();
    out = PadToDecimals(ValueOf(tokens, source, stack.back()), decimals);
    return true;
}

}  // namespace

bool Evaluate(const TokenList& tokens, std::u16string_view source, int start, DecimalValue& out, int decimals,
              bool roundResults, ExpressionLines lines) {
    return EvaluateInto(tokens, source, start, out, decimals, roundResults, lines);
}

// A separate overload is needed because a PackedDecimal converts only to a temporary DecimalValue,
// which cannot bind to the other overload's non-const reference.
bool Evaluate(const TokenList& tokens, std::u16string_view source, int start, PackedDecimal& out, int decimals,
              bool roundResults, ExpressionLines lines) {
    return EvaluateInto(tokens, source, start, out, decimals, roundResults, lines);
}

// The token records the offset and length of its text, so it must be created before s is appended:
// pushing "12" and then "+" gives offsets 0 and 2.
void Expression::Push(TokenType type, std::u16string_view s, const DecimalValue& v) {
    Token& t = tokens.emplace_back(type, text.size(), s.size());
    t.value = v;
    text.append(s);
}

// Both are emptied together, since token offsets are meaningful only for the text they were built
// with.
void Expression::Clear() {
    tokens.clear();
    text.clear();
}

}  // namespace sv
