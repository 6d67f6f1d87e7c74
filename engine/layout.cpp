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
void InsertLaidOut(TapeLine& line, int at, TokenType type, std::u16string_view text) {
    // Grown by one, not doubled: the layout reserved what it expects to add.
    if (line.tokens.size() == line.tokens.capacity()) line.tokens.reserve(line.tokens.size() + 1);
    line.InsertToken(at, Token(type, 0, 0), text);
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
    const std::u16string_view opText = line.TextOf(operatorIndex);
    const char16_t op = opText.empty() ? u'+' : opText[0];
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
        for (const Token& k : tokens) shape.emplace_back(k.Type(), TextOf(k));
        laidOut = 0;
        Reformat(followsSeparator);
        std::vector<std::pair<TokenType, std::u16string>> after;
        for (const Token& k : tokens) after.emplace_back(k.Type(), TextOf(k));
        assert(before == text && shape == after);
#endif
        return;
    }
    if (const size_t want = LayoutReserve(tokens); tokens.capacity() < want) tokens.reserve(want);
    // The tokens are edited in a working copy of the text that keeps its room
    // from line to line; the line gets back a string of its own size at the end.
    std::u16string& room = t.layoutText_;
    room.assign(text);
    text.swap(room);
    int w = t.decimals;

    const bool resultVariable = IsResultVariableLine(*this);
    const int firstNumber = FirstOfType(tokens, TokenType::Number);
    if ((resultVariable || IsValueLine(*this)) && firstNumber >= 0) {
        const DecimalValue value = tokens[static_cast<size_t>(firstNumber)].value;
        FormatNumber(t.formatted_, value, t.roundLines, t.decimals, t.decimalSeparator, t.ThousandsForDisplay(),
                     followsSeparator);
        // A number that needs more than 34 digits at these decimals has no text
        // of its own but "?": the line keeps the digits it has, or they are lost.
        if (value.IsNaN() || t.formatted_ != u"?") SetTokenText(firstNumber, t.formatted_);
        const int u = DecimalsIn(TextOf(tokens[static_cast<size_t>(firstNumber)]), t.decimalSeparator);
        if (u > w) w = u + (t.decimals == 0 ? 1 : 0);
    }

    if (!tokens.empty() && tokens.front().Type() == TokenType::Space)
        SetTokenText(0, u" ");
    else
        InsertLaidOut(*this, 0, TokenType::Space, u" ");
    if (tokens.size() < 2 || tokens[1].Type() != TokenType::Operator)
        InsertLaidOut(*this, 1, TokenType::Operator, u"+");
    const int op = 1;

    int h = 0;
    if (resultVariable) {
        const int n = FirstOfType(tokens, TokenType::Number);
        h = n >= 0 ? static_cast<int>(tokens[static_cast<size_t>(n)].Length()) : 0;
    } else {
        for (size_t i = op + 1; i < tokens.size(); ++i)
            if (IsMeaningful(tokens[i].Type())) h += static_cast<int>(tokens[i].Length());
    }

    const std::u16string& pad = Padding(t.indentation + w - h + 2);
    if (op + 1 < static_cast<int>(tokens.size()) && tokens[op + 1].Type() == TokenType::Space)
        SetTokenText(op + 1, pad);
    else
        InsertLaidOut(*this, op + 1, TokenType::Space, pad);

    // The amount needs the block evaluated, with the tokens laid out so far.
    std::u16string amount;
    const int sign = percentOperand >= 0 ? FirstOfType(tokens, TokenType::PercentSign) : -1;
    if (sign >= 0) amount = PercentAmountText(*this, op, blockCurrent);

    int i = 0;
    int lastAppended = -1;
    for (; i < static_cast<int>(tokens.size()); ++i) {
        const Token& token = tokens[static_cast<size_t>(i)];
        if (token.Type() == TokenType::Comment) break;
        if (followsSeparator && token.Type() == TokenType::Number && !token.Empty() &&
            text[token.Start()] == u'-')
            text[token.Start()] = u' ';
        lastAppended = i;
        if (i == sign) {
            if (i + 1 >= static_cast<int>(tokens.size()) ||
                tokens[static_cast<size_t>(i) + 1].Type() != TokenType::PercentAmount)
                InsertLaidOut(*this, i + 1, TokenType::PercentAmount, u"");
            ++i;
            SetTokenText(i, amount);
            lastAppended = i;
        }
    }

    const Token* next = i < static_cast<int>(tokens.size()) ? &tokens[static_cast<size_t>(i)] : nullptr;
    const TokenType lastType = lastAppended >= 0 ? tokens[static_cast<size_t>(lastAppended)].Type() : TokenType::Pending;
    const std::u16string_view nextText = next ? TextOf(*next) : std::u16string_view();
    // Text glued to a percent amount would be read back as part of the amount.
    const bool glued = lastType == TokenType::PercentAmount && next && next->Type() != TokenType::Space &&
                       !nextText.empty() && nextText[0] != u' ' && nextText[0] != u'\t';
    // A minus that ends the line is read as the start of a number still to come;
    // a blank after it would read back as two operators in a row.
    const bool danglingMinus = !next && lastAppended > op && lastType == TokenType::Operator &&
                               TextOf(lastAppended) == u"-";
    if (glued || (IsMeaningful(lastType) && !danglingMinus && (!next || next->Type() != TokenType::Space)))
        InsertLaidOut(*this, i, TokenType::Space, u" ");

    // reserve() on a string that has room already at least doubles it; a big
    // tape keeps every line, so fresh room is taken at the size needed.
    // room still holds the text as the line came in: a line already laid out
    // this way reads as before, so the stamp of its reading still holds.
    const uint64_t read = room == text ? readStamp : 0;
    if (room.capacity() < text.size()) {
        std::u16string fresh;
        fresh.reserve(text.size() + 1);
        room = std::move(fresh);
    }
    room.assign(text);
    text.swap(room);
    if (room.capacity() > 4096) room = std::u16string();  // after a huge line
    TextChanged();
    readStamp = read;
    laidOut = stamp;
}

int TapeLine::ToggleSign() {
    int result = 0;
    const int first = FirstMeaningful(tokens);
    if (first >= 0 && tokens[static_cast<size_t>(first)].Type() == TokenType::Operator) {
        const int next = NextMeaningful(tokens, first);
        if (next < 0 || tokens[static_cast<size_t>(next)].Type() != TokenType::Number) return 0;
        Token& number = tokens[static_cast<size_t>(next)];
        const std::u16string_view digits = TextOf(number);
        // The text decides: a result line shows a negative value without its minus.
        if (!digits.empty() && digits[0] == u'-') {
            SetTokenText(next, std::u16string(digits.substr(1)));
            result = -1;
        } else if (number.value.Get().IsZero()) {
            return 0;
        } else {
            SetTokenText(next, u"-" + std::u16string(digits));
            result = 1;
        }
        number.value = number.value.Get().Negate();
    } else {
        if (tokens.empty() || tokens.front().Type() != TokenType::Space) return 0;
        InsertLaidOut(*this, 1, TokenType::Operator, u"-");
        result = 1;
    }
    TextChanged();
    Retokenize();
    if (tape) tape->Recompute(tape->IndexOf(this));
    return result;
}

}  // namespace sv
