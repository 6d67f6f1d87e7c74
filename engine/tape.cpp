#include "engine/tape.h"

namespace sv {

Tape::Tape(char16_t d, char16_t t) : decimalSeparator(d), thousandsSeparator(t) {
    InitEngine();
    lines.push_back(std::make_unique<TapeLine>(this));
}
Tape::~Tape() { clearing = true; variables.clear(); lines.clear(); }
void Tape::Clear(bool) {}
TapeLine* Tape::Line(int index) const {
    return index >= 0 && index < LineCount() ? lines[static_cast<size_t>(index)].get() : nullptr;
}
int Tape::IndexOf(const TapeLine*) const { return -1; }
std::u16string Tape::GetText(std::u16string_view) const { return {}; }
TapeLine* Tape::LongestLine() const { return Line(0); }
TapeLine* Tape::InsertLine(int, std::u16string) { return Line(0); }
void Tape::RemoveLine(int) {}
void Tape::SetCaret(int, int, bool) {}
void Tape::MoveLeft() {}
void Tape::MoveRight() {}
void Tape::MoveUp(int) {}
void Tape::MoveDown(int) {}
void Tape::WordLeft() {}
void Tape::WordRight() {}
void Tape::SnapToOperatorGap() {}
void Tape::SetSelection(int, int, int, int) {}
void Tape::ClearSelection() {}
bool Tape::HasSelection() const { return false; }
Selection Tape::GetSelection() const { return {}; }
void Tape::SelectAll() {}
void Tape::SelectWordAtCaret() {}
std::u16string Tape::GetSelectedText(std::u16string_view) const { return {}; }
void Tape::SetCalculatorMode(bool) {}
void Tape::RetokenizeAll() {}
void Tape::RelayoutSeparatorLines() {}
void Tape::ChangeSeparators(char16_t, char16_t) {}
void Tape::ApplySettings(int, int, bool, bool) {}
std::u16string Tape::SeparatorText() const { return {}; }
bool Tape::FollowsSeparator(int) const { return false; }

}  // namespace sv
