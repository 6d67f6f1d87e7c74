#include "document/undo.h"

#include <algorithm>
#include <cassert>

#include "document/editing.h"

namespace sv {

namespace {

constexpr int kChunkLines = 64;

unsigned long long SnapshotBytes(const UndoSnapshot& s) { return 44 + 2ull * s.characters; }

std::shared_ptr<const UndoChunk> CopyChunk(const Tape& tape, int from, int to) {
    auto chunk = std::make_shared<UndoChunk>();
    chunk->lines.reserve(static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i) {
        chunk->lines.push_back(tape.lines[static_cast<size_t>(i)]->text);
        chunk->characters += chunk->lines.back().size();
    }
    return chunk;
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
        line.Retokenize(i);  // reports the change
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
    clearedRedo_ = std::move(redo_);
    redo_.clear();
    // Sum once and subtract while dropping, so a long history costs one pass.
    unsigned long long bytes = 0;
    for (const auto& s : undo_) bytes += SnapshotBytes(s);
    while (!undo_.empty() && bytes / 1000 > memoryLimit) {
        bytes -= SnapshotBytes(undo_.front());
        undo_.pop_front();
    }
    undo_.push_back(Take());
}

bool UndoHistory::UnchangedSinceCheckpoint() const {
    const ChangeJournal& journal = owner_.journal;
    const int n = owner_.LineCount();
    if (!enabled || undo_.empty() || n != last_.lineCount) return false;
    auto same = [&](int i) {
        const auto& chunk = last_.chunks[static_cast<size_t>(i / kChunkLines)];
        return chunk->lines[static_cast<size_t>(i % kChunkLines)] == owner_.lines[static_cast<size_t>(i)]->text;
    };
    // The tape was cleared and filled again (clearing an empty tape): compare it all.
    const int from = journal.all ? 0 : journal.movedFrom;
    if (!journal.all) {
        if (journal.lineDelta != 0) return false;
        for (const int i : journal.changed)
            if (i < 0 || i >= n || !same(i)) return false;
    }
    // Lines removed and put back (clearing an empty line): compare from there.
    for (int i = std::max(from, 0); i < n && from != INT_MAX; ++i)
        if (!same(i)) return false;
    return true;
}

void UndoHistory::DropCheckpoint() {
    if (undo_.empty()) return;
    undo_.pop_back();
    redo_ = std::move(clearedRedo_);
    clearedRedo_.clear();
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
    clearedRedo_.clear();
}

std::u16string UndoSnapshot::Text() const {
    std::u16string text;
    text.reserve(characters);
    bool first = true;
    for (const auto& chunk : chunks)
        for (const std::u16string& line : chunk->lines) {
            if (!first) text.push_back(u'\n');
            first = false;
            text += line;
        }
    return text;
}

UndoSnapshot UndoHistory::Take() {
    const Tape& t = owner_;
    ChangeJournal& journal = owner_.journal;
    const int n = t.LineCount();
    // Lines [0, same) sit where they sat at the last capture.
    int same = 0;
    if (!journal.all && last_.lineCount + journal.lineDelta == n)
        same = std::min({journal.movedFrom, last_.lineCount, n});
    const int count = (n + kChunkLines - 1) / kChunkLines;
    std::vector<char> changed(static_cast<size_t>(count), 0);
    for (const int i : journal.changed)
        if (i >= 0 && i < same) changed[static_cast<size_t>(i / kChunkLines)] = 1;

    UndoSnapshot s;
    s.lineCount = n;
    s.chunks.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        const int from = c * kChunkLines;
        const int to = std::min(from + kChunkLines, n);
        const bool reuse = !changed[static_cast<size_t>(c)] && to <= same &&
                           std::min(from + kChunkLines, last_.lineCount) == to;
        s.chunks.push_back(reuse ? last_.chunks[static_cast<size_t>(c)] : CopyChunk(t, from, to));
        s.characters += s.chunks.back()->characters;
    }
    if (n > 1) s.characters += static_cast<size_t>(n - 1);
    s.caretLine = t.caretLine;
    s.caretColumn = t.caretColumn;
    if (t.HasSelection()) s.selection = t.GetSelection();
    // A change that bypassed the journal would make undo restore the wrong text.
    assert(s.Text() == t.GetText(u"\n"));
    last_.chunks = s.chunks;
    last_.lineCount = n;
    journal.Reset();
    return s;
}

void UndoHistory::Restore(const UndoSnapshot& s) {
    const std::u16string text = s.Text();
    owner_.Clear(true);
    if (!text.empty()) InsertAsText(owner_, text);
    // The caret goes back before the recomputation, which then leaves the caret
    // line as it was typed (no layout), so the caret keeps its place in the text.
    owner_.SetCaret(0, 0);
    owner_.SetCaret(s.caretLine, s.caretColumn);
    const bool evaluateCaretLine = owner_.evaluateCaretLine;
    owner_.evaluateCaretLine = false;
    owner_.RecomputeAll();
    owner_.evaluateCaretLine = evaluateCaretLine;
    KeepTypedLayout(owner_, text);
    owner_.SetCaret(s.caretLine, s.caretColumn);
    if (s.selection && !s.selection->IsEmpty())
        owner_.SetSelection(s.selection->startLine, s.selection->startColumn, s.selection->endLine,
                            s.selection->endColumn);
    // The tape was rebuilt from the snapshot's text: the next capture builds on
    // the snapshot and copies only the lines the recomputation wrote differently.
    ChangeJournal& journal = owner_.journal;
    if (owner_.LineCount() != s.lineCount) return;
    journal.Reset();
    last_.chunks = s.chunks;
    last_.lineCount = s.lineCount;
    int i = 0;
    for (const auto& chunk : s.chunks)
        for (const std::u16string& line : chunk->lines) {
            if (owner_.lines[static_cast<size_t>(i)]->text != line) owner_.NoteTextChanged(i);
            ++i;
        }
}

}  // namespace sv
