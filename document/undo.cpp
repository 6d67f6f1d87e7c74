#include "document/undo.h"

namespace sv {

void UndoHistory::Checkpoint() {}
void UndoHistory::Undo() {}
void UndoHistory::Redo() {}
void UndoHistory::Reset() { undo_.clear(); redo_.clear(); }
unsigned UndoHistory::MemoryEstimate() const { return 0; }
UndoSnapshot UndoHistory::Take() const { return {}; }
void UndoHistory::Restore(const UndoSnapshot&) {}

}  // namespace sv
