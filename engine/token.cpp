#include "engine/token.h"

namespace sv {

int PreviousMeaningful(const TokenList& tokens, int i) {
    const int n = static_cast<int>(tokens.size());
    for (int j = (i > n ? n : i) - 1; j >= 0; --j)
        if (IsMeaningful(tokens[j].Type())) return j;
    return -1;
}

int FirstOfExpression(const TokenList& tokens, int i) {
    if (i < 0 || i >= static_cast<int>(tokens.size())) return -1;
    // The earliest meaningful token at or before i; i itself when none precedes it.
    for (int p = PreviousMeaningful(tokens, i); p >= 0; p = PreviousMeaningful(tokens, p)) i = p;
    return i;
}

}  // namespace sv
