// The plain text model of a tape: lines, caret, selection, modes and settings.
// Typing lives in document/editing.cpp; blocks, variables and layout elsewhere
// in the engine.

#include <algorithm>
#include <cassert>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/tape.h"

#include "engine/line_rules.h"

namespace sv {
namespace {

int Length(const TapeLine* line) { return line ? static_cast<int>(line->text.size()) : 0; }


}  // namespace

Tape::Tape(char16_t decimal, char16_t thousands)
    : decimalSeparator(decimal), thousandsSeparator(thousands) {
    InitEngine();
    InsertLine(0, {});
}

Tape::~Tape() {
    // Variables first: each record clears its line's pointer to it.
    variables.clear();
    nameIndex.clear();
    lines.clear();
}

void Tape::Clear(bool recreate) {
    journal.all = true;
    variables.clear();
    nameIndex.clear();
    nameIndexBuilt_ = false;
    lines.clear();
    ClearSelection();
    caretLine = 0;
    caretColumn = 0;
    if (recreate) InsertLine(0, {});
}

TapeLine* Tape::Line(int index) const {
    if (index < 0 || index >= LineCount()) return nullptr;
    return lines[static_cast<size_t>(index)].get();
}

int Tape::IndexOf(const TapeLine* line) const {
    if (!line) return -1;
    const int hint = line->indexHint;
    if (hint >= 0 && hint < LineCount() && lines[static_cast<size_t>(hint)].get() == line)
        return hint;
    // A miss means lines moved: renumber every hint once.
    for (size_t i = 0; i < lines.size(); ++i) lines[i]->indexHint = static_cast<int>(i);
    const int found = line->indexHint;
    if (found >= 0 && found < LineCount() && lines[static_cast<size_t>(found)].get() == line)
        return found;
    return -1;
}

std::u16string Tape::GetText(std::u16string_view separator) const {
    std::u16string out;
    AppendText(out, separator);
    return out;
}

void Tape::AppendText(std::u16string& out, std::u16string_view separator) const {
    // The kept total spares a first walk over a million lines to size the text.
    out.reserve(out.size() + total_ + separator.size() * lines.size());
    // Each line and its text lie apart in memory: fetching them ahead keeps the
    // walk from waiting on memory twice per line.
    constexpr size_t kLineAhead = 16, kTextAhead = 8;
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kLineAhead < n) __builtin_prefetch(lines[i + kLineAhead].get());
        if (i + kTextAhead < n) __builtin_prefetch(lines[i + kTextAhead]->text.data());
        if (i) out.append(separator);
        out.append(lines[i]->text);
    }
}

TapeLine* Tape::LongestLine() const {
    TapeLine* best = nullptr;
    for (const auto& line : lines)
        if (!best || line->text.size() > best->text.size()) best = line.get();
    return best;
}

int Tape::LongestLength() const {
    if (!longestKnown_) {
        longest_ = 0;
        for (const auto& line : lines) longest_ = std::max(longest_, line->knownLength);
        longestKnown_ = true;
    }
    assert(longest_ == (LongestLine() ? static_cast<int>(LongestLine()->text.size()) : 0));
    return longest_;
}

std::size_t Tape::TotalLength() const { return total_; }

void Tape::NoteTextChanged(int index) {
    if (journal.all || index < 0 || index >= journal.movedFrom) return;
    // Past this many lines a full copy is as cheap as the bookkeeping.
    if (journal.changed.size() >= 4096) {
        journal.all = true;
        journal.changed.clear();
        return;
    }
    journal.changed.push_back(index);
}

void Tape::NoteLinesMoved(int index, int delta) {
    journal.movedFrom = std::min(journal.movedFrom, std::max(index, 0));
    journal.lineDelta += delta;
}

TapeLine* Tape::InsertLine(int index, std::u16string text) {
    index = std::clamp(index, 0, LineCount());
    auto owned = std::make_unique<TapeLine>(this, std::move(text));
    TapeLine* line = owned.get();
    lines.insert(lines.begin() + index, std::move(owned));
    NoteLinesMoved(index, 1);
    line->indexHint = index;
    line->Retokenize(index);
    return line;
}

