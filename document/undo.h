#pragma once
// Whole-document snapshots before each edit, bounded by a memory estimate.

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "engine/tape.h"

namespace sv {

struct UndoSnapshot {
    std::u16string text;  // GetText("\n")
    int caretLine = 0;
    int caretColumn = 0;
    std::optional<Selection> selection;
};

class UndoHistory {
public:
    explicit UndoHistory(Tape& owner) : owner_(owner) {}

    unsigned memoryLimit = 32000;  // units of 1000 bytes
    bool enabled = true;

    void Checkpoint();
    void Undo();
    void Redo();
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Reset();
    // Sum over both stacks of 44 + 2 * characters, in units of 1000 bytes.
    unsigned MemoryEstimate() const;
    size_t UndoCount() const { return undo_.size(); }
    size_t RedoCount() const { return redo_.size(); }

private:
    UndoSnapshot Take() const;
    void Restore(const UndoSnapshot& s);

    Tape& owner_;
    std::deque<UndoSnapshot> undo_;  // oldest first
    std::deque<UndoSnapshot> redo_;
};

}  // namespace sv
