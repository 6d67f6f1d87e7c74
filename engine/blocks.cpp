#include <algorithm>

#include "engine/evaluate.h"
#include "engine/line_rules.h"
#include "engine/tape.h"

namespace sv {
namespace {

// A block's checks mark the line they fail on (12, 9, 15) over the marks of
// blocks (3 included), but never over an error of the line's own reading: a
// reference to a removed variable (5) must keep saying so, as the block's error
// handling drops 9 and 12 again once the line is no longer the block's first,
// and the stale value would then count.
void MarkBlockCheck(TapeLine& line, int error) {
    if (line.error == ErrNone || line.error == ErrFirstOperator || line.error == ErrPercentWithoutValue ||
        line.error == ErrPercentPrecedence || line.error == ErrInvalidCalculation)
        line.error = error;
}

bool IsKind(const TapeLine* line, LineKind kind) { return line && line->kind == kind; }

// A block's expression buffer keeps up to this capacity for the next block.
constexpr size_t kKeptExpressionCapacity = 1 << 14;


void PushToken(Expression& e, TokenType type, char16_t op, const DecimalValue& value) {
    e.Push(type, op ? std::u16string_view(&op, 1) : std::u16string_view(), value);
}

// Binding strength of a line for the percent-precedence check.
int BindingStrength(const TapeLine* line) {
    if (!line) return -1;
    int f = FirstMeaningful(line->tokens);
    if (f >= 0 && line->tokens[static_cast<size_t>(f)].Type() == TokenType::Operator)
        return Precedence(line->tokens[static_cast<size_t>(f)], line->text);
    if (line->kind == LineKind::Calculation || line->kind == LineKind::VariableDefinition)
        return 1;
    return -1;
}

// The signed value of a result line. Written by SetResult the value carries
// the sign and the operator matches it; after its text was read again the value
// is the unsigned number, and the operator is what tells the sign.
DecimalValue SignedResultValue(const TapeLine& line) {
    const DecimalValue& v = line.value;
    if (LineOperator(line) == u'-' && !v.IsNegative() && !v.IsZero() && !v.IsNaN())
        return v.Negate();
    return v;
}

}  // namespace

int Tape::ComputeBlock(int index, bool computeOnly, DecimalValue* out, BlockEdit edit) {
    const int count = LineCount();
    if (index < 0 || index >= count) return -1;

    auto calc = [&](int i) { return IsKind(Line(i), LineKind::Calculation); };
    int head = index;
    while (head > 0 && calc(head)) --head;
    int first = calc(head) ? head : head + 1;
    int end = first;
    while (end < count && calc(end)) ++end;

    BlockExpression& block = blockExpression_;
    const TokenList& expr = block.expression.tokens;
    block.expression.Clear();
    block.lines.clear();
    block.expression.tokens.reserve(static_cast<size_t>(end - first) * 2 + 1);
    block.lines.reserve(static_cast<size_t>(end - first) * 2 + 1);
    auto push = [&block](TokenType type, char16_t op, const DecimalValue& value, TapeLine* line) {
        PushToken(block.expression, type, op, value);
        block.lines.push_back(line);
    };
    bool failed = false;
    // Error 3 marks the result line of a failed block; on a line with no block
    // right above its separator (deleted, reopened, turned into text) it is the
    // mark of a block that is gone and would fail this one for nothing.
    auto dropOrphanedFailure = [&](int i) {
        TapeLine& l = *lines[static_cast<size_t>(i)];
        if (l.error == ErrInvalidCalculation && !(i >= 2 && IsKind(Line(i - 1), LineKind::Separator) && calc(i - 2)))
            l.error = ErrNone;
    };
    if (first == head + 1) {
        TapeLine& h = *lines[static_cast<size_t>(head)];
        dropOrphanedFailure(head);
        if (IsResultVariableLine(h)) {
            push(TokenType::Number, 0, SignedResultValue(h), &h);
            if (h.error != ErrNone) failed = true;
        }
    }
    if (first < end) CheckFirstOperator(first, *lines[static_cast<size_t>(first)]);

    for (int i = first; i < end; ++i) {
        TapeLine& line = *lines[static_cast<size_t>(i)];
        dropOrphanedFailure(i);
        const bool hasValue = !expr.empty();
        const bool percent = line.percentOperand >= 0 &&
                             line.percentOperand < static_cast<int>(line.tokens.size());
        if (line.error != ErrNone) {
            // 9 and 12 only matter on the block's first value; a stale 15 on a
            // percent line is decided again by CheckPercentLine below.
            if ((line.error == ErrPercentWithoutValue || line.error == ErrFirstOperator) &&
                hasValue)
                line.error = ErrNone;
            else if (!(line.error == ErrPercentPrecedence && percent && hasValue))
                failed = true;
        }
        if (hasValue) {
            char16_t op = LineOperator(line);
            if (!IsOperatorChar(op)) op = u'+';
            if (!percent) {
                push(TokenType::Operator, op, ZeroValue(), &line);
                push(TokenType::Number, 0, line.value, &line);
            } else if (CheckPercentLine(i, line)) {
                DecimalValue p =
                    ResolveValue(line.tokens[static_cast<size_t>(line.percentOperand)], &line);
                if (op != u'+' && op != u'-') p = p.Divide(HundredValue());
                push(TokenType::Operator, op, ZeroValue(), &line);
                push(TokenType::PercentValue, 0, p, &line);
            } else {
                failed = true;
            }
        } else {
            if (percent) {
                MarkBlockCheck(line, ErrPercentWithoutValue);
                failed = true;
            }
            // Appended even for a failed first line, so the block still gets
            // its result line (with error 3).
            DecimalValue v = line.value;
            if (i > 0 && IsKind(Line(i - 1), LineKind::Separator))
                v = SignedResultValue(line);
            else if (LineOperator(line) == u'-')
                v = v.Negate();
            push(TokenType::Number, 0, v, &line);
        }
    }
    if (expr.empty()) return -1;

    DecimalValue total = ZeroValue();
    if (!failed &&
        !Evaluate(expr, block.expression.text, 0, total, decimals, roundResults, {nullptr, &block.lines}))
        failed = true;
    if (failed) total = ZeroValue();
    block.expression.Clear();
    block.lines.clear();
    if (block.expression.tokens.capacity() > kKeptExpressionCapacity) block = BlockExpression();  // after a huge block
    if (out) *out = total;
    if (computeOnly) return end;

    // Laid out after the evaluation, so percent lines find their amounts.
    for (int i = first; i < end && i < LineCount(); ++i) {
        if (i == caretLine && edit.caretAsTyped) continue;
        lines[static_cast<size_t>(i)]->Reformat(LaysOutAsResult(i), true);
    }

    if (edit.close && !IsKind(Line(end), LineKind::Separator)) InsertSeparator(end);
    const int r = end + 1;
    TapeLine* result = Line(r);
    // Result lines only ever stand right below the separator that closes the block.
    const bool closed = IsKind(Line(end), LineKind::Separator);
    bool qualifies =
        closed && result &&
        (result->kind == LineKind::Calculation || IsResultVariableLine(*result));
    if (qualifies) {
        result->SetResult(total);
    } else if (edit.close && closed) {
        result = InsertLine(r, u"");
        if (result) {
            result->SetResult(total);
            qualifies = true;
        }
    }
    result = Line(r);
    if (qualifies && result) {
        result->error = failed ? ErrInvalidCalculation : ErrNone;
        result->SetOperator(result->value.Get().IsNegative() ? u'-' : u'+');
        if (r != caretLine || !edit.caretAsTyped) result->Reformat(true);
    }
    return r + 1;
}

int Tape::Recompute(int index, bool computeOnly, DecimalValue* out) {
    if (computeOnly) return ComputeBlock(index, true, out);
    return Recompute(index, SetOffEdit());
}

int Tape::Recompute(int index, BlockEdit edit) {
    int next = ComputeBlock(index, false, nullptr, edit);
    // Each result line opens the next block: carry the subtotal down the chain.
    // A result line closed at once by another separator is a block on its own,
    // and its total still goes on to the result line below that separator.
    while (next >= 0) {
        int from = next;
        if (!IsKind(Line(next), LineKind::Calculation)) {
            if (!IsKind(Line(next), LineKind::Separator) || !IsKind(Line(next - 1), LineKind::Calculation) ||
                !FollowsSeparator(next - 1))
                break;
            from = next - 1;
        }
        int after = ComputeBlock(from, false, nullptr, edit);
        if (after <= next) break;
        next = after;
    }
    return next;
}

bool Tape::RecomputeBlockAt(int index) { return RecomputeChainAt(index, SetOffEdit()) >= 0; }

bool Tape::RecomputeBlockAt(int index, BlockEdit edit) { return RecomputeChainAt(index, edit) >= 0; }

int Tape::RecomputeChainAt(int index) { return RecomputeChainAt(index, SetOffEdit()); }

int Tape::RecomputeChainAt(int index, BlockEdit edit) {
    if (index < 0 || index >= LineCount() || LineCount() < 2) return -1;
    int k = index;
    const TapeLine* at = Line(index);
    if (at->kind == LineKind::Separator) {
        // A separator on the second line closes a block of the first line alone.
        if (index >= 1) k = index - 1;
    } else if ((at->kind == LineKind::Calculation || IsResultVariableLine(*at)) && index > 0 &&
               IsKind(Line(index - 1), LineKind::Separator) && IsKind(Line(index - 2), LineKind::Calculation)) {
        // The result line of the block above, also one that names its total (the
        // block gives it its failure mark back); below a separator that closes no
        // block the line opens a block of its own.
        k = index - 2;
    }
    const TapeLine* line = Line(k);
    if (!IsKind(line, LineKind::Calculation)) return -1;
    auto joins = [](const TapeLine* l) {
        return l && (l->kind == LineKind::Calculation || l->kind == LineKind::Separator ||
                     IsResultVariableLine(*l));
    };
    // A lone calculation line among other lines is no block.
    if (!joins(Line(k - 1)) && !joins(Line(k + 1))) return -1;
    return std::max(Recompute(k, edit), 0);
}

void Tape::RecomputeAfterChange(TapeLine& line) {
    const int i = IndexOf(&line);
    if (i < 0) return;
    TapeLine* below = Line(i + 1);
    if (IsKind(below, LineKind::Calculation)) {
        RecomputeBlockAt(i + 1);
    } else if (IsKind(below, LineKind::Separator)) {
        // Only a real result line is cleared: a text line below the separator
        // is the user's and stays as it is.
        TapeLine* result = Line(i + 2);
        if (result && (result->kind == LineKind::Calculation || IsResultVariableLine(*result))) {
            result->SetResult(ZeroValue());
            // The block it failed for has gone with its total.
            if (result->error == ErrInvalidCalculation) result->error = ErrNone;
            // The zero takes the column every total stands in.
            if (i + 2 != caretLine || !caretAsTyped) result->Reformat(true);
        }
        RecomputeBlockAt(i + 3);
    }
}

void Tape::RecomputeAll() { RecomputeAll(SetOffEdit()); }

void Tape::RecomputeAll(BlockEdit edit) {
    int i = 0;
    while (i < LineCount() - 1) {
        if (IsKind(Line(i), LineKind::Calculation) && IsKind(Line(i + 1), LineKind::Calculation))
            i = std::max(Recompute(i, edit), i + 1);
        else
            ++i;
    }
}

bool Tape::CheckFirstOperator(int index, TapeLine& line) {
    const int f = FirstMeaningful(line.tokens);
    if (f < 0 || line.tokens[static_cast<size_t>(f)].Type() != TokenType::Operator) return true;
    const std::u16string_view op = line.TextOf(f);
    if (op.empty() || op[0] == u'+' || op[0] == u'-' || op[0] == u' ') return true;
    const TapeLine* above = Line(index - 1);
    if (above && IsResultVariableLine(*above)) return true;
    MarkBlockCheck(line, ErrFirstOperator);
    return false;
}

bool Tape::CheckPercentLine(int index, TapeLine& line) {
    if (line.percentOperand < 0) return true;
    const TapeLine* above = Line(index - 1);
    if (!IsKind(above, LineKind::Calculation) && !IsKind(above, LineKind::VariableDefinition)) {
        MarkBlockCheck(line, ErrPercentWithoutValue);
        return false;
    }
    if (line.error == ErrPercentPrecedence) line.error = ErrNone;
    const TapeLine* below = Line(index + 1);
    if (IsKind(below, LineKind::Calculation) && BindingStrength(below) > BindingStrength(&line)) {
        MarkBlockCheck(line, ErrPercentPrecedence);
        return false;
    }
    return true;
}

void Tape::InsertSeparator(int index) {
    index = std::clamp(index, 0, LineCount());
    InsertLine(index, SeparatorText());
}

std::u16string Tape::ComputeSelectionTotal(const Selection& sel) const {
    if (sel.IsEmpty() || sel.startLine < 0 || sel.endLine < sel.startLine) return {};
    const bool oneLine = sel.startLine == sel.endLine;
    const bool endCounts = sel.endColumn > 0 || oneLine;
    const int last = std::min(endCounts ? sel.endLine : sel.endLine - 1, LineCount() - 1);
    if (last - sel.startLine + 1 > 100) return {};

    Expression e;
    const TokenList& expr = e.tokens;
    for (int i = sel.startLine; i <= last; ++i) {
        const TapeLine& line = *lines[static_cast<size_t>(i)];
        if (line.kind != LineKind::Calculation && line.kind != LineKind::VariableDefinition)
            continue;
        if (i > 0 && IsKind(Line(i - 1), LineKind::Separator)) return {};
        char16_t op = LineOperator(line);
        if (!IsOperatorChar(op)) op = u'+';
        if (line.percentOperand >= 0 &&
            line.percentOperand < static_cast<int>(line.tokens.size())) {
            if (expr.empty()) return {};
            // + and - lines hold their signed amount; *, / and ^ lines apply
            // the percentage itself, as in the block.
            DecimalValue v = line.value;
            if (op == u'+' || op == u'-') {
                op = u'+';
            } else {
                v = line.tokens[static_cast<size_t>(line.percentOperand)].value.Get().Divide(
                    HundredValue());
            }
            PushToken(e, TokenType::Operator, op, ZeroValue());
            PushToken(e, TokenType::Number, 0, v);
            continue;
        }
        // Copies of the tokens that lie wholly inside the selection. They carry
        // no line: a selection total never marks errors on the tape.
        int column = 0;
        for (const Token& t : line.tokens) {
            const int from = column;
            column += static_cast<int>(t.Length());
            if (!IsMeaningful(t.Type())) continue;
            if (i == sel.startLine && from < sel.startColumn) continue;
            if (i == sel.endLine && column > sel.endColumn) break;
            if (expr.empty() && line.kind == LineKind::Calculation && op != u'+' && op != u'-')
                return {};
            const std::u16string_view text = line.TextOf(t);
            DecimalValue value = t.value;
            TokenType type = t.Type();
            if (type == TokenType::VariableReference) {
                const Variable* v = FindVariable(text);
                type = TokenType::Number;
                if (!v || !v->valid)
                    value = UndefinedValue();
                else
                    value = !text.empty() && text[0] == u'-' ? v->value.Negate() : v->value;
            }
            e.Push(type, text, value);
        }
    }
    if (expr.empty()) return {};
    // Evaluate skips a leading operator; a leading minus must still count.
    if (expr[0].Type() == TokenType::Operator && TextOf(e.text, expr[0]) == u"-") {
        if (expr.size() > 1 && expr[1].Type() == TokenType::Number) {
            e.tokens[1].value = expr[1].value.Get().Negate();
        } else {
            Token zero(TokenType::Number, 0, 0);
            zero.value = ZeroValue();
            e.tokens.insert(e.tokens.begin(), std::move(zero));
        }
    }
    DecimalValue total;
    if (!Evaluate(expr, e.text, 0, total, decimals, roundResults, {})) return {};
    return FormatNumber(total, roundLines || roundResults, decimals, decimalSeparator,
                        ThousandsForDisplay(), false);
}

void TapeLine::SetResult(const DecimalValue& v) {
    const int decimals = tape ? tape->decimals : 2;
    DecimalValue result = tape && tape->roundResults ? RoundToDecimals(v, decimals) : v;
    if (result.IsZero() && result.IsNegative()) result = ZeroValue();
    value = result;
    int op = FirstMeaningful(tokens);
    if (op < 0 || tokens[static_cast<size_t>(op)].Type() != TokenType::Operator) {
        SetOperator(result.IsNegative() ? u'-' : u'+');
        op = FirstMeaningful(tokens);
    }
    if (op < 0) return;
    const std::u16string number =
        tape ? FormatNumber(result, tape->roundResults, decimals, tape->decimalSeparator,
                            tape->ThousandsForDisplay(), true)
             : FormatNumber(result, false, decimals, u'.', 0, true);
    const int next = NextMeaningful(tokens, op);
    // The same total again leaves the text, and so the layout, as they are.
    bool textChanged = true;
    if (next < 0) {
        Token num(TokenType::Number, 0, 0);
        num.value = result;
        InsertToken(op + 1, std::move(num), number);
        InsertToken(op + 2, Token(TokenType::Space, 0, 0), u" ");
    } else {
        Token& t = tokens[static_cast<size_t>(next)];
        textChanged =
            !(t.Type() == TokenType::Number && TextOf(t) == number && t.value.Get().NumericEquals(result));
        if (t.Type() == TokenType::Number || t.Type() == TokenType::VariableReference) {
            // A reference typed on a result line gives way to the total.
            t.SetType(TokenType::Number);
            t.value = result;
            SetTokenText(next, number);
        }
    }
    if (textChanged) TextChanged();
    if (IsResultVariableLine(*this)) {
        if (variable) variable->Reevaluate(FirstMeaningful(tokens));
    } else {
        kind = LineKind::Calculation;
    }
}

bool TapeLine::SetOperator(char16_t op) {
    if (!IsOperatorChar(op)) return false;
    const int f = FirstMeaningful(tokens);
    const std::u16string_view opText(&op, 1);
    if (f >= 0 && tokens[static_cast<size_t>(f)].Type() == TokenType::Operator) {
        if (TextOf(f) == opText) return true;  // nothing changes, and the layout stays valid
        SetTokenText(f, opText);
    } else if (f >= 0) {
        InsertToken(f, Token(TokenType::Operator, 0, 0), opText);
        if (percentOperand >= f) ++percentOperand;
    } else if (!tokens.empty() && tokens.front().Empty()) {
        Token& t = tokens.front();
        t.SetType(TokenType::Operator);
        t.value = ZeroValue();
        SetTokenText(0, opText);
    } else {
        // Never overwrite text the line already shows.
        InsertToken(0, Token(TokenType::Operator, 0, 0), opText);
        if (percentOperand >= 0) ++percentOperand;
    }
    TextChanged();
    return true;
}

}  // namespace sv