void Tape::RemoveLine(int index) {
    if (index < 0 || index >= LineCount()) return;
    if (LineCount() == 1) {
        TapeLine* only = Line(0);
        if (!only->text.empty()) {
            only->text.clear();
            only->Retokenize(0);  // reports the change
        }
    } else {
        // Out of the list first: releasing its variable walks the remaining lines.
        auto owned = std::move(lines[static_cast<size_t>(index)]);
        lines.erase(lines.begin() + index);
        NoteLinesMoved(index, -1);
        DiscardLine(std::move(owned));
    }
    if (caretLine >= LineCount()) caretLine = LineCount() - 1;
    caretColumn = std::clamp(caretColumn, 0, Length(CurrentLine()));
}

void Tape::DiscardLine(std::unique_ptr<TapeLine> removed) {
    if (!removed) return;
    // By its hint only: a full IndexOf per line would make big removals quadratic.
    [[maybe_unused]] const int hint = removed->indexHint;
    assert(hint < 0 || hint >= LineCount() || lines[static_cast<size_t>(hint)] != removed);
    UnindexNames(*removed);
    ReleaseDefinedVariable(*removed);
}

void Tape::SetCaret(int line, int column, bool create) {
    if (line < 0) line = 0;
    if (line >= LineCount()) {
        if (create) {
            while (LineCount() <= line) InsertLine(LineCount(), {});
        } else {
            line = LineCount() - 1;
        }
    }
    caretLine = line;
    caretColumn = std::clamp(column, 0, Length(CurrentLine()));
}

void Tape::MoveLeft() {
    if (caretColumn > 0) {
        --caretColumn;
    } else if (caretLine > 0) {
        --caretLine;
        caretColumn = Length(CurrentLine());
    }
}

void Tape::MoveRight() {
    if (caretColumn < Length(CurrentLine())) {
        ++caretColumn;
    } else if (caretLine + 1 < LineCount()) {
        ++caretLine;
        caretColumn = 0;
    }
}

void Tape::MoveUp(int n) {
    caretLine = std::clamp(caretLine - std::max(n, 0), 0, LineCount() - 1);
    caretColumn = std::clamp(caretColumn, 0, Length(CurrentLine()));
}

void Tape::MoveDown(int n) {
    caretLine = std::clamp(caretLine + std::max(n, 0), 0, LineCount() - 1);
    caretColumn = std::clamp(caretColumn, 0, Length(CurrentLine()));
}

void Tape::WordLeft() {
    if (caretColumn <= 0) {
        if (caretLine > 0) {
            --caretLine;
            caretColumn = Length(CurrentLine());
        }
        return;
    }
    const std::u16string& t = CurrentLine()->text;
    int i = std::min(caretColumn, static_cast<int>(t.size()));
    while (i > 0 && IsBlank(t[static_cast<size_t>(i - 1)])) --i;
    if (i > 0) {
        const bool word = IsWordChar(t[static_cast<size_t>(i - 1)]);
        while (i > 0) {
            const char16_t c = t[static_cast<size_t>(i - 1)];
            if (word ? !IsWordChar(c) : (IsBlank(c) || IsWordChar(c))) break;
            --i;
        }
    }
    caretColumn = i;
}

void Tape::WordRight() {
    const std::u16string& t = CurrentLine()->text;
    const int n = static_cast<int>(t.size());
    if (caretColumn >= n) {
        if (caretLine + 1 < LineCount()) {
            ++caretLine;
            caretColumn = 0;
        }
        return;
    }
    int i = caretColumn;
    const bool word = IsWordChar(t[static_cast<size_t>(i)]);
    while (i < n) {
        const char16_t c = t[static_cast<size_t>(i)];
        if (word ? !IsWordChar(c) : (IsBlank(c) || IsWordChar(c))) break;
        ++i;
    }
    while (i < n && IsBlank(t[static_cast<size_t>(i)])) ++i;
    caretColumn = i;
}

