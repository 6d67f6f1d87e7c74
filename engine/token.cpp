#include "engine/token.h"

namespace sv {

bool IsInsignificant(TokenType) { return false; }
int NextMeaningful(const TokenList&, int) { return -1; }
int PreviousMeaningful(const TokenList&, int) { return -1; }
int FirstMeaningful(const TokenList&) { return -1; }
int FirstOfExpression(const TokenList&, int) { return -1; }

}  // namespace sv
