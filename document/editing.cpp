#include "document/editing.h"

namespace sv {

void InsertText(Tape&, std::u16string_view) {}
bool CanInsert(const Tape&, std::u16string_view) { return true; }
void DeleteForward(Tape&, int) {}
void DeleteSelection(Tape&, bool) {}
void ClearLine(Tape&) {}
void ClearAll(Tape&) {}
void LeaveLine(Tape&, int) {}
bool IsResultLine(const Tape&, int) { return false; }
int ProtectedHeadEnd(const Tape&, int) { return 0; }
bool InProtectedHead(const Tape&, int, int) { return false; }
bool InClosedBlock(const Tape&, int) { return false; }
bool InsertVariable(Tape&, std::u16string_view) { return false; }
bool VariableShortcut(Tape&, int, bool*) { return false; }
bool AssignResultToVariable(Tape&, int) { return false; }

}  // namespace sv
