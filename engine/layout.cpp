#include "engine/tape.h"

namespace sv {

void TapeLine::Reformat(bool) {}
int TapeLine::ToggleSign() { return 0; }

}  // namespace sv