void Tape::SnapToOperatorGap() {
    const TapeLine* line = CurrentLine();
    if (!line) return;
    const int op = FirstMeaningful(line->tokens);
    if (op < 0 || line->tokens[static_cast<size_t>(op)].Type() != TokenType::Operator) return;
    const int number = NextMeaningful(line->tokens, op);
    if (number < 0 || line->tokens[static_cast<size_t>(number)].Type() != TokenType::Number) return;
    if (NextMeaningful(line->tokens, number) >= 0) return;
    const int opEnd = TokenStart(*line, op) + static_cast<int>(line->tokens[static_cast<size_t>(op)].Length());
    const int numberStart = TokenStart(*line, number);
    if (caretColumn <= opEnd || caretColumn >= numberStart) return;
    caretColumn = (caretColumn - opEnd < numberStart - caretColumn) ? opEnd : numberStart;
}

void Tape::SetSelection(int anchorLine, int anchorColumn, int endLine, int endColumn) {
    selectionAnchor = {anchorLine, anchorColumn};
    selectionEnd = {endLine, endColumn};
}

void Tape::ClearSelection() {
    selectionAnchor = {-1, -1};
    selectionEnd = {-1, -1};
}

bool Tape::HasSelection() const {
    return selectionAnchor.line >= 0 && !(selectionAnchor == selectionEnd);
}

Selection Tape::GetSelection() const {
    if (!HasSelection()) return {};
    Cursor a = selectionAnchor;
    Cursor b = selectionEnd;
    if (b.line < a.line || (b.line == a.line && b.column < a.column)) std::swap(a, b);
    return {a.line, a.column, b.line, b.column};
}

void Tape::SelectAll() {
    const int last = LineCount() - 1;
    SetSelection(0, 0, last, Length(Line(last)));
}

void Tape::SelectWordAtCaret() {
    const TapeLine* line = CurrentLine();
    if (!line || line->text.empty()) return;
    const int column = std::min(caretColumn, static_cast<int>(line->text.size()) - 1);
    const auto& tokens = line->tokens;
    const int count = static_cast<int>(tokens.size());
    int hit = -1;
    int hitStart = 0;
    for (int i = 0, start = 0; i < count; ++i) {
        const int end = start + static_cast<int>(tokens[static_cast<size_t>(i)].Length());
        if (column >= start && column < end) {
            hit = i;
            hitStart = start;
            break;
        }
        start = end;
    }
    if (hit < 0) return;
    if (tokens[static_cast<size_t>(hit)].Type() == TokenType::Space) {
        const int blanks = static_cast<int>(tokens[static_cast<size_t>(hit)].Length());
        // Neighbours with text only: an empty token would select nothing.
        int next = hit + 1;
        while (next < count && tokens[static_cast<size_t>(next)].Empty()) ++next;
        int previous = hit - 1;
        while (previous >= 0 && tokens[static_cast<size_t>(previous)].Empty()) --previous;
        if (column - hitStart > blanks / 2 && next < count)
            hit = next;
        else if (previous >= 0)
            hit = previous;
    }
    const int start = TokenStart(*line, hit);
    const int end = start + static_cast<int>(tokens[static_cast<size_t>(hit)].Length());
    SetSelection(caretLine, start, caretLine, end);
    caretColumn = end;
}

