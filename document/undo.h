#pragma once
// Whole-document snapshots before each edit, bounded by a memory estimate.
// Snapshots share the runs of lines that did not change between them.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {

// A run of consecutive line texts; snapshots share the runs nothing changed in.
// The texts lie end to end in one buffer: a step that changes a line in every
// run (a running total carried down a long chain) copies a run at a time.
struct UndoChunk {
    std::u16string text;
    std::vector<size_t> ends;  // where each line's text ends in `text`
    size_t characters = 0;

    size_t Count() const { return ends.size(); }
    std::u16string_view Line(size_t k) const {
        const size_t begin = k ? ends[k - 1] : 0;
        return std::u16string_view(text).substr(begin, ends[k] - begin);
    }
};

struct UndoSnapshot {
    std::vector<std::shared_ptr<const UndoChunk>> chunks;
    int lineCount = 0;
    size_t characters = 0;  // of GetText("\n")
    int caretLine = 0;
    int caretColumn = 0;
    std::optional<Selection> selection;
    // The variable shortcuts (key, number): not in the text, but what Undo gives
    // back must type what it typed.
    std::vector<std::pair<std::u16string, int>> hotkeys;

    std::u16string Text() const;  // GetText("\n") of the tape it was taken of
    // The lines joined by separator, after what out holds.
    void AppendText(std::u16string& out, std::u16string_view separator) const;
};

class UndoHistory {
public:
    explicit UndoHistory(Tape& owner) : owner_(owner) {}

    unsigned memoryLimit = 32000;  // units of 1000 bytes
    bool enabled = true;
    // Restores swap in only the lines that differ; off, every restore rebuilds
    // the whole tape (the reference the swapping must match).
    bool patchRestore = true;

    void Checkpoint();
    // Whether no line's text differs from the last checkpoint (the journal names
    // the lines to compare, so this costs no walk over the tape).
    bool UnchangedSinceCheckpoint() const;
    // Takes back the last checkpoint and the redo steps it cleared: a change that
    // changed nothing is no undo step.
    void DropCheckpoint();
    // The change kept its step: the cleared redo steps go for good.
    void KeepCheckpoint() { clearedRedo_.clear(); }
    void Undo();
    void Redo();
    // The tape's lines as they are now, sharing the runs unchanged since the last
    // capture; for a write on another thread. Between edits only: it becomes the
    // base the next checkpoint builds on, as a checkpoint's own capture would.
    UndoSnapshot Capture() { return Take(); }
    // Puts a capture back as no step: a change the user did not ask for is taken
    // back (a failed save's change of mode).
    void PutBack(const UndoSnapshot& s) { Restore(s); }
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Reset();
    // Something changed every line's state without an undo step (mode, format).
    void Unsettle() { settled_ = false; }
    // A result was computed at this line for a query (its lines' errors may be
    // set): a patching restore rebuilds that block too.
    void NoteQueried(int line);
    // Sum over both stacks of 44 + 2 * characters, in units of 1000 bytes.
    unsigned MemoryEstimate() const;
    size_t UndoCount() const { return undo_.size(); }
    size_t RedoCount() const { return redo_.size(); }
    // Restores done by swapping lines rather than by a rebuild.
    size_t PatchedRestores() const { return patched_; }

private:
    // The tape as it is now; shares what the journal says is unchanged since the
    // last capture.
    UndoSnapshot Take();
    void Restore(const UndoSnapshot& s);
    // The lines the journal names since the last capture may differ from what
    // a rebuild reads: they join the lines a patching restore rebuilds.
    void FoldJournal();
    void MarkDirty(int from, int to);
    void RestoreByRebuild(const UndoSnapshot& s);
    // False when the difference is of a kind only a rebuild gets right; the
    // tape is then untouched. Runs right after a capture of the tape (last_).
    bool RestoreByPatch(const UndoSnapshot& s);

    Tape& owner_;
    std::deque<UndoSnapshot> undo_;  // oldest first
    std::deque<UndoSnapshot> redo_;
    std::deque<UndoSnapshot> clearedRedo_;  // what the last checkpoint cleared
    UndoSnapshot last_;  // the last capture, base of the next one
    size_t patched_ = 0;
    // Since the last restore, only lines [dirtyFrom_, dirtyTo_) may hold state
    // that a rebuild from the text would not give; false: any line may.
    bool settled_ = false;
    int settledCaret_ = -1;  // the caret line the last restore computed around
    int dirtyFrom_ = INT_MAX;
    int dirtyTo_ = -1;
};

}  // namespace sv
