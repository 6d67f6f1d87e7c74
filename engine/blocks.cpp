#include "engine/tape.h"

namespace sv {

int Tape::ComputeBlock(int, bool, DecimalValue*) { return -1; }
int Tape::Recompute(int, bool, DecimalValue*) { return -1; }
bool Tape::RecomputeBlockAt(int) { return false; }
void Tape::RecomputeAfterChange(TapeLine&) {}
void Tape::RecomputeAll() {}
bool Tape::CheckFirstOperator(int, TapeLine&) { return true; }
bool Tape::CheckPercentLine(int, TapeLine&) { return true; }
void Tape::InsertSeparator(int) {}
std::u16string Tape::ComputeSelectionTotal(const Selection&) { return {}; }
void TapeLine::SetResult(const DecimalValue&) {}
bool TapeLine::SetOperator(char16_t) { return false; }

}  // namespace sv
