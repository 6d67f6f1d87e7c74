#include "engine/token.h"

namespace sv {

bool IsInsignificant(TokenType t) {
    switch (t) {
        case TokenType::Pending:
        case TokenType::VariableName:
        case TokenType::PercentSign:
        case TokenType::PercentAmount:
        case TokenType::Equals:
        case TokenType::Comment:
        case TokenType::Space:
            return true;
        default:
            return false;
    }
}

int NextMeaningful(const TokenList& tokens, int i) {
    const int n = static_cast<int>(tokens.size());
    for (int j = i < -1 ? 0 : i + 1; j < n; ++j)
        if (IsMeaningful(tokens[j].type)) return j;
    return -1;
}

int PreviousMeaningful(const TokenList& tokens, int i) {
    const int n = static_cast<int>(tokens.size());
    for (int j = (i > n ? n : i) - 1; j >= 0; --j)
        if (IsMeaningful(tokens[j].type)) return j;
    return -1;
}

int FirstMeaningful(const TokenList& tokens) { return NextMeaningful(tokens, -1); }

int FirstOfExpression(const TokenList& tokens, int i) {
    if (i < 0 || i >= static_cast<int>(tokens.size())) return -1;
    // The earliest meaningful token at or before i; i itself when none precedes it.
    for (int p = PreviousMeaningful(tokens, i); p >= 0; p = PreviousMeaningful(tokens, p)) i = p;
    return i;
}

}  // namespace sv
