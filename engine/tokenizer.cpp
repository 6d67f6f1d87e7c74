// Splitting a line into tokens and classifying it. One left-to-right scan builds
// the tokens; a few linear passes then settle references, comments, signs,
// percent and the line kind. Nothing here walks the tape.

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/evaluate.h"
#include "engine/line_rules.h"
#include "engine/tape.h"
#include "resources/string_table.h"

namespace sv {
namespace {

struct ScanSettings {
    char16_t decimalSeparator = u'.';
    char16_t thousandsSeparator = u',';
    int decimals = 2;
    bool roundLines = false;
};

ScanSettings SettingsOf(const Tape* tape) {
    ScanSettings s;
    if (tape) {
        s.decimalSeparator = tape->decimalSeparator;
        s.thousandsSeparator = tape->thousandsSeparator;
        s.decimals = tape->decimals;
        s.roundLines = tape->roundLines;
    }
    return s;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsValueType(TokenType t) {
    return t == TokenType::Number || t == TokenType::VariableReference;
}

// Indices of the tokens that the later passes care about; -1 for none.
struct ScanResult {
    int equals = -1;
    int percent = -1;
};

class Scanner {
public:
    Scanner(TapeLine& line, const ScanSettings& s) : line_(line), text_(line.text), s_(s) {}

    ScanResult Run() {
        const size_t n = text_.size();
        size_t i = 0;
        while (i < n) {
            const char16_t c = text_[i];
            const size_t start = i;
            if (IsBlank(c)) {
                if (i == 0 && n >= 3 && text_[1] == u'-' && text_[2] == u'-') {
                    line_.kind = LineKind::Separator;
                    for (i = 1; i < n && text_[i] == u'-'; ++i) {}
                    if (i < n && text_[i] == u' ') ++i;
                    Push(TokenType::Comment, start, i);
                    continue;
                }
                while (i < n && IsBlank(text_[i])) ++i;
                Push(TokenType::Space, start, i);
            } else if (IsDigit(c)) {
                for (++i; i < n; ++i) {
                    const char16_t d = text_[i];
                    if (!IsDigit(d) && d != s_.decimalSeparator && d != s_.thousandsSeparator) break;
                }
                PushNumber(start, i);
            } else if (IsNameStartChar(c)) {
                for (++i; i < n && (IsNameStartChar(text_[i]) || IsDigit(text_[i])); ++i) {}
                Push(TokenType::Comment, start, i);
            } else if (c == u'%') {
                // The first '%' ends the calculable part of the line.
                result_.percent = Push(TokenType::PercentSign, i, i + 1);
                ++i;
                if (i + 1 < n && text_[i] == u' ' && text_[i + 1] == u'|') {
                    const size_t amount = i;
                    while (i < n && (text_[i] == u' ' || text_[i] == u'|')) ++i;
                    while (i < n && IsAmountChar(text_[i])) ++i;
                    Push(TokenType::PercentAmount, amount, i);
                }
                if (i < n) Push(TokenType::Comment, i, n);
                i = n;
            } else if (c == u'(' && result_.equals >= 0) {
                CheckFunctionBeforeBracket();
                Push(TokenType::OpenBracket, i, i + 1);
                ++i;
            } else if (c == u')') {
                Push(TokenType::CloseBracket, i, i + 1);
                ++i;
            } else if (IsOperatorChar(c)) {
                Push(TokenType::Operator, i, i + 1);
                ++i;
            } else if (c == u';' && haveFunction_) {
                Push(TokenType::ArgumentSeparator, i, i + 1);
                ++i;
            } else if (c == u'=' && result_.equals < 0) {
                result_.equals = Push(TokenType::Equals, i, i + 1);
                ++i;
            } else if (c == u'?' || c == kInfinityChar) {
                PushNumber(i, i + 1);
                ++i;
            } else {
                for (++i; i < n && !IsBlank(text_[i]); ++i) {}
                Push(TokenType::Comment, start, i);
            }
        }
        return result_;
    }

private:
    bool IsAmountChar(char16_t c) const {
        return IsDigit(c) || IsOperatorChar(c) || c == s_.decimalSeparator ||
               c == s_.thousandsSeparator || c == kInfinityChar || c == u'?';
    }

    int Push(TokenType type, size_t from, size_t to) {
        line_.tokens.emplace_back(type, from, to - from);
        const int index = static_cast<int>(line_.tokens.size()) - 1;
        if (type == TokenType::Comment && result_.equals >= 0) commentsAfterEquals_.push_back(index);
        return index;
    }

    void PushNumber(size_t from, size_t to) {
        Token& t = line_.tokens[static_cast<size_t>(Push(TokenType::Number, from, to))];
        t.value = ParseNumber(TextOf(text_, t), s_.decimalSeparator);
        if (s_.roundLines) t.value = RoundToDecimals(t.value, s_.decimals);
    }

    // The nearest word before a bracket of a definition names a function. Only
    // the expression side counts: the defined name may itself be a function name.
    // The comment indices are kept on a stack so that many brackets stay linear.
    void CheckFunctionBeforeBracket() {
        if (commentsAfterEquals_.empty()) return;
        Token& t = line_.tokens[static_cast<size_t>(commentsAfterEquals_.back())];
        if (IsFunctionName(TextOf(text_, t))) {
            t.SetType(TokenType::FunctionName);
            haveFunction_ = true;
            commentsAfterEquals_.pop_back();
        } else {
            line_.error = ErrUnknownFunction;
        }
    }

    TapeLine& line_;
    const std::u16string& text_;
    const ScanSettings& s_;
    ScanResult result_;
    bool haveFunction_ = false;
    std::vector<int> commentsAfterEquals_;
};

// A bare value, or anything whose first meaningful token has no comment before it.
bool IsCalculationLine(const TokenList& tokens) {
    const int f = FirstMeaningful(tokens);
    if (f < 0) return false;
    if (NextMeaningful(tokens, f) < 0) return IsValueType(tokens[static_cast<size_t>(f)].Type());
    for (int j = 0; j < f; ++j) {
        const TokenType t = tokens[static_cast<size_t>(j)].Type();
        if (t == TokenType::Comment || t == TokenType::Pending) return false;
    }
    return true;
}

void MakeCommentsFrom(TokenList& tokens, size_t from, bool keepSpaces) {
    for (size_t j = from; j < tokens.size(); ++j)
        if (!keepSpaces || tokens[j].Type() != TokenType::Space) tokens[j].SetType(TokenType::Comment);
}

// Comment words naming a variable defined further up become references. Without
// '=' the first other word starts the comment, so the search stops there.
bool ResolveReferences(TapeLine& line, bool hasEquals) {
    Tape* tape = line.tape;
    if (!tape || tape->variables.empty()) return false;
    int ownIndex = -2;  // looked up on first need
    bool renamed = false;
    for (size_t k = 0; k < line.tokens.size(); ++k) {
        Token& t = line.tokens[k];
        if (t.Type() != TokenType::Comment) continue;
        Variable* v = tape->FindVariable(line.TextOf(t));
        bool above = false;
        if (v && v->line && v->line != &line) {
            if (ownIndex == -2) ownIndex = line.Index();
            const int defining = tape->IndexOf(v->line);
            above = ownIndex >= 0 && defining >= 0 && defining < ownIndex;
        }
        if (!above) {
            if (!hasEquals) break;
            continue;
        }
        t.SetType(TokenType::VariableReference);
        t.value = v->valid ? v->value : ZeroValue();
        if (line.TextOf(t) != v->name) {
            line.SetTokenText(static_cast<int>(k), v->name);
            renamed = true;
        }
    }
    return renamed;
}

// A "-" right after an operator, bracket, '=' or a function's ';' and glued to a
// value is the value's sign: it moves into the value token. Done as one compaction so long
// lines stay linear; the indices in `scan` follow the moved tokens.
void ApplySignRule(TokenList& tokens, std::u16string_view text, ScanResult& scan) {
    const size_t n = tokens.size();
    size_t w = 0;
    int lastNonSpace = -1;
    ScanResult moved;
    for (size_t r = 0; r < n; ++r) {
        if (tokens[r].Type() == TokenType::Operator && TextOf(text, tokens[r]) == u"-" && r + 1 < n &&
            IsValueType(tokens[r + 1].Type()) && lastNonSpace >= 0) {
            const TokenType before = tokens[static_cast<size_t>(lastNonSpace)].Type();
            if (before == TokenType::Operator || before == TokenType::OpenBracket ||
                before == TokenType::Equals || before == TokenType::ArgumentSeparator) {
                // The tokens cover the text in order: the minus ends where the value starts.
                Token& value = tokens[r + 1];
                value.value = value.value.Get().Negate();
                value.SetSpan(tokens[r].Start(), tokens[r].Length() + value.Length());
                continue;
            }
        }
        if (static_cast<int>(r) == scan.equals) moved.equals = static_cast<int>(w);
        if (static_cast<int>(r) == scan.percent) moved.percent = static_cast<int>(w);
        if (w != r) tokens[w] = std::move(tokens[r]);
        if (tokens[w].Type() != TokenType::Space) lastNonSpace = static_cast<int>(w);
        ++w;
    }
    tokens.resize(w);
    scan = moved;
}

// Two operators in a row, except a trailing "-" that is about to become a sign.
bool HasOperatorsInRow(const TokenList& tokens, std::u16string_view text) {
    int previous = -1;
    for (size_t j = 0; j < tokens.size(); ++j) {
        const Token& t = tokens[j];
        if (!IsMeaningful(t.Type())) continue;
        if (t.Type() == TokenType::Operator && previous >= 0 &&
            tokens[static_cast<size_t>(previous)].Type() == TokenType::Operator &&
            !(TextOf(text, t) == u"-" && j + 1 == tokens.size()))
            return true;
        previous = static_cast<int>(j);
    }
    return false;
}

void Tokenize(TapeLine& line) {
    const ScanSettings settings = SettingsOf(line.tape);
    Scanner scanner(line, settings);
    ScanResult scan = scanner.Run();
    TokenList& tokens = line.tokens;
    if (line.kind == LineKind::Separator) return;

    const bool hasEquals = scan.equals >= 0;
    if (ResolveReferences(line, hasEquals)) line.TextChanged();

    if (hasEquals) {
        for (size_t j = static_cast<size_t>(scan.equals) + 1; j < tokens.size(); ++j) {
            const TokenType t = tokens[j].Type();
            if (t == TokenType::Pending || t == TokenType::PercentAmount ||
                t == TokenType::Comment || t == TokenType::LineBreak || t == TokenType::Error) {
                MakeCommentsFrom(tokens, j, false);
                break;
            }
        }
    } else {
        for (size_t j = 0; j < tokens.size(); ++j) {
            if (tokens[j].Type() == TokenType::Comment) {
                MakeCommentsFrom(tokens, j + 1, true);
                break;
            }
        }
    }

    ApplySignRule(tokens, line.text, scan);

    if (scan.percent >= 0 && tokens[static_cast<size_t>(scan.percent)].Type() == TokenType::PercentSign) {
        const int p = scan.percent;
        if (p > 0 && IsValueType(tokens[static_cast<size_t>(p) - 1].Type()) &&
            NextMeaningful(tokens, p) < 0) {
            line.percentOperand = p - 1;
        } else {
            const int before = PreviousMeaningful(tokens, p);
            if (before >= 0 && tokens[static_cast<size_t>(before)].Type() == TokenType::Operator)
                line.error = ErrPercentSingleValue;
            tokens[static_cast<size_t>(p)].SetType(TokenType::Comment);
        }
    }

    if (HasOperatorsInRow(tokens, line.text)) {
        line.error = ErrTooManyOperators;
        return;
    }

    if (!hasEquals) {
        if (line.error == ErrUnknownFunction) line.error = ErrNone;
        if (!IsCalculationLine(tokens)) return;
        line.kind = LineKind::Calculation;
        int value = FirstMeaningful(tokens);
        if (tokens[static_cast<size_t>(value)].Type() == TokenType::Operator)
            value = NextMeaningful(tokens, value);
        size_t j = static_cast<size_t>(value) + 1;
        if (j < tokens.size() && tokens[j].Type() == TokenType::PercentSign) {
            ++j;
            if (j < tokens.size() && tokens[j].Type() == TokenType::PercentAmount) ++j;
        }
        MakeCommentsFrom(tokens, j, true);
        // A percent sign behind the comment start belongs to the comment.
        if (line.percentOperand >= 0 &&
            !IsValueType(tokens[static_cast<size_t>(line.percentOperand)].Type()))
            line.percentOperand = -1;
        return;
    }

    if (line.tape) {
        // Indexed before the definition propagates, so the line's words are current.
        line.tape->IndexNames(line);
        line.DefineFromEquals(scan.equals);
    } else {
        line.error = ErrInvalidVariableName;  // no tape, no variables
    }
}

}  // namespace

// The tokens come with the first Retokenize, which every way of adding a line to a
// tape runs at once; building them here would only be thrown away on a big load.
TapeLine::TapeLine(Tape* owner, std::u16string t)
    : tape(owner), text(std::move(t)), value(ZeroValue()) {}

// Only bookkeeping: the removal released the line (Tape::DiscardLine), or the
// tape dropped its index and variables wholesale.
TapeLine::~TapeLine() {
    if (tape) tape->total_ -= static_cast<std::size_t>(knownLength);
    if (tape && tape->longestKnown_ && knownLength == tape->longest_) tape->longestKnown_ = false;
    assert(!variable);
    assert(nameSlots.empty() || !tape || tape->nameIndex.empty());
    if (variable) variable->line = nullptr;  // never a dangling back pointer
}

void TapeLine::Retokenize(int index) {
    if (tape && index >= 0 && index < tape->LineCount() &&
        tape->lines[static_cast<size_t>(index)].get() == this)
        indexHint = index;
    // Taken last, after what the reading set off (a definition's value, blocks).
    // Only propagation reads it, and without variables there is none: a line read
    // before the first definition is read again by the first propagation instead.
    struct Stamp {
        TapeLine& line;
        ~Stamp() {
            Tape* t = line.tape;
            const int i = t && t->calculatorMode && !t->variables.empty() ? t->IndexOf(&line) : -1;
            line.readStamp = i < 0 ? 0 : line.StateHash(t->FollowsSeparator(i));
        }
    } stamp{*this};
    TextChanged();
    percentOperand = -1;
    tokens.clear();
    error = ErrNone;
    // A value left from an earlier text would make the line's state depend on
    // its history: a line read anew (undo, load) must equal it.
    value = ZeroValue();

    if (tape && !tape->calculatorMode) {
        kind = LineKind::Unparsed;
        tokens.emplace_back(TokenType::Comment, 0, text.size());
        if (tape) tape->UnindexNames(*this);  // no references without the calculator
        return;
    }

    const LineKind oldKind = kind;
    const bool wasBlockLine = oldKind == LineKind::Calculation || oldKind == LineKind::Separator;
    kind = LineKind::Text;
    // A separator that is one no more leaves the line below it no result line:
    // its value held the total with its sign, which its operator shows as well
    // (- 3,00 holds -3). It is read again as the plain line it now is, or the
    // block it heads would take the sign twice.
    auto readFormerResult = [&] {
        if (!tape || oldKind != LineKind::Separator || kind == LineKind::Separator) return;
        const int i = tape->IndexOf(this);
        TapeLine* below = i >= 0 ? tape->Line(i + 1) : nullptr;
        if (below && below->kind == LineKind::Calculation && below->value.Get().IsNegative())
            below->Retokenize(i + 1);
    };

    if (text.empty()) {
        tokens.emplace_back(TokenType::Comment, 0, 0);
        if (tape) tape->UnindexNames(*this);
        readFormerResult();
        if (tape && wasBlockLine) tape->RecomputeAfterChange(*this);
        if (tape && variable) tape->ReleaseDefinedVariable(*this);
        return;
    }

    TokenList ownRoom;
    TokenList& room = tape ? tape->readTokens_ : ownRoom;
    room.clear();
    tokens.swap(room);
    Tokenize(*this);
    // A big tape holds millions of tokens: each line keeps only the room it needs,
    // with what the layout adds to a calculation line.
    const size_t size = tokens.size();
    const size_t want = kind == LineKind::Calculation ? LayoutReserve(tokens) : size;
    if (room.capacity() < std::min(want, size + 1) || room.capacity() > std::max(want, size + 1)) {
        TokenList exact;
        exact.reserve(want);
        room.swap(exact);
    }
    room.assign(std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
    tokens.swap(room);
    room.clear();
    if (room.capacity() > 4096) room = TokenList();  // after a huge line
    if (tape) tape->IndexNames(*this);
    // Whatever path the classification took, a line that no longer defines its
    // variable gives it up.
    if (kind != LineKind::VariableDefinition && variable && tape)
        tape->ReleaseDefinedVariable(*this);

    readFormerResult();
    if (kind == LineKind::Calculation) {
        EvaluateLine();
    } else if (tape && wasBlockLine) {
        tape->RecomputeAfterChange(*this);
    }
}

void TapeLine::SetTokenText(int i, std::u16string_view s) {
    Token& t = tokens[static_cast<size_t>(i)];
    const size_t start = std::min(t.Start(), text.size());
    const size_t length = std::min(t.Length(), text.size() - start);
    text.replace(start, length, s.data(), s.size());
    t.SetSpan(start, s.size());
    const auto delta = static_cast<std::ptrdiff_t>(s.size()) - static_cast<std::ptrdiff_t>(length);
    if (delta != 0)
        for (size_t j = static_cast<size_t>(i) + 1; j < tokens.size(); ++j) tokens[j].Shift(delta);
}

void TapeLine::InsertToken(int at, Token token, std::u16string_view s) {
    const size_t n = tokens.size();
    const size_t pos = static_cast<size_t>(at) < n ? std::min(tokens[static_cast<size_t>(at)].Start(), text.size())
                                                   : text.size();
    text.insert(pos, s.data(), s.size());
    token.SetSpan(pos, s.size());
    if (!s.empty())
        for (size_t j = static_cast<size_t>(at); j < n; ++j) tokens[j].Shift(static_cast<std::ptrdiff_t>(s.size()));
    tokens.insert(tokens.begin() + at, std::move(token));
}

void TapeLine::TextChanged() {
    laidOut = 0;
    readStamp = 0;  // the reading it stamped was of another text
    if (!tape) return;
    const int length = static_cast<int>(text.size());
    if (tape->longestKnown_) {
        if (length >= tape->longest_)
            tape->longest_ = length;
        else if (knownLength == tape->longest_)
            tape->longestKnown_ = false;  // it was the longest; find the next one when asked
    }
    tape->total_ += static_cast<std::size_t>(length) - static_cast<std::size_t>(knownLength);
    knownLength = length;
    // Lines below a move are copied anyway; no index lookup for them.
    if (!tape->journal.all && tape->journal.movedFrom > 0) {
        const int hint = indexHint;
        const bool hintMoved = hint >= tape->journal.movedFrom && hint < tape->LineCount() &&
                               tape->lines[static_cast<size_t>(hint)].get() == this;
        if (!hintMoved) tape->NoteTextChanged(tape->IndexOf(this));
    }
}

void TapeLine::EvaluateLine() {
    const int decimals = tape ? tape->decimals : 2;
    const bool roundResults = tape ? tape->roundResults : true;
    // Success clears the error, but not one that this very evaluation raised: a
    // reference to an undefined variable yields "?" and must say why.
    const int previous = error;
    error = ErrNone;
    if (!Evaluate(tokens, text, 0, value, decimals, roundResults, {this}) && error == ErrNone)
        error = previous;
    // A result line shows its sign only in the operator but carries it in its
    // value; reading the text back must not turn a negative total positive.
    if (const DecimalValue v = value;
        LineOperator(*this) == u'-' && !v.IsNegative() && !v.IsZero() && !v.IsNaN()) {
        const int index = Index();
        if (index > 0 && tape->FollowsSeparator(index)) value = v.Negate();
    }
}

int TapeLine::Index() const { return tape ? tape->IndexOf(this) : -1; }

const std::u16string& TapeLine::ErrorMessage() const {
    static const std::u16string kNone;
    return error == ErrNone ? kNone : ErrorText(error);
}

DecimalValue ResolveValue(const Token& token, TapeLine* line) {
    return ResolveValue(token, line ? line->TextOf(token) : std::u16string_view(), line);
}

DecimalValue ResolveValue(const Token& token, std::u16string_view text, TapeLine* line) {
    if (token.Type() != TokenType::VariableReference || !line || !line->tape) return token.value;
    const Variable* v = line->tape->FindVariable(text);
    if (!v || !v->valid) {
        line->error = ErrVariableValueUndefined;
        return UndefinedValue();
    }
    return !text.empty() && text[0] == u'-' ? v->value.Negate() : v->value;
}

char16_t LineOperator(const TapeLine& line) {
    const int f = FirstMeaningful(line.tokens);
    if (f < 0) return u' ';
    const Token& t = line.tokens[static_cast<size_t>(f)];
    const std::u16string_view text = line.TextOf(t);
    return t.Type() == TokenType::Operator && !text.empty() ? text[0] : u' ';
}

bool IsValueLine(const TapeLine& line) {
    const TokenList& tokens = line.tokens;
    for (int j = FirstMeaningful(tokens); j >= 0; j = NextMeaningful(tokens, j)) {
        const TokenType t = tokens[static_cast<size_t>(j)].Type();
        if (t == TokenType::Operator) continue;
        return t == TokenType::Number && NextMeaningful(tokens, j) < 0;
    }
    return false;
}

bool IsResultVariableLine(const TapeLine& line) {
    const TokenList& tokens = line.tokens;
    const int op = FirstMeaningful(tokens);
    if (op < 0) return false;
    const Token& o = tokens[static_cast<size_t>(op)];
    if (o.Type() != TokenType::Operator || (line.TextOf(o) != u"+" && line.TextOf(o) != u"-")) return false;
    const int number = NextMeaningful(tokens, op);
    if (number < 0 || tokens[static_cast<size_t>(number)].Type() != TokenType::Number) return false;
    size_t j = static_cast<size_t>(number) + 1;
    auto skipSpaces = [&] {
        while (j < tokens.size() && tokens[j].Type() == TokenType::Space) ++j;
    };
    skipSpaces();
    if (j >= tokens.size() || tokens[j].Type() != TokenType::Equals) return false;
    ++j;
    skipSpaces();
    return j < tokens.size() && tokens[j].Type() == TokenType::VariableName;
}

bool IsOperatorOnly(const TapeLine& line) {
    const TokenList& tokens = line.tokens;
    const int f = FirstMeaningful(tokens);
    if (f < 0 || tokens[static_cast<size_t>(f)].Type() != TokenType::Operator) return false;
    for (size_t j = static_cast<size_t>(f) + 1; j < tokens.size(); ++j)
        if (tokens[j].Type() != TokenType::Space) return false;
    return true;
}

bool IsNameStartChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
           (c >= 0xC0 && c <= 0xFF && c != 0xC7 && c != 0xF7);
}

bool IsWordChar(char16_t c) { return IsNameStartChar(c) || IsDigit(c); }

const std::u16string& ErrorText(int code) { return strings::Get(kErrorMessageBase + code); }

}  // namespace sv
