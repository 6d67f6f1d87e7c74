// Column layout of calculation lines and the sign toggle.
#include <algorithm>
#include <array>
#include <cassert>
#ifndef NDEBUG
#include <utility>
#include <vector>
#endif

#include "engine/tape.h"

namespace sv {

namespace {

constexpr int kMaxPadding = 20;

// Blanks 0..20; longer requests are capped so a wide setting cannot run away.
const std::u16string& Padding(int n) {
    static const std::array<std::u16string, kMaxPadding + 1> table = [] {
        std::array<std::u16string, kMaxPadding + 1> t;
        for (int i = 0; i <= kMaxPadding; ++i) t[static_cast<size_t>(i)].assign(static_cast<size_t>(i), u' ');
        return t;
    }();
    return table[static_cast<size_t>(std::clamp(n, 0, kMaxPadding))];
}

// Inserting a token moves every later index; the line's percent operand and the
// start of a result-variable's expression must move with it.
void InsertToken(TapeLine& line, int at, Token token) {
    // Grown by one, not doubled: the layout reserved what it expects to add.
    if (line.tokens.size() == line.tokens.capacity()) line.tokens.reserve(line.tokens.size() + 1);
    line.tokens.insert(line.tokens.begin() + at, std::move(token));
    if (line.percentOperand >= at) ++line.percentOperand;
    if (line.variable && line.variable->line == &line && line.variable->firstToken >= at)
        ++line.variable->firstToken;
}

int FirstOfType(const TokenList& tokens, TokenType type) {
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].Type() == type) return static_cast<int>(i);
    return -1;
}

// Number of characters after the decimal separator, 0 when there is none.
int DecimalsIn(std::u16string_view text, char16_t separator) {
    size_t pos = text.find(separator);
    return pos == std::u16string::npos ? 0 : static_cast<int>(text.size() - pos - 1);
}

std::u16string PercentAmountText(TapeLine& line, int operatorIndex, bool blockCurrent) {
    Tape& tape = *line.tape;
    const char16_t op = line.tokens[static_cast<size_t>(operatorIndex)].text.empty()
                            ? u'+'
                            : line.tokens[static_cast<size_t>(operatorIndex)].text[0];
    std::u16string amount = u" | ";
    if (op == u'+' || op == u'-') {
        // The block's evaluation leaves the signed amount in the line's value.
        if (!blockCurrent) tape.Recompute(tape.IndexOf(&line), true);
        amount += FormatNumber(line.value, tape.roundResults, tape.decimals, tape.decimalSeparator,
                               tape.ThousandsForDisplay(), false);
    } else {
        DecimalValue operand;
        if (line.percentOperand >= 0 && line.percentOperand < static_cast<int>(line.tokens.size()))
            operand = ResolveValue(line.tokens[static_cast<size_t>(line.percentOperand)], &line);
        amount.push_back(op);
        amount += FormatNumber(operand.Divide(HundredValue()), tape.roundResults, tape.decimals,
                               tape.decimalSeparator, tape.ThousandsForDisplay(), false);
    }
    return amount;
}

}  // namespace

size_t LayoutReserve(const TokenList& tokens) {
    const size_t n = tokens.size();
    const bool blank = n > 0 && tokens[0].Type() == TokenType::Space;
    auto at = [&](size_t i) -> const Token* {  // index i once the blank is in place
        const size_t j = blank ? i : i - 1;
        return i == 0 || j >= n ? nullptr : &tokens[j];
    };
    size_t extra = blank ? 0 : 1;
    const bool op = at(1) && at(1)->Type() == TokenType::Operator;
    if (!op) ++extra;
    const Token* afterOp = op ? at(2) : at(1);
    if (!afterOp || afterOp->Type() != TokenType::Space) ++extra;
    size_t comment = n;
    for (size_t i = 0; i < n; ++i) {
        if (tokens[i].Type() == TokenType::PercentSign) {
            if (i + 1 >= n || tokens[i + 1].Type() != TokenType::PercentAmount) ++extra;
            ++extra;  // the amount may need a blank after it
        }
        if (tokens[i].Type() == TokenType::Comment) {
            comment = i;
            break;
        }
    }
    if (comment > 0 && IsMeaningful(tokens[comment - 1].Type()) &&
        (comment == n || tokens[comment].Type() != TokenType::Space))
        ++extra;
    return n + extra;
}

int Tape::LayoutKey() const {
    const LayoutSettings now{roundLines, decimals, indentation, decimalSeparator, ThousandsForDisplay()};
    for (size_t i = layoutKeys_.size(); i-- > 0;)
        if (layoutKeys_[i] == now) return static_cast<int>(i) + 1;
    if (layoutKeys_.size() >= 127) return 0;
    layoutKeys_.push_back(now);
    return static_cast<int>(layoutKeys_.size());
}

