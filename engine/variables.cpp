#include "engine/tape.h"

namespace sv {

Variable::~Variable() {}
void Variable::UpdateReferences(TapeLine&) {}
void Variable::Reevaluate(int) {}
const std::u16string& Variable::FormattedValue() { return formattedValue; }

Variable* Tape::FindVariable(std::u16string_view) const { return nullptr; }
void Tape::DefineVariable(Variable*, int) {}
void Tape::VariableChanged(Variable*) {}
void Tape::RemoveVariable(std::u16string_view, bool) {}
bool Tape::RenameVariable(std::u16string_view, std::u16string_view) { return false; }
void Tape::ReleaseDefinedVariable(TapeLine&) {}
void Tape::AssignVariableHotkeys() {}
void Tape::SetVariableHotkey(std::u16string_view, int) {}
int Tape::DefinitionColumn(const Variable&) const { return 0; }

bool IsValidVariableName(std::u16string_view) { return false; }
std::u16string LowerVariableKey(std::u16string_view name) { return std::u16string(name); }

void TapeLine::DefineFromEquals(int) {}

}  // namespace sv
