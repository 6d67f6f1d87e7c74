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
    for (int i = from; i < to; ++i) chunk->characters += tape.lines[static_cast<size_t>(i)]->text.size();
    chunk->text.reserve(chunk->characters);
    chunk->ends.reserve(static_cast<size_t>(to - from));
    for (int i = from; i < to; ++i) {
        chunk->text += tape.lines[static_cast<size_t>(i)]->text;
        chunk->ends.push_back(chunk->text.size());
    }
    return chunk;
}

// The recomputation lays out every calculation line of a block, also lines that
// were still as typed when the snapshot was taken. Such a line gets its typed
// text back (same value, same error), so undo gives back exactly what was there.
void KeepTypedLayout(Tape& tape, std::u16string_view text, int first) {
    size_t pos = 0;
    for (int i = first; i < tape.LineCount() && pos <= text.size(); ++i) {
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

bool IsKind(const TapeLine* line, LineKind kind) { return line && line->kind == kind; }

using Hotkeys = std::vector<std::pair<std::u16string, int>>;

// The variables that hold a shortcut, as (key, number). A number has one holder
// at most, so when all ten are still held where `known` found them nobody else
// holds one, and a keystroke on a tape of thousands of variables walks none.
Hotkeys HotkeyHolders(const Tape& tape, const Hotkeys& known) {
    const bool same = known.size() == 10 && std::all_of(known.begin(), known.end(), [&](const auto& h) {
                          const auto it = tape.variables.find(h.first);
                          return it != tape.variables.end() && it->second->hotkey == h.second;
                      });
    if (same) return known;
    Hotkeys holders;
    for (const auto& [key, v] : tape.variables)
        if (v->hotkey) holders.emplace_back(key, v->hotkey);
    return holders;
}

// What a line's computation and layout read from the tape, for a scratch tape
// that computes some of its lines.
void CopySettings(const Tape& from, Tape& to) {
    to.indentation = from.indentation;
    to.decimals = from.decimals;
    to.showThousandsSeparator = from.showThousandsSeparator;
    to.roundLines = from.roundLines;
    to.roundResults = from.roundResults;
    to.automaticOperatorSpacing = from.automaticOperatorSpacing;
    to.separatorLineEditing = from.separatorLineEditing;
    to.calculatorMode = from.calculatorMode;
}

// The text inserted at the empty last line `first` as a file's body is, every
// block computed, lines that were still as typed given back their typed text:
// on a cleared tape, the tape made anew from the text.
void Rebuild(Tape& tape, std::u16string_view text, int first, int caretLine, int caretColumn) {
    tape.SetCaret(first, 0);
    if (!text.empty()) InsertAsText(tape, text);
    // The caret goes back before the recomputation, which then leaves the caret
    // line as it was typed (no layout), so the caret keeps its place in the text.
    tape.SetCaret(0, 0);
    tape.SetCaret(caretLine, caretColumn);
    {
        const bool before = tape.caretAsTyped;
        tape.caretAsTyped = true;
        tape.RecomputeAll(BlockEdit{false, true});
        tape.caretAsTyped = before;
    }
    KeepTypedLayout(tape, text, first);
}

}  // namespace

unsigned UndoHistory::MemoryEstimate() const {
    unsigned long long bytes = 0;
    for (const auto& s : undo_) bytes += SnapshotBytes(s);
    for (const auto& s : redo_) bytes += SnapshotBytes(s);
    return static_cast<unsigned>(bytes / 1000);
}

void UndoHistory::NoteQueried(int line) { MarkDirty(line, line + 1); }

void UndoHistory::MarkDirty(int from, int to) {
    dirtyFrom_ = std::min(dirtyFrom_, from);
    dirtyTo_ = std::max(dirtyTo_, to);
}

void UndoHistory::FoldJournal() {
    const ChangeJournal& journal = owner_.journal;
    if (journal.all) settled_ = false;
    for (const int i : journal.changed) MarkDirty(i, i + 1);
    // Lines below a move are not where they were: all of them count.
    if (journal.movedFrom != INT_MAX) MarkDirty(journal.movedFrom, INT_MAX);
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
        return chunk->Line(static_cast<size_t>(i % kChunkLines)) == owner_.lines[static_cast<size_t>(i)]->text;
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
    settled_ = false;
    undo_.clear();
    redo_.clear();
    clearedRedo_.clear();
}

std::u16string UndoSnapshot::Text() const {
    std::u16string text;
    AppendText(text, u"\n");
    return text;
}

void UndoSnapshot::AppendText(std::u16string& out, std::u16string_view separator) const {
    const size_t breaks = lineCount > 1 ? static_cast<size_t>(lineCount - 1) : 0;
    out.reserve(out.size() + characters - breaks + breaks * separator.size());
    bool first = true;
    for (const auto& chunk : chunks)
        for (size_t k = 0; k < chunk->Count(); ++k) {
            if (!first) out += separator;
            first = false;
            out += chunk->Line(k);
        }
}

UndoSnapshot UndoHistory::Take() {
    FoldJournal();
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
    s.hotkeys = HotkeyHolders(t, last_.hotkeys);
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
    last_.hotkeys = s.hotkeys;
    journal.Reset();
    return s;
}

void UndoHistory::Restore(const UndoSnapshot& s) {
    // Shortcuts are not in the text. A variable there before the restore keeps
    // its own (one chosen in the pane is no undo step); one the restore brought
    // back has the number it had then, unless a kept one holds it now.
    const Hotkeys held = HotkeyHolders(owner_, last_.hotkeys);
    std::vector<char> existed;
    for (const auto& [key, n] : s.hotkeys) existed.push_back(owner_.variables.count(key) ? 1 : 0);
    // An edit can leave a line in a state that reading its text anew would not
    // give (an error or value from an earlier text); lines outside the swapped
    // ones are kept, so only lines that no edit touched since a restore may stay.
    if (!patchRestore || !settled_ || !RestoreByPatch(s)) RestoreByRebuild(s);
    for (const auto& [key, v] : owner_.variables) v->hotkey = 0;
    bool taken[11] = {};
    for (const auto& [key, n] : held)
        if (auto it = owner_.variables.find(key); it != owner_.variables.end() && n >= 1 && n <= 10) {
            it->second->hotkey = n;
            taken[n] = true;
        }
    for (size_t i = 0; i < s.hotkeys.size(); ++i) {
        const auto& [key, n] = s.hotkeys[i];
        auto it = owner_.variables.find(key);
        if (existed[i] || it == owner_.variables.end() || n < 1 || n > 10 || taken[n] || it->second->hotkey) continue;
        it->second->hotkey = n;
        taken[n] = true;
    }
    settled_ = true;
    settledCaret_ = s.caretLine;
    dirtyFrom_ = INT_MAX;
    dirtyTo_ = -1;
    owner_.SetCaret(s.caretLine, s.caretColumn);
    owner_.ClearSelection();
    if (s.selection && !s.selection->IsEmpty())
        owner_.SetSelection(s.selection->startLine, s.selection->startColumn, s.selection->endLine,
                            s.selection->endColumn);
}

void UndoHistory::RestoreByRebuild(const UndoSnapshot& s) {
    const std::u16string text = s.Text();
    owner_.Clear(true);  // Restore gives the shortcuts back
    Rebuild(owner_, text, 0, s.caretLine, s.caretColumn);
    // The tape was rebuilt from the snapshot's text: the next capture builds on
    // the snapshot and copies only the lines the recomputation wrote differently.
    if (owner_.LineCount() != s.lineCount) return;
    owner_.journal.Reset();
    last_.chunks = s.chunks;
    last_.lineCount = s.lineCount;
    int i = 0;
    for (const auto& chunk : s.chunks)
        for (size_t k = 0; k < chunk->Count(); ++k) {
            if (owner_.lines[static_cast<size_t>(i)]->text != chunk->Line(k)) owner_.NoteTextChanged(i);
            ++i;
        }
}

bool UndoHistory::RestoreByPatch(const UndoSnapshot& s) {
    Tape& t = owner_;
    const int n = t.LineCount();
    const int m = s.lineCount;
    auto text = [&](int i) -> const std::u16string& { return t.lines[static_cast<size_t>(i)]->text; };
    // A snapshot's runs are all kChunkLines long but the last (Take).
    auto wanted = [&](int i) {
        return s.chunks[static_cast<size_t>(i / kChunkLines)]->Line(static_cast<size_t>(i % kChunkLines));
    };
    // The capture just taken of the tape shares the runs of lines it has in
    // common with the snapshot: those compare by pointer.
    int p = 0;
    for (size_t c = 0; c < last_.chunks.size() && c < s.chunks.size() && last_.chunks[c] == s.chunks[c]; ++c)
        p = std::min({p + static_cast<int>(s.chunks[c]->Count()), n, m});
    while (p < n && p < m && text(p) == wanted(p)) ++p;
    int q = 0;
    while (q < n - p && q < m - p && text(n - 1 - q) == wanted(m - 1 - q)) ++q;
    // A rebuild leaves the caret line as typed: the line the caret stood on at
    // the last restore and the one it goes to are rebuilt whatever their text.
    auto include = [&](int line, int count) {
        if (line < 0 || line >= count) return;
        p = std::min(p, line);
        q = std::min(q, count - 1 - line);
    };
    include(settledCaret_, n);
    include(s.caretLine, m);
    // And every line an edit, a layout or a query touched since.
    if (dirtyFrom_ < n) {
        p = std::min(p, dirtyFrom_);
        q = std::min(q, n - std::min(dirtyTo_, n));
    }
    if (p == n && n == m) {
        // The same text: a settled tape already is what a rebuild would give.
        ++patched_;
        return true;
    }

    // Blocks and their chains end at text lines: widen the differing lines to
    // the text lines around them, and nothing outside depends on what is inside.
    auto isKind = [&](int i, LineKind kind) { return t.lines[static_cast<size_t>(i)]->kind == kind; };
    auto isText = [&](int i) { return isKind(i, LineKind::Text); };
    // A computed block's chain goes on two lines past the block's end (past
    // its separator and result line when closed, else past the line after it),
    // and a separator right below a text line looks above it: the text lines
    // around must keep those reaches out too.
    auto kindAt = [&](int i, LineKind kind) { return i >= 0 && i < n && isKind(i, kind); };
    auto calc = [&](int i) { return kindAt(i, LineKind::Calculation); };
    auto blockLine = [&](int i) { return calc(i) || kindAt(i, LineKind::Separator); };
    // Whether a rebuild computes a block that ends at line e (the first line
    // after it): every run of two or more lines and every closed block is
    // computed; a lone open line only when a chain lands on it.
    auto computedEnd = [&](int e) {
        while (calc(e - 1) && !calc(e)) {
            int x = e - 1;
            while (calc(x - 1)) --x;
            if (e - x >= 2 || kindAt(e, LineKind::Separator)) return true;
            e = x - 2;
        }
        return false;
    };
    int a = p;
    while (a > 0 && (!isText(a - 1) || kindAt(a, LineKind::Separator) || computedEnd(a - 1) ||
                     computedEnd(a - 2)))
        --a;
    int b = n - q;
    while (b < n && (!isText(b) || blockLine(b + 1) || calc(b + 2))) ++b;
    const int bs = b - n + m;  // the same place in the snapshot
    // A definition, made or taken away, reaches every line below it: rebuilt.
    for (int i = a; i < b; ++i)
        if (t.lines[static_cast<size_t>(i)]->variable || isKind(i, LineKind::VariableDefinition)) return false;
    for (int i = a; i < bs; ++i)
        if (wanted(i).find(u'=') != std::u16string_view::npos) return false;

    // The lines, with the text lines around them, rebuilt on a scratch tape as
    // the whole tape would be.
    const int from = a > 0 ? a - 1 : a;
    const int to = bs < m ? bs + 1 : bs;
    std::u16string piece;
    for (int i = from; i < to; ++i) {
        if (i > from) piece.push_back(u'\n');
        piece += wanted(i);
    }
    Tape scratch(t.decimalSeparator, t.thousandsSeparator);
    CopySettings(t, scratch);
    scratch.Clear(true);  // its first line read in the tape's mode
    // The variables defined above the lines, as they are when a rebuild reads
    // them: each on an empty line of its own above the piece.
    int top = 0;
    for (const auto& [key, v] : t.variables) {
        const int definition = v->line ? t.IndexOf(v->line) : -1;
        if (definition < 0 || definition >= a) continue;
        TapeLine* holder = scratch.InsertLine(top++, {});
        holder->error = v->line->error;
        auto copy = std::make_unique<Variable>();
        copy->valid = v->valid;
        copy->name = v->name;
        copy->value = v->value;
        copy->line = holder;
        copy->tape = &scratch;
        scratch.variables.emplace(key, std::move(copy));
    }
    const size_t known = scratch.variables.size();
    const int caret = std::clamp(s.caretLine - from, 0, std::max(to - from - 1, 0));
    Rebuild(scratch, piece, top, top + caret, caret == s.caretLine - from ? s.caretColumn : 0);
    const int offset = top + a - from;
    if (scratch.LineCount() != top + to - from || scratch.variables.size() != known ||
        (from < a && (!IsKind(scratch.Line(top), LineKind::Text) ||
                      IsKind(scratch.Line(offset), LineKind::Separator))) ||
        (bs < to && !IsKind(scratch.Line(scratch.LineCount() - 1), LineKind::Text)))
        return false;

    // Swap the rebuilt lines in for the old ones.
    std::vector<std::unique_ptr<TapeLine>> doomed(std::make_move_iterator(t.lines.begin() + a),
                                                  std::make_move_iterator(t.lines.begin() + b));
    t.lines.erase(t.lines.begin() + a, t.lines.begin() + b);
    auto first = scratch.lines.begin() + offset;
    auto last = first + (bs - a);
    // The scratch tape's name index must not keep the lines it hands over.
    for (auto it = first; it != last; ++it) scratch.UnindexNames(**it);
    t.lines.insert(t.lines.begin() + a, std::make_move_iterator(first), std::make_move_iterator(last));
    scratch.lines.erase(first, last);
    t.NoteLinesMoved(a, (bs - a) - (b - a));
    for (int i = a; i < bs; ++i) {
        TapeLine& line = *t.lines[static_cast<size_t>(i)];
        line.tape = &t;
        line.knownLength = 0;
        line.indexHint = i;
        line.TextChanged();  // counts its length on this tape, forgets its layout key
        line.readStamp = 0;  // read on another tape: propagation reads it again
        if (t.calculatorMode) t.IndexNames(line);
    }
    for (auto& line : doomed) t.DiscardLine(std::move(line));

    // Only the swapped lines can differ from the snapshot.
    t.journal.Reset();
    last_.chunks = s.chunks;
    last_.lineCount = s.lineCount;
    for (int i = a; i < bs; ++i)
        if (text(i) != wanted(i)) t.NoteTextChanged(i);
    ++patched_;
    return true;
}

}  // namespace sv