void TapeLine::Reformat(bool followsSeparator, bool blockCurrent) {
    if (!tape) return;
    Tape& t = *tape;
    // A percent line's amount comes from its block, so it is always laid out.
    const int key = t.LayoutKey();
    const uint8_t stamp = key ? static_cast<uint8_t>(key | (followsSeparator ? 0x80 : 0)) : 0;
    if (stamp && percentOperand < 0 && laidOut == stamp) {
#ifndef NDEBUG
        // Checked builds lay the line out anyway: skipping must change nothing.
        const std::u16string before = text;
        std::vector<std::pair<TokenType, std::u16string>> shape;
        for (const Token& k : tokens) shape.emplace_back(k.Type(), k.text);
        laidOut = 0;
        Reformat(followsSeparator);
        std::vector<std::pair<TokenType, std::u16string>> after;
        for (const Token& k : tokens) after.emplace_back(k.Type(), k.text);
        assert(before == text && shape == after);
#endif
        return;
    }
    if (const size_t want = LayoutReserve(tokens); tokens.capacity() < want) tokens.reserve(want);
    text.clear();
    int w = t.decimals;

    const bool resultVariable = IsResultVariableLine(*this);
    const int firstNumber = FirstOfType(tokens, TokenType::Number);
    if ((resultVariable || IsValueLine(*this)) && firstNumber >= 0) {
        Token& number = tokens[static_cast<size_t>(firstNumber)];
        FormatNumber(t.formatted_, number.value, t.roundLines, t.decimals, t.decimalSeparator,
                     t.ThousandsForDisplay(), followsSeparator);
        number.text = t.formatted_;
        const int u = DecimalsIn(number.text, t.decimalSeparator);
        if (u > w) w = u + (t.decimals == 0 ? 1 : 0);
    }

    if (!tokens.empty() && tokens.front().Type() == TokenType::Space)
        tokens.front().text = u" ";
    else
        InsertToken(*this, 0, Token(TokenType::Space, u" "));
    if (tokens.size() < 2 || tokens[1].Type() != TokenType::Operator)
        InsertToken(*this, 1, Token(TokenType::Operator, u"+"));
    const int op = 1;

    int h = 0;
    if (resultVariable) {
        const int n = FirstOfType(tokens, TokenType::Number);
        h = n >= 0 ? static_cast<int>(tokens[static_cast<size_t>(n)].text.size()) : 0;
    } else {
        for (size_t i = op + 1; i < tokens.size(); ++i)
            if (IsMeaningful(tokens[i].Type())) h += static_cast<int>(tokens[i].text.size());
    }

    const std::u16string& pad = Padding(t.indentation + w - h + 2);
    if (op + 1 < static_cast<int>(tokens.size()) && tokens[op + 1].Type() == TokenType::Space)
        tokens[op + 1].text = pad;
    else
        InsertToken(*this, op + 1, Token(TokenType::Space, pad));

    // The amount needs the block evaluated; do it before the text is assembled.
    std::u16string amount;
    const int sign = percentOperand >= 0 ? FirstOfType(tokens, TokenType::PercentSign) : -1;
    if (sign >= 0) amount = PercentAmountText(*this, op, blockCurrent);
    size_t size = amount.size() + 1;
    for (const Token& token : tokens) size += token.text.size();
    // reserve() on a string that has room already at least doubles it; a big
    // tape keeps every line, so fresh room is taken at the size needed.
    if (text.capacity() < size) {
        std::u16string room;
        room.reserve(size);
        text = std::move(room);
    }

    int i = 0;
    int lastAppended = -1;
    for (; i < static_cast<int>(tokens.size()); ++i) {
        Token& token = tokens[static_cast<size_t>(i)];
        if (token.Type() == TokenType::Comment) break;
        if (followsSeparator && token.Type() == TokenType::Number && !token.text.empty() &&
            token.text[0] == u'-')
            token.text[0] = u' ';
        text += token.text;
        lastAppended = i;
        if (i == sign) {
            if (i + 1 >= static_cast<int>(tokens.size()) ||
                tokens[static_cast<size_t>(i) + 1].Type() != TokenType::PercentAmount)
                InsertToken(*this, i + 1, Token(TokenType::PercentAmount, u""));
            ++i;
            tokens[static_cast<size_t>(i)].text = amount;
            text += amount;
            lastAppended = i;
        }
    }

    const Token* next = i < static_cast<int>(tokens.size()) ? &tokens[static_cast<size_t>(i)] : nullptr;
    const TokenType lastType = lastAppended >= 0 ? tokens[static_cast<size_t>(lastAppended)].Type() : TokenType::Pending;
    // Text glued to a percent amount would be read back as part of the amount.
    const bool glued = lastType == TokenType::PercentAmount && next && next->Type() != TokenType::Space &&
                       !next->text.empty() && next->text[0] != u' ' && next->text[0] != u'\t';
    // A minus that ends the line is read as the start of a number still to come;
    // a blank after it would read back as two operators in a row.
    const bool danglingMinus = !next && lastAppended > op && lastType == TokenType::Operator &&
                               tokens[static_cast<size_t>(lastAppended)].text == u"-";
    if (glued || (IsMeaningful(lastType) && !danglingMinus && (!next || next->Type() != TokenType::Space))) {
        InsertToken(*this, i, Token(TokenType::Space, u" "));
        text += u' ';
        ++i;
    }
    for (; i < static_cast<int>(tokens.size()); ++i) text += tokens[static_cast<size_t>(i)].text;
    TextChanged();
    laidOut = stamp;
}

int TapeLine::ToggleSign() {
    int result = 0;
    const int first = FirstMeaningful(tokens);
    if (first >= 0 && tokens[static_cast<size_t>(first)].Type() == TokenType::Operator) {
        const int next = NextMeaningful(tokens, first);
        if (next < 0 || tokens[static_cast<size_t>(next)].Type() != TokenType::Number) return 0;
        Token& number = tokens[static_cast<size_t>(next)];
        // The text decides: a result line shows a negative value without its minus.
        if (!number.text.empty() && number.text[0] == u'-') {
            number.text.erase(0, 1);
            result = -1;
        } else if (number.value.Get().IsZero()) {
            return 0;
        } else {
            number.text.insert(0, 1, u'-');
            result = 1;
        }
        number.value = number.value.Get().Negate();
    } else {
        if (tokens.empty() || tokens.front().Type() != TokenType::Space) return 0;
        InsertToken(*this, 1, Token(TokenType::Operator, u"-"));
        result = 1;
    }
    RebuildText();
    Retokenize();
    if (tape) tape->Recompute(tape->IndexOf(this));
    return result;
}

}  // namespace sv
