// The keystroke engine: every typed or inserted text enters a tape here. In
// calculator mode it keeps the columnar form (operators open lines, Enter
// closes blocks, result heads are protected); in text-editor mode it is plain
// text editing. Nothing here walks the whole tape per key.

#include "document/editing.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "document/text_codec.h"

namespace sv {
namespace {

bool g_stepwiseInsertion = false;


int Length(const TapeLine* line) { return line ? static_cast<int>(line->text.size()) : 0; }
int Length(const Token& token) { return static_cast<int>(token.Length()); }

const Token& At(const TapeLine& line, int i) { return line.tokens[static_cast<size_t>(i)]; }


LineKind KindOf(const Tape& tape, int index) {
    const TapeLine* line = tape.Line(index);
    return line ? line->kind : LineKind::Text;
}
bool IsKind(const Tape& tape, int index, LineKind kind) {
    return tape.Line(index) && tape.Line(index)->kind == kind;
}

std::u16string_view Trimmed(std::u16string_view t) {
    size_t a = 0;
    size_t b = t.size();
    while (a < b && IsBlank(t[a])) ++a;
    while (b > a && IsBlank(t[b - 1])) --b;
    return t.substr(a, b - a);
}

void SetText(Tape& tape, int index, std::u16string text) {
    TapeLine* line = tape.Line(index);
    if (!line) return;
    line->text = std::move(text);
    line->Retokenize(index);
}

// The value token of a calculation line: the one after its operator, or its
// first meaningful token when it has none; -1 when that is no number or reference.
int ValueToken(const TapeLine& line, int* op = nullptr) {
    int first = FirstMeaningful(line.tokens);
    if (op) *op = -1;
    if (first >= 0 && At(line, first).Type() == TokenType::Operator) {
        if (op) *op = first;
        first = NextMeaningful(line.tokens, first);
    }
    if (first < 0) return -1;
    const TokenType t = At(line, first).Type();
    return (t == TokenType::Number || t == TokenType::VariableReference) ? first : -1;
}

void RewriteSeparator(Tape& tape, TapeLine& line) {
    const std::u16string text = tape.SeparatorText();
    line.tokens.clear();
    line.tokens.emplace_back(TokenType::Comment, 0, text.size());
    line.text = text;
    line.TextChanged();
}

void NormalInsert(Tape& tape, std::u16string_view what) {
    const int index = tape.caretLine;
    TapeLine* line = tape.CurrentLine();
    line->text.insert(static_cast<size_t>(tape.caretColumn), what);
    line->Retokenize(index);
    tape.caretColumn += static_cast<int>(what.size());
}

// Runs a recomputation that must not close blocks.
bool RecomputeQuietly(Tape& tape, int index, BlockEdit edit) {
    edit.close = false;
    return tape.RecomputeBlockAt(index, edit);
}

// Reopens the block of a result or separator line whose head holds the caret.
bool ReopenBlock(Tape& tape, int index) {
    if (IsResultLine(tape, index)) {
        tape.RemoveLine(index - 1);
        SetText(tape, index - 1, {});
        tape.SetCaret(index - 1, 0);
        return true;
    }
    if (IsKind(tape, index, LineKind::Separator) && tape.Line(index + 1)) {
        tape.RemoveLine(index + 1);
        SetText(tape, index, {});
        tape.SetCaret(index, 0);
        return true;
    }
    return false;
}

// Removes lines [from, to) in one step; lines are let go, top first, after they
// left the tape, so the variables they release propagate through the remaining
// lines only.
void RemoveLines(Tape& tape, int from, int to) {
    from = std::clamp(from, 0, tape.LineCount());
    to = std::clamp(to, from, tape.LineCount());
    if (from == to) return;
    std::vector<std::unique_ptr<TapeLine>> doomed(std::make_move_iterator(tape.lines.begin() + from),
                                                  std::make_move_iterator(tape.lines.begin() + to));
    tape.lines.erase(tape.lines.begin() + from, tape.lines.begin() + to);
    tape.NoteLinesMoved(from, from - to);
    if (tape.lines.empty()) tape.InsertLine(0, {});
    for (auto& line : doomed) tape.DiscardLine(std::move(line));
    tape.SetCaret(tape.caretLine, tape.caretColumn);
}

void TypeTab(Tape& tape) {
    NormalInsert(tape, std::u16string(static_cast<size_t>(4 - tape.caretColumn % 4), u' '));
}

void SplitLine(Tape& tape, BlockEdit edit) {
    const int index = tape.caretLine;
    TapeLine* line = tape.CurrentLine();
    std::u16string tail = line->text.substr(static_cast<size_t>(tape.caretColumn));
    // The tail line first, so that the shortened line sees its neighbour.
    tape.InsertLine(index + 1, std::move(tail));
    line->text.erase(static_cast<size_t>(tape.caretColumn));
    line->Retokenize(index);
    // A definition split off its own line was read while that line still held the
    // name (its name read as a reference, so a comment after it could pass for
    // the name of the result form): read it again now that the name is free, or
    // the variable is lost.
    if (TapeLine* moved = tape.Line(index + 1);
        moved && moved->error != ErrNone && moved->text.find(u'=') != std::u16string::npos)
        moved->Retokenize(index + 1);
    tape.SetCaret(index + 1, 0);
    if (!tape.calculatorMode) return;
    if (!tape.RecomputeBlockAt(tape.caretLine, edit) && tape.caretLine < tape.LineCount() - 1)
        tape.RecomputeBlockAt(tape.caretLine + 1, edit);
}

// A bare operator line below two calculation lines is dropped (or completed
// with 0 above a separator) before its block is closed.
bool BareOperatorLine(const Tape& tape, int index) {
    const TapeLine* line = tape.Line(index);
    if (!line || tape.LineCount() <= 2 || line->kind == LineKind::Calculation) return false;
    const std::u16string_view t = Trimmed(line->text);
    return t.size() == 1 && IsOperatorChar(t[0]) && IsKind(tape, index - 1, LineKind::Calculation) &&
           IsKind(tape, index - 2, LineKind::Calculation);
}

// edit: the Enter key's own, which closes the block it computes.
// A separator that closes no block any more (the line above it went or became
// another kind) leaves its result line heading only the block below: the
// failure mark of the block that is gone must not fail that one, as a fresh
// reading of the tape has none. The block below is computed, never closed.
void ReleaseOrphanedResult(Tape& tape, int separator, bool caretAsTyped) {
    TapeLine* result = tape.Line(separator + 1);
    if (!IsKind(tape, separator, LineKind::Separator) || IsKind(tape, separator - 1, LineKind::Calculation) ||
        !result || result->error != ErrInvalidCalculation)
        return;
    result->error = ErrNone;
    tape.RecomputeBlockAt(separator + 2, {false, caretAsTyped});
}

void Enter(Tape& tape, BlockEdit edit) {
    const int index = tape.caretLine;
    TapeLine* current = tape.CurrentLine();
    if (!tape.calculatorMode) {
        SplitLine(tape, edit);
        return;
    }
    if (IsResultLine(tape, index) && InProtectedHead(tape, index, tape.caretColumn)) {
        tape.SetCaret(index + 1, 0, true);
        return;
    }
    if (current->kind == LineKind::Separator) {
        tape.SetCaret(index + 2, 0, true);
        return;
    }

    const std::u16string_view before =
        Trimmed(std::u16string_view(current->text).substr(0, static_cast<size_t>(tape.caretColumn)));
    int above = -1;
    bool moveToAbove = false;
    if (!before.empty()) {
        above = index - 1;
    } else if ((current->kind == LineKind::Text || current->kind == LineKind::Unparsed) &&
               IsKind(tape, index - 1, LineKind::Calculation) && !IsResultLine(tape, index - 1) &&
               IsKind(tape, index - 2, LineKind::Calculation)) {
        above = index - 1;
        moveToAbove = true;
    }
    // Only a calculation line (or a bare operator that becomes part of one) can
    // close a block; anything else is split like text.
    const bool closable = above >= 0 && KindOf(tape, above) != LineKind::Separator &&
                          (moveToAbove || current->kind == LineKind::Calculation || BareOperatorLine(tape, index));
    if (!closable) {
        SplitLine(tape, edit);
        return;
    }
    if (moveToAbove) tape.SetCaret(above, Length(tape.Line(above)));

    if (IsKind(tape, index + 1, LineKind::Calculation)) {
        tape.InsertLine(index + 1, {});
        RecomputeQuietly(tape, index + 2, edit);
    }
    const int caret = tape.caretLine;
    if (BareOperatorLine(tape, caret)) {
        const TapeLine* below = tape.Line(caret + 1);
        if (!below || (below->kind != LineKind::Calculation && below->kind != LineKind::Separator)) {
            tape.RemoveLine(caret);
            tape.SetCaret(caret - 1, Length(tape.Line(caret - 1)));
        } else if (below->kind == LineKind::Separator) {
            SetText(tape, caret, tape.Line(caret)->text + u"0");
            tape.caretColumn = Length(tape.Line(caret));
        }
    }
    if (tape.RecomputeBlockAt(tape.caretLine, edit)) {
        const int target = tape.caretLine + 3;
        if (!IsKind(tape, target, LineKind::Calculation)) {
            tape.InsertLine(target, {});
            ReleaseOrphanedResult(tape, target + 1, edit.caretAsTyped);
        }
        tape.SetCaret(target, 0);
        return;
    }
    SplitLine(tape, edit);
}

// Algorithm of a single typed character (code 32 or more) in calculator mode.
void TypeCharacter(Tape& tape, char16_t c, BlockEdit edit) {
    if (c < 32) {
        if (c == 9) TypeTab(tape);
        else if (c == 10 || c == 13) Enter(tape, edit);
        return;
    }
    const std::u16string one(1, c);
    if (!tape.calculatorMode) {
        NormalInsert(tape, one);
        return;
    }
    const int index = tape.caretLine;
    TapeLine& line = *tape.CurrentLine();
    const bool resultLine = IsResultLine(tape, index);
    const bool caseB = line.error == ErrNone &&
                       (line.kind == LineKind::Calculation || (resultLine && IsResultVariableLine(line)));
    if (!caseB) {
        if (line.kind == LineKind::Separator && IsOperatorChar(c)) {
            RewriteSeparator(tape, line);
            int at = index + 2;
            if (!tape.Line(index + 1)) {
                // An operator typed on a separator with nothing below closes the block.
                BlockEdit closing = edit;
                closing.close = true;
                at = std::max(tape.Recompute(index - 1, closing), 0);
            }
            tape.InsertLine(at, u" " + one + u" ");
            tape.SetCaret(at, 3);
            return;
        }
        NormalInsert(tape, one);
        return;
    }
    if (!IsOperatorChar(c)) {
        NormalInsert(tape, one);
        return;
    }

    const int column = tape.caretColumn;
    int open = 0;
    int start = 0;
    for (const Token& token : line.tokens) {
        if (start >= column) break;
        if (token.Type() == TokenType::OpenBracket) ++open;
        if (token.Type() == TokenType::CloseBracket) --open;
        start += Length(token);
    }
    if (open > 0) {
        NormalInsert(tape, one);
        return;
    }

    int op = -1;
    const int value = ValueToken(line, &op);
    const int valueStart = value >= 0 ? TokenStart(line, value) : -1;
    if (c == u'-' && op >= 0 && value >= 0 && At(line, value).Type() == TokenType::Number &&
        NextMeaningful(line.tokens, value) < 0 && column == valueStart && !At(line, value).value.Get().IsNegative()) {
        if (resultLine) return;
        line.ToggleSign();
        if (const int number = ValueToken(line); number >= 0) {
            const int at = TokenStart(line, number);
            tape.SetCaret(index, at + (At(line, number).value.Get().IsNegative() ? 1 : 0));
        }
        return;
    }
    if ((value >= 0 && column >= valueStart + 1) || (resultLine && InProtectedHead(tape, index, column))) {
        line.Reformat(tape.LaysOutAsResult(index));
        tape.InsertLine(index + 1, u" " + one + u" ");
        tape.SetCaret(index + 1, 3);
        return;
    }
    NormalInsert(tape, one);
    tape.Recompute(tape.caretLine, edit);
}

// An edit gave the line below `above` another line above it. Whether a line
// follows a separator decides what it is (a result line holds its total with its
// sign; a line naming a total needs a separator): when that changed, the line is
// read again, as its old neighbour, which would have done so, is not read again.
void ReadBelowAgain(Tape& tape, int above, bool followedSeparator) {
    TapeLine* below = tape.Line(above + 1);
    if (below && followedSeparator != IsKind(tape, above, LineKind::Separator)) below->Retokenize(above + 1);
}

// A longer text: inserted line by line, no block is closed meanwhile.
// release: the string `text` views, given up once split (a file's body must not
// stay beside the lines made of it).
void InsertLines(Tape& tape, std::u16string_view text, LoadControl* control, std::u16string* release) {
    // Each segment is made at its final size: it becomes a line's text, and a
    // big tape keeps millions of them.
    std::vector<std::u16string> segments;
    for (size_t start = 0;;) {
        size_t end = start;
        bool tab = false;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') tab |= text[end++] == u'\t';
        const std::u16string_view piece = text.substr(start, end - start);
        if (!tab) {
            segments.emplace_back(piece);
        } else {
            std::u16string& s = segments.emplace_back();
            for (const char16_t c : piece) {
                if (c == u'\t') s.append(4 - s.size() % 4, u' ');
                else s.push_back(c);
            }
        }
        if (end >= text.size()) break;
        const char16_t other = text[end] == u'\r' ? u'\n' : u'\r';
        start = end + 1;
        if (start < text.size() && text[start] == other) ++start;
    }
    if (release) std::u16string().swap(*release);
    const int index = tape.caretLine;
    TapeLine* line = tape.CurrentLine();
    const size_t column = static_cast<size_t>(tape.caretColumn);
    if (segments.size() == 1) {
        NormalInsert(tape, segments[0]);
        return;
    }
    // The line below keeps its place under the last new line; see ReadBelowAgain.
    const bool followed = line->kind == LineKind::Separator;
    std::u16string tail = line->text.substr(column);
    segments.back() += tail;
    const int lastColumn = static_cast<int>(segments.back().size() - tail.size());
    std::vector<std::unique_ptr<TapeLine>> fresh;
    fresh.reserve(segments.size() - 1);
    for (size_t k = 1; k < segments.size(); ++k)
        fresh.push_back(std::make_unique<TapeLine>(&tape, std::move(segments[k])));
    line->text.erase(column);
    line->text += segments[0];
    line->TextChanged();
    const int last = index + static_cast<int>(segments.size()) - 1;
    std::vector<std::u16string>().swap(segments);
    if (g_stepwiseInsertion) {
        // Each line enters the tape when it is read: what the bulk path below
        // must reproduce.
        for (int i = index; i <= last; ++i) {
            if (i > index)
            {
                tape.lines.insert(tape.lines.begin() + i, std::move(fresh[static_cast<size_t>(i - index - 1)]));
                tape.NoteLinesMoved(i, 1);
            }
            tape.Line(i)->indexHint = i;
            tape.Line(i)->Retokenize(i);
        }
        ReadBelowAgain(tape, last, followed);
        tape.SetCaret(last, lastColumn);
        return;
    }
    // All new lines go in at once (one move of the lines below) and are read
    // top-down; the lines not read yet are hidden from variable propagation,
    // which would otherwise read them early, once per definition above them.
    tape.lines.insert(tape.lines.begin() + index + 1, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
    const size_t inserted = fresh.size();
    tape.NoteLinesMoved(index + 1, static_cast<int>(inserted));
    std::vector<std::unique_ptr<TapeLine>>().swap(fresh);
    {
        ReadingPass pass;
        pass.unreadEnd = last + 1;
        ReadingScope scope(tape, pass);
        for (int i = index; i <= last; ++i) {
            if (control && (i - index) % 4096 == 0 && !control->Report(static_cast<size_t>(i - index), inserted))
                break;
            pass.unreadBegin = i + 1;
            tape.Line(i)->indexHint = i;
            tape.Line(i)->Retokenize(i);
        }
    }
    ReadBelowAgain(tape, last, followed);
    tape.SetCaret(last, lastColumn);
}

bool CaretOnVariableName(const Tape& tape) { return OnVariableName(tape, tape.caretLine, tape.caretColumn); }

// End column of the number of a result line that names no variable; -1 otherwise.
int UnnamedResultNumberEnd(const Tape& tape, int index) {
    const TapeLine* line = tape.Line(index);
    if (!line || !IsResultLine(tape, index) || line->kind != LineKind::Calculation || line->variable) return -1;
    const int value = ValueToken(*line);
    if (value < 0 || At(*line, value).Type() != TokenType::Number) return -1;
    return TokenStart(*line, value) + Length(At(*line, value));
}

// The result line a shortcut would name from the caret; -1 when none.
int ResultLineToName(const Tape& tape) {
    const int c = tape.caretLine;
    const int end = UnnamedResultNumberEnd(tape, c);
    if (end >= 0 && tape.caretColumn >= end) return c;
    if (UnnamedResultNumberEnd(tape, c - 1) >= 0) return c - 1;
    return -1;
}

Variable* HotkeyHolder(const Tape& tape, int hotkey) {
    for (const auto& [key, variable] : tape.variables)
        if (variable->hotkey == hotkey) return variable.get();
    return nullptr;
}

bool VariableInsertAllowed(const Tape& tape, std::u16string_view name) {
    const Variable* v = tape.FindVariable(name);
    if (!v || !v->line) return false;
    const int definition = tape.IndexOf(v->line);
    return definition >= 0 && definition < tape.caretLine && CanInsert(tape, v->name) &&
           !CaretOnVariableName(tape);
}

}  // namespace

void SetStepwiseInsertion(bool on) { g_stepwiseInsertion = on; }


bool InClosedBlock(const Tape& tape, int index) {
    const TapeLine* line = tape.Line(index);
    if (!line) return false;
    // A line that names its total heads the block below it, as in the block's
    // computation, also when the separator above it has gone.
    int k = IsResultLine(tape, index) || IsResultVariableLine(*line) ? index + 1 : index;
    while (IsKind(tape, k, LineKind::Calculation)) ++k;
    return IsKind(tape, k, LineKind::Separator);
}

bool CanInsert(const Tape& tape, std::u16string_view text) {
    const int index = tape.caretLine;
    const TapeLine* line = tape.CurrentLine();
    if (!line) return true;
    if (InProtectedHead(tape, index, tape.caretColumn)) {
        if (text.size() != 1) return false;
        const char16_t c = text[0];
        const bool control = c <= 31 && c != 9;
        if (!control && !IsOperatorChar(c)) return false;
    }
    if (text.size() == 1 && text[0] == 24 && !tape.HasSelection() && line->kind == LineKind::Separator &&
        tape.caretColumn >= Length(line))
        return false;
    // An empty line under a separator that closes a block is that block's result
    // line: a number typed there would be replaced by the total without a word.
    if (!text.empty() && !tape.HasSelection() && tape.calculatorMode && Trimmed(line->text).empty() &&
        IsKind(tape, index - 1, LineKind::Separator) && IsKind(tape, index - 2, LineKind::Calculation)) {
        const char16_t c = text[0];
        if (c > 31 && !IsOperatorChar(c) && c != u' ') return false;
    }
    // Joining a closed block's separator with the line on either side leaves a
    // total that nothing computes any more: the separator is as protected from
    // Backspace at the start of the next line and from Delete at the end of the
    // line above as from Delete at its own end.
    if (text.size() == 1 && (text[0] == 8 || text[0] == 24) && !tape.HasSelection()) {
        const bool back = text[0] == 8;
        if (back ? tape.caretColumn == 0 && index > 0 : tape.caretColumn >= Length(line)) {
            const int upper = back ? index - 1 : index;
            if (IsKind(tape, upper + 1, LineKind::Separator) ? IsKind(tape, upper, LineKind::Calculation)
                                                             : IsKind(tape, upper, LineKind::Separator) &&
                                                                   IsKind(tape, upper + 1, LineKind::Calculation))
                return false;
        }
    }
    // The size limits of a document hold for pasted text too, so that what was
    // pasted can be saved and read back; a single key is never refused for size.
    if (text.size() == 1) return true;
    std::size_t added = text.size();
    for (const char16_t c : text) added += c == u'\t' ? 3 : 0;
    return static_cast<std::size_t>(tape.LineCount()) + CountLines(text) - 1 <= kMaxDocumentLines &&
           tape.TotalLength() + added <= kMaxInsertedLength;
}

namespace {
void InsertTextReporting(Tape& tape, std::u16string_view text, LoadControl* control,
                         std::u16string* release = nullptr);
}  // namespace

void RecomputeEditedBlock(Tape& tape, int edited, bool wasClosed, bool removed, BlockEdit edit) {
    bool computed = true;
    if (InClosedBlock(tape, edited)) {
        // A result line without a block above it still opens the one below.
        if (!tape.RecomputeBlockAt(edited, edit) && IsResultLine(tape, edited)) tape.RecomputeBlockAt(edited + 1, edit);
    } else if (wasClosed || (removed && InClosedBlock(tape, edited + 1))) {
        // An operator line opened inside the block leaves its lower part
        // one line further down.
        if (!tape.RecomputeBlockAt(edited + 1, edit) && InClosedBlock(tape, edited + 2))
            tape.RecomputeBlockAt(edited + 2, edit);
    } else {
        computed = false;
    }
    // The first separator from here down may close no block any more; a
    // deletion can leave it on the edited line itself.
    for (int s = edited; computed && s <= edited + 2; ++s) {
        if (!IsKind(tape, s, LineKind::Separator)) continue;
        ReleaseOrphanedResult(tape, s, edit.caretAsTyped);
        break;
    }
}

void InsertAsText(Tape& tape, std::u16string_view text, LoadControl* control) {
    const bool controlKey = text.size() == 1 && text[0] < u' ' && text[0] != u'\n' && text[0] != u'\r';
    if (!controlKey) {
        InsertTextReporting(tape, text, control);
        return;
    }
    if (tape.lines.empty()) tape.InsertLine(0, {});
    tape.SetCaret(tape.caretLine, tape.caretColumn);
    NormalInsert(tape, text);
}

void InsertText(Tape& tape, std::u16string_view text) { InsertTextReporting(tape, text, nullptr); }

void InsertFileText(Tape& tape, std::u16string text, LoadControl* control) {
    if (text.size() == 1) InsertAsText(tape, text, control);
    else InsertTextReporting(tape, text, control, &text);
}

namespace {
void InsertTextReporting(Tape& tape, std::u16string_view text, LoadControl* control, std::u16string* release) {
    if (tape.lines.empty()) tape.InsertLine(0, {});
    tape.SetCaret(tape.caretLine, tape.caretColumn);
    // An anchor without extent would point into text that is about to change.
    if (!tape.HasSelection()) tape.ClearSelection();
    // Only the blocks this Enter computes itself are closed; what its changes set
    // off (a definition it splits off passing on its value) computes as usual.
    bool closes = false;
    const bool single = text.size() == 1;
    const char16_t c = single ? text[0] : 0;
    bool forward = false;
    bool consumed = false;
    if (single && c == 8) {
        consumed = true;
        if (!tape.HasSelection() && !(tape.caretLine == 0 && tape.caretColumn == 0)) {
            tape.MoveLeft();
            forward = true;
        }
    } else if (single && c == 24) {
        consumed = true;
        forward = !tape.HasSelection();
    } else if (single && (c == 10 || c == 13)) {
        closes = true;
    }

    // The block state is taken before anything is deleted: a deletion that
    // reopens a block must still recompute the chain below it.
    int edited = tape.caretLine;
    const bool wasClosed = tape.calculatorMode && InClosedBlock(tape, edited);
    const int countBefore = tape.LineCount();
    if (tape.HasSelection()) {
        DeleteSelection(tape, false);
        edited = tape.caretLine;
    } else if (forward) {
        DeleteForward(tape, 1);
        edited = tape.caretLine;
    } else if (single && c != u'-' && IsOperatorChar(c) && tape.calculatorMode &&
               IsOperatorOnly(*tape.CurrentLine())) {
        TapeLine* line = tape.CurrentLine();
        line->SetOperator(c);
        line->Retokenize(tape.caretLine);
        tape.caretColumn = std::min(tape.caretColumn, Length(line));
        consumed = true;
    }

    // From here on the caret's line stays as typed. What this edit computes itself
    // gets that explicitly; what the changes set off takes it from the tape.
    tape.caretAsTyped = true;
    const BlockEdit edit{closes, true};
    if (!consumed) {
        if (single) TypeCharacter(tape, c, edit);
        else InsertLines(tape, text, control, release);
    }
    // A cancelled load leaves a tape that is thrown away: compute nothing more.
    if (tape.calculatorMode && !(control && control->Cancelled())) {
        // A join or removal can also cut lines off the block below the edited
        // line without retokenising any of them: recompute that block too.
        RecomputeEditedBlock(tape, edited, wasClosed, tape.LineCount() < countBefore, edit);
        // Inserted lines may join or form closed blocks below the first one.
        // Every line of one run of calculation lines shares the run's end, so
        // the run is measured once: a paste of n such lines stays linear. The
        // run right below the insertion may have lost its upper lines to it.
        if (!single) {
            for (int i = edited + 1; i <= tape.caretLine + 1; ++i) {
                if (!IsKind(tape, i, LineKind::Calculation)) continue;
                int end = i + 1;
                while (IsKind(tape, end, LineKind::Calculation)) ++end;
                if (IsKind(tape, end, LineKind::Separator)) {
                    const int next = tape.RecomputeChainAt(i, edit);
                    // The chain computed every block down to `next`; computing
                    // them again from each of their heads would change nothing
                    // and make a long chain quadratic. `next` is two lines past
                    // the end of the chain's last block: past its separator and
                    // result line when it is closed, but past the line after it
                    // when it is open, and that line may head a block of its own.
                    const bool closedEnd = IsKind(tape, next - 2, LineKind::Separator);
                    const int last = closedEnd ? next - 1 : next - 3;
                    if (!g_stepwiseInsertion && last > i && !IsKind(tape, next, LineKind::Calculation))
                        i = last;
                    else
                        while (IsKind(tape, i + 1, LineKind::Calculation)) ++i;
                } else {
                    i = end - 1;
                }
            }
        }
        // A result line that the caret left (split by Enter, or the first line
        // of a paste) is finished now, as a caret move away from it would be;
        // a new line that is no calculation yet cuts off the block part below it.
        if (tape.caretLine != edited && IsResultLine(tape, edited)) {
            // A result line that names the total counts as one too: its block is
            // the one above its separator.
            if (IsKind(tape, edited, LineKind::Calculation))
                tape.RecomputeBlockAt(edited, edit);
            else if (IsResultVariableLine(*tape.Line(edited)) && IsKind(tape, edited - 2, LineKind::Calculation))
                tape.RecomputeBlockAt(edited - 2, edit);
        }
        if (tape.caretLine != edited) {
            if (!IsKind(tape, tape.caretLine, LineKind::Calculation) && InClosedBlock(tape, tape.caretLine + 1))
                tape.RecomputeBlockAt(tape.caretLine + 1, edit);
        }
    }
    tape.caretAsTyped = false;
}
}  // namespace

void DeleteForward(Tape& tape, int n) {
    if (n <= 0 || !tape.CurrentLine()) return;
    {
        const int index = tape.caretLine;
        TapeLine* line = tape.CurrentLine();
        const int column = tape.caretColumn;
        if (n == 1 && !tape.HasSelection() && column < Length(line)) {
            if (tape.separatorLineEditing && tape.calculatorMode && InProtectedHead(tape, index, column) &&
                ReopenBlock(tape, index))
                return;
            if (tape.automaticOperatorSpacing && tape.calculatorMode && IsOperatorOnly(*line) &&
                IsBlank(line->text[static_cast<size_t>(column)])) {
                int a = column;
                int b = column;
                while (a > 0 && IsBlank(line->text[static_cast<size_t>(a - 1)])) --a;
                while (b < Length(line) && IsBlank(line->text[static_cast<size_t>(b)])) ++b;
                line->text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
                line->Retokenize(index);
                tape.SetCaret(index, a);
                return;
            }
        }
    }
    while (n > 0) {
        const int index = tape.caretLine;
        TapeLine* line = tape.CurrentLine();
        const int column = tape.caretColumn;
        if (column >= Length(line)) {
            TapeLine* next = tape.Line(index + 1);
            if (!next) break;
            std::u16string joined = line->text + next->text;
            RemoveLines(tape, index + 1, index + 2);
            SetText(tape, index, std::move(joined));
            tape.SetCaret(index, column);
            --n;
            continue;
        }
        const int k = std::min(n, Length(line) - column);
        line->text.erase(static_cast<size_t>(column), static_cast<size_t>(k));
        line->TextChanged();
        n -= k;
        if (n > 0 && column == 0 && line->text.empty() && tape.LineCount() > 1) {
            RemoveLines(tape, index, index + 1);
            if (index < tape.LineCount()) tape.SetCaret(index, 0);
            else tape.SetCaret(tape.LineCount() - 1, Length(tape.Line(tape.LineCount() - 1)));
            --n;
            continue;
        }
        line->Retokenize(index);
    }
}

void DeleteSelection(Tape& tape, bool keepCaret) {
    if (!tape.HasSelection()) return;
    const Selection sel = tape.GetSelection();
    const Cursor oldCaret = tape.Caret();
    tape.ClearSelection();
    const int last = tape.LineCount() - 1;
    Cursor start{std::clamp(sel.startLine, 0, last), 0};
    Cursor end{std::clamp(sel.endLine, 0, last), 0};
    start.column = std::clamp(sel.startColumn, 0, Length(tape.Line(start.line)));
    end.column = std::clamp(sel.endColumn, 0, Length(tape.Line(end.line)));
    if (start == Cursor{0, 0} && end == Cursor{last, Length(tape.Line(last))}) {
        tape.Clear(true);
        return;
    }

    if (tape.calculatorMode) {
        if (IsResultLine(tape, start.line) && InProtectedHead(tape, start.line, start.column))
            start = {start.line - 1, 0};
        else if (IsKind(tape, start.line, LineKind::Separator) && InProtectedHead(tape, start.line, start.column))
            start.column = 0;
        if (IsResultLine(tape, end.line) && InProtectedHead(tape, end.line, end.column)) {
            end.column = Length(tape.Line(end.line));
        } else if (IsKind(tape, end.line, LineKind::Separator) && end.column > 0 &&
                   InProtectedHead(tape, end.line, end.column)) {
            if (tape.Line(end.line + 1)) ++end.line;
            end.column = Length(tape.Line(end.line));
        }
        auto widen = [&](Cursor& at, bool toEnd) {
            const TapeLine& line = *tape.Line(at.line);
            const int i = TokenAt(line, at.column);
            if (i < 0 || At(line, i).Type() != TokenType::VariableName) return;
            const int s = TokenStart(line, i);
            if (at.column > s) at.column = toEnd ? s + Length(At(line, i)) : s;
        };
        widen(start, false);
        widen(end, true);
    }

    tape.SetCaret(start.line, start.column);
    if (start.line == end.line) {
        DeleteForward(tape, end.column - start.column);
    } else {
        const std::u16string rest = tape.Line(end.line)->text.substr(static_cast<size_t>(end.column));
        if (start.column > 0) {
            // The line below the end line gets the start line above it.
            const bool followed = IsKind(tape, end.line, LineKind::Separator);
            RemoveLines(tape, start.line + 1, end.line + 1);
            TapeLine* line = tape.Line(start.line);
            SetText(tape, start.line, line->text.substr(0, static_cast<size_t>(start.column)) + rest);
            ReadBelowAgain(tape, start.line, followed);
        } else {
            RemoveLines(tape, start.line, end.line);
            SetText(tape, start.line, rest);
        }
        tape.SetCaret(start.line, start.column);
    }
    tape.ClearSelection();

    if (keepCaret) {
        const bool after = oldCaret.line > end.line || (oldCaret.line == end.line && oldCaret.column >= end.column);
        const bool before = oldCaret.line < start.line || (oldCaret.line == start.line && oldCaret.column <= start.column);
        Cursor put = start;
        if (before) put = oldCaret;
        else if (after && oldCaret.line == end.line) put = {start.line, start.column + oldCaret.column - end.column};
        else if (after) put = {oldCaret.line - (end.line - start.line), oldCaret.column};
        tape.SetCaret(put.line, put.column);
    }
}

void ClearLine(Tape& tape) {
    const int index = tape.caretLine;
    TapeLine* line = tape.CurrentLine();
    if (!line) return;
    tape.ClearSelection();
    const bool wasClosed = tape.calculatorMode && InClosedBlock(tape, index);
    const bool head = tape.calculatorMode &&
                      (line->kind == LineKind::Separator ||
                       (IsResultLine(tape, index) &&
                        (line->kind == LineKind::Calculation || line->kind == LineKind::VariableDefinition)));
    if (head) {
        if (InProtectedHead(tape, index, tape.caretColumn)) ReopenBlock(tape, index);
    } else if (!line->text.empty()) {
        SetText(tape, index, {});
    } else if (tape.LineCount() > 1) {
        RemoveLines(tape, index, index + 1);
    }
    tape.SetCaret(tape.caretLine, 0);
    if (tape.calculatorMode) {
        const int edited = tape.caretLine;
        if (InClosedBlock(tape, edited)) tape.RecomputeBlockAt(edited);
        else if (wasClosed || InClosedBlock(tape, edited + 1)) tape.RecomputeBlockAt(edited + 1);
    }
}

void ClearAll(Tape& tape) {
    tape.Clear(true);
    InsertText(tape, u"");
    tape.RecomputeAll();
    tape.SetCaret(0, 0);
}

void LeaveLine(Tape& tape, int p) {
    TapeLine* line = tape.Line(p);
    if (!line || p == tape.caretLine || line->kind == LineKind::Unparsed || !tape.calculatorMode) return;
    const Cursor caret = tape.Caret();
    if (IsResultLine(tape, p)) {
        if (p >= 2) tape.Recompute(p - 2);
    } else if (line->kind == LineKind::Separator) {
        if (p >= 1) tape.Recompute(p - 1);
    } else if (InClosedBlock(tape, p)) {
        tape.Recompute(p);
    } else if (line->kind == LineKind::Calculation) {
        line->Reformat(tape.LaysOutAsResult(p));
    }
    tape.SetCaret(caret.line, caret.column);
    // The layout may have shortened the line under a selection end.
    for (Cursor* end : {&tape.selectionAnchor, &tape.selectionEnd})
        if (const TapeLine* at = tape.Line(end->line)) end->column = std::min(end->column, Length(at));
}

ShortcutAction PlanVariableShortcut(const Tape& tape, int hotkey) {
    if (hotkey < 1 || hotkey > 10) return ShortcutAction::None;
    if (const Variable* holder = HotkeyHolder(tape, hotkey); holder && !IsResultLine(tape, tape.caretLine))
        return VariableInsertAllowed(tape, holder->name) ? ShortcutAction::InsertName : ShortcutAction::Refused;
    return ResultLineToName(tape) >= 0 ? ShortcutAction::NameResult : ShortcutAction::None;
}

bool InsertVariable(Tape& tape, std::u16string_view name) {
    if (!VariableInsertAllowed(tape, name)) return false;
    const std::u16string text = tape.FindVariable(name)->name;
    InsertText(tape, text);
    return true;
}

bool VariableShortcut(Tape& tape, int hotkey, bool* refusedInsert) {
    switch (PlanVariableShortcut(tape, hotkey)) {
    case ShortcutAction::InsertName:
        return InsertVariable(tape, HotkeyHolder(tape, hotkey)->name);
    case ShortcutAction::NameResult:
        return AssignResultToVariable(tape, hotkey);
    case ShortcutAction::Refused:
        if (refusedInsert) *refusedInsert = true;
        return false;
    case ShortcutAction::None:
        break;
    }
    return false;
}

bool AssignResultToVariable(Tape& tape, int hotkey) {
    if (hotkey < 1 || hotkey > 10) return false;
    const int result = ResultLineToName(tape);
    if (result < 0) return false;
    std::u16string base = u"m";
    base.push_back(static_cast<char16_t>(u'0' + hotkey % 10));
    std::u16string name = base;
    // Finitely many variables exist, so a free name turns up.
    for (char16_t letter = u'a'; tape.FindVariable(name);) {
        name = base;
        name.push_back(letter);
        if (letter == u'z') {
            base.push_back(u'z');
            letter = u'a';
        } else {
            ++letter;
        }
    }
    if (tape.caretLine != result) tape.SetCaret(result, Length(tape.Line(result)));
    std::u16string text = u"= " + name;
    if (result == tape.LineCount() - 1) text.push_back(u'\n');
    InsertText(tape, text);
    Variable* variable = tape.FindVariable(name);
    if (!variable) return false;
    for (auto& [key, other] : tape.variables)
        if (other->hotkey == hotkey) other->hotkey = 0;
    variable->hotkey = hotkey;
    return true;
}

}  // namespace sv
