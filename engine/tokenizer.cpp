#include "engine/tape.h"

namespace sv {

TapeLine::TapeLine(Tape* owner, std::u16string t) : tape(owner), text(std::move(t)) {}
TapeLine::~TapeLine() = default;
void TapeLine::Retokenize(int) {}
void TapeLine::RebuildText() {}
void TapeLine::EvaluateLine() {}
int TapeLine::Index() const { return -1; }
const std::u16string& TapeLine::ErrorMessage() const { static const std::u16string e; return e; }
DecimalValue ResolveValue(const Token& token) { return token.value; }
char16_t LineOperator(const TapeLine&) { return u' '; }
bool IsValueLine(const TapeLine&) { return false; }
bool IsResultVariableLine(const TapeLine&) { return false; }
bool IsOperatorOnly(const TapeLine&) { return false; }
bool IsWordChar(char16_t) { return false; }
bool IsNameStartChar(char16_t) { return false; }
const std::u16string& ErrorText(int) { static const std::u16string e; return e; }

}  // namespace sv