std::u16string Tape::GetSelectedText(std::u16string_view separator) const {
    const Selection s = GetSelection();
    if (s.IsEmpty()) return {};
    std::u16string out;
    const int last = std::min(s.endLine, LineCount() - 1);
    for (int i = s.startLine; i <= last; ++i) {
        const std::u16string& t = Line(i)->text;
        const int n = static_cast<int>(t.size());
        const int from = i == s.startLine ? std::clamp(s.startColumn, 0, n) : 0;
        const int to = i == s.endLine ? std::clamp(s.endColumn, from, n) : n;
        if (i > s.startLine) out.append(separator);
        out.append(t, static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    return out;
}

void Tape::SetCalculatorMode(bool on) {
    if (on == calculatorMode) return;
    const int before = Length(CurrentLine());
    calculatorMode = on;
    RetokenizeAll();
    if (on) {
        RecomputeAll();
        RelayoutSeparatorLines();
    }
    caretColumn = std::clamp(caretColumn + Length(CurrentLine()) - before, 0, Length(CurrentLine()));
}

void Tape::RetokenizeAll(bool keepUnchanged) {
    std::u16string hotkeyNames[11];
    for (const auto& [key, variable] : variables)
        if (variable->hotkey >= 1 && variable->hotkey <= 10) hotkeyNames[variable->hotkey] = variable->name;

    // The lines whose reading would give them what they hold: their state matches
    // the stamp of their last reading (taken only while variables existed) and no
    // word of theirs names a variable. Decided before the map goes.
    std::vector<uint8_t> keep;
    if (keepUnchanged && calculatorMode && !variables.empty()) {
        std::unordered_set<const TapeLine*> named;
        for (const auto& [key, variable] : variables)
            if (auto it = NameIndex().find(NameHash(key)); it != nameIndex.end())
                named.insert(it->second.begin(), it->second.end());
        keep.assign(static_cast<size_t>(LineCount()), 0);
        // 1 + whether the line followed a separator then, 0 when it is read again.
        for (int i = 0; i < LineCount(); ++i) {
            const TapeLine* line = Line(i);
            const bool follows = FollowsSeparator(i);
            if (line->readStamp != 0 && !line->variable && line->kind != LineKind::VariableDefinition &&
                line->percentOperand < 0 && !named.count(line) && line->readStamp == line->StateHash(follows))
                keep[static_cast<size_t>(i)] = follows ? 2 : 1;
        }
    }
    auto kept = [&](int i) { return !keep.empty() && keep[static_cast<size_t>(i)]; };

    variables.clear();  // each record clears its line's pointer; nothing propagates

    // Every line forgets what it was, so the reading below starts from its text
    // alone: no line is taken for a block line whose change must be propagated.
    for (int i = 0; i < LineCount(); ++i) {
        TapeLine* line = Line(i);
        line->variable = nullptr;
        line->indexHint = i;
        if (calculatorMode) {
            if (!kept(i)) line->kind = LineKind::Unparsed;
        } else {
            line->Retokenize(i);
        }
    }
    if (!calculatorMode) return;

    // Top-down order already lets every reference see the definitions above it,
    // so the per-definition walk over the lines below is not needed here.
    // A laid-out line that reads back into the same tokens keeps its layout, so
    // the recomputation after this pass need not lay it out again. The old tokens
    // are copied, not swapped out: each line keeps its own exactly sized list.
    TokenList previous;
    std::u16string previousText;
    // A number's layout depends on its value, not on how many zeros it was read
    // with ("1307" is laid out as "1,307.00" and read back as 1307.00).
    auto same = [](const Token& a, const Token& b) {
        return a.Type() == b.Type() && a.Start() == b.Start() && a.Length() == b.Length() &&
               (a.value.Get().NumericEquals(b.value) || (a.value.Get().IsNaN() && b.value.Get().IsNaN()));
    };
    {
        ReadingPass pass;
        pass.holdBack = true;
        ReadingScope scope(*this, pass);
        for (int i = 0; i < LineCount(); ++i) {
            TapeLine* line = Line(i);
            // A kept line is still what its reading gave only if the line above
            // still says the same about a separator.
            if (kept(i) && FollowsSeparator(i) == (keep[static_cast<size_t>(i)] == 2)) {
#ifdef NDEBUG
                continue;
#else
                // Checked builds read the line anyway: keeping it must change nothing.
                const uint64_t before = line->readStamp;
                const std::u16string text = line->text;
                const uint8_t laidOut = line->laidOut;
                line->kind = LineKind::Unparsed;
                line->Retokenize(i);
                assert(line->text == text && line->StateHash(FollowsSeparator(i)) == before);
                line->laidOut = laidOut;
                line->readStamp = before;
                continue;
#endif
            }
            if (kept(i)) line->kind = LineKind::Unparsed;
            const uint8_t stamp = line->laidOut;
            if (stamp) {
                previous.assign(line->tokens.begin(), line->tokens.end());
                previousText.assign(line->text);  // reading may give a reference its variable's spelling
            }
            line->Retokenize(i);
            if (stamp && line->percentOperand < 0 && previousText == line->text &&
                std::equal(previous.begin(), previous.end(), line->tokens.begin(), line->tokens.end(), same))
                line->laidOut = stamp;
        }
    }

    AssignVariableHotkeys();
    for (int n = 1; n <= 10; ++n) {
        if (hotkeyNames[n].empty()) continue;
        Variable* target = FindVariable(hotkeyNames[n]);
        if (!target) continue;
        for (auto& [key, variable] : variables)
            if (variable->hotkey == n) variable->hotkey = 0;
        target->hotkey = n;
    }
}

void Tape::RelayoutSeparatorLines() {
    const std::u16string separator = SeparatorText();
    for (auto& line : lines) {
        if (line->kind != LineKind::Separator) continue;
        // Only the dashes take the new width: what was written after them stays.
        TokenList& tokens = line->tokens;
        const bool head = !tokens.empty() && tokens.front().Type() == TokenType::Comment && tokens.front().Start() == 0;
        if (head && line->TextOf(0) == separator) continue;  // already this width
        if (head) {
            line->SetTokenText(0, separator);
        } else {
            tokens.clear();
            tokens.emplace_back(TokenType::Comment, 0, separator.size());
            line->text = separator;
        }
        line->TextChanged();
    }
}

void Tape::ChangeSeparators(char16_t newDecimal, char16_t newThousands) {
    for (auto& line : lines) {
        bool changed = false;
        std::u16string& text = line->text;
        for (size_t i = 0; i < line->tokens.size(); ++i) {
            const Token& token = line->tokens[i];
            // Text glued to a number that starts with one of the new separators
            // would read as part of the number from now on: a blank keeps it apart.
            if (i > 0 && line->tokens[i - 1].Type() == TokenType::Number && token.Type() != TokenType::Space &&
                !token.Empty() && (text[token.Start()] == newDecimal || text[token.Start()] == newThousands)) {
                line->SetTokenText(static_cast<int>(i), u" " + std::u16string(line->TextOf(token)));
                changed = true;
            }
            // A percent line's amount (" | 1,234.50") is number text too, after its
            // blanks and bar, which a blank or bar as separator must not touch.
            if (token.Type() != TokenType::Number && token.Type() != TokenType::PercentAmount) continue;
            size_t from = token.Start();
            const size_t end = std::min(token.End(), text.size());
            if (token.Type() == TokenType::PercentAmount)
                while (from < end && (text[from] == u' ' || text[from] == u'|')) ++from;
            for (size_t k = from; k < end; ++k) {
                char16_t& c = text[k];
                if (c == decimalSeparator) {
                    c = newDecimal;
                    changed = true;
                } else if (c == thousandsSeparator) {
                    c = newThousands;
                    changed = true;
                }
            }
        }
        if (changed) line->TextChanged();
    }
    decimalSeparator = newDecimal;
    thousandsSeparator = newThousands;
}

void Tape::ApplySettings(int newDecimals, int newIndentation, bool newRoundLines, bool newRoundResults) {
    const int before = Length(CurrentLine());
    if (newDecimals >= 0 && newDecimals <= 8) decimals = newDecimals;
    if (newIndentation >= 0 && newIndentation <= 19) indentation = newIndentation;
    roundLines = newRoundLines;
    roundResults = newRoundResults;
    RetokenizeAll();
    if (calculatorMode) {
        RecomputeAll();
        RelayoutSeparatorLines();
    }
    caretColumn = std::clamp(caretColumn + Length(CurrentLine()) - before, 0, Length(CurrentLine()));
}

std::u16string Tape::SeparatorText() const {
    std::u16string text(1, u' ');
    text.append(static_cast<size_t>(SeparatorWidth(*this)), u'-');
    text.push_back(u' ');
    return text;
}

bool Tape::FollowsSeparator(int index) const {
    const TapeLine* above = Line(index - 1);
    return above && above->kind == LineKind::Separator;
}

bool Tape::LaysOutAsResult(int index) const {
    const TapeLine* block = Line(index - 2);
    return FollowsSeparator(index) && block && block->kind == LineKind::Calculation;
}

}  // namespace sv
