#include "engine/evaluate.h"

namespace sv {

bool Evaluate(const TokenList&, int, DecimalValue&, int, bool) { return false; }
int Precedence(const Token&) { return -1; }
bool IsFunctionName(std::u16string_view) { return false; }
const BuiltinFunction* FindFunction(std::u16string_view) { return nullptr; }
DecimalValue CallFunction(const BuiltinFunction&, const std::vector<DecimalValue>&, int) {
    return DecimalValue();
}

}  // namespace sv
