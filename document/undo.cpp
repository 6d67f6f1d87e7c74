#include "document/undo.h"

#include <algorithm>

#include "document/editing.h"

namespace sv {

namespace {

unsigned long long SnapshotBytes(const UndoSnapshot& s) { return 44 + 2ull * s.text.size(); }

// GetText("\n") in one pass into a buffer that may be reused: on a big tape the
// copy is the whole cost of a keystroke, and fresh megabytes cost page faults.
void JoinLines(const Tape& tape, std::u16string& out) {
    out.clear();
    for (int i = 0; i < tape.LineCount(); ++i) {
        if (i) out.push_back(u'\n');
        out.append(tape.lines[static_cast<size_t>(i)]->text);
    }
}

// The recomputation lays out every calculation line of a block, also lines that
// were still as typed when the snapshot was taken. Such a line gets its typed
// text back (same value, same error), so undo gives back exactly what was there.
void KeepTypedLayout(Tape& tape, std::u16string_view text) {
    size_t pos = 0;
    for (int i = 0; i < tape.LineCount() && pos <= text.size(); ++i) {
        const size_t end = std::min(text.find(u'\n', pos), text.size());
        const std::u16string_view want = text.substr(pos, end - pos);
        pos = end + 1;
        TapeLine& line = *tape.Line(i);
        if (line.text == want || line.kind != LineKind::Calculation || tape.FollowsSeparator(i)) continue;
        const int error = line.error;
        line.text = std::u16string(want);
        line.Retokenize(i);
        if (line.kind == LineKind::Calculation && line.error == ErrNone) line.error = error;
    }
}

}  // namespace

unsigned UndoHistory::MemoryEstimate() const {
    unsigned long long bytes = 0;
    for (const auto& s : undo_) bytes += SnapshotBytes(s);
    for (const auto& s : redo_) bytes += SnapshotBytes(s);
    return static_cast<unsigned>(bytes / 1000);
}

void UndoHistory::Checkpoint() {
    if (!enabled) return;
    redo_.clear();
    // Sum once and subtract while dropping, so a long history costs one pass.
    unsigned long long bytes = 0;
    for (const auto& s : undo_) bytes += SnapshotBytes(s);
    // The buffer of the last snapshot dropped takes the new one.
    std::u16string recycled;
    while (!undo_.empty() && bytes / 1000 > memoryLimit) {
        bytes -= SnapshotBytes(undo_.front());
        recycled.swap(undo_.front().text);
        undo_.pop_front();
    }
    UndoSnapshot s;
    s.text.swap(recycled);
    JoinLines(owner_, s.text);
    if (s.text.capacity() > 2 * s.text.size() + 4096) s.text.shrink_to_fit();  // the tape shrank
    s.caretLine = owner_.caretLine;
    s.caretColumn = owner_.caretColumn;
    if (owner_.HasSelection()) s.selection = owner_.GetSelection();
    undo_.push_back(std::move(s));
}

void UndoHistory::Undo() {
    if (undo_.empty()) return;
    redo_.push_back(Take());
    UndoSnapshot s = std::move(undo_.back());
    undo_.pop_back();
    Restore(s);
}

void UndoHistory::Redo() {
    if (redo_.empty()) return;
    undo_.push_back(Take());
    UndoSnapshot s = std::move(redo_.back());
    redo_.pop_back();
    Restore(s);
}

void UndoHistory::Reset() {
    undo_.clear();
    redo_.clear();
}

UndoSnapshot UndoHistory::Take() const {
    UndoSnapshot s;
    JoinLines(owner_, s.text);
    s.caretLine = owner_.caretLine;
    s.caretColumn = owner_.caretColumn;
    if (owner_.HasSelection()) s.selection = owner_.GetSelection();
    return s;
}

void UndoHistory::Restore(const UndoSnapshot& s) {
    owner_.Clear(true);
    if (s.text.size() == 1 && s.text[0] < u' ' && s.text[0] != u'\n' && s.text[0] != u'\r') {
        // A lone control character would be taken as a key (Tab, Backspace,
        // Delete) rather than restored as the line's text.
        owner_.InsertLine(0, s.text);
        owner_.RemoveLine(1);
    } else if (!s.text.empty()) {
        InsertText(owner_, s.text);
    }
    // The caret goes back before the recomputation, which then leaves the caret
    // line as it was typed (no layout), so the caret keeps its place in the text.
    owner_.SetCaret(0, 0);
    owner_.SetCaret(s.caretLine, s.caretColumn);
    const bool evaluateCaretLine = owner_.evaluateCaretLine;
    owner_.evaluateCaretLine = false;
    owner_.RecomputeAll();
    owner_.evaluateCaretLine = evaluateCaretLine;
    KeepTypedLayout(owner_, s.text);
    owner_.SetCaret(s.caretLine, s.caretColumn);
    if (s.selection && !s.selection->IsEmpty())
        owner_.SetSelection(s.selection->startLine, s.selection->startColumn, s.selection->endLine,
                            s.selection->endColumn);
}

}  // namespace sv
