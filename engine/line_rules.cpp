/*
 * Answers column questions about a line by walking its token list, and works out which leading
 * columns of separator and result lines are protected. Nothing here changes the tape; line kinds,
 * tokens and settings are read afresh on each call.
 */
#include "engine/line_rules.h"

#include <algorithm>

namespace sv {
namespace {

int Length(const Token& token) { return static_cast<int>(token.Length()); }
const Token& At(const TapeLine& line, int i) { return line.tokens[static_cast<size_t>(i)]; }
bool IsKind(const Tape& tape, int index, LineKind kind) {
    return tape.Line(index) && tape.Line(index)->kind == kind;
}

}  // namespace

int TokenStart(const TapeLine& line, int index) {
    const int n = static_cast<int>(line.tokens.size());
    if (index <= 0 || n == 0) return 0;
    return static_cast<int>(index < n ? At(line, index).Start() : At(line, n - 1).End());
}

int TokenAt(const TapeLine& line, int column, int* start) {
    int first = 0;
    for (int i = 0; i < static_cast<int>(line.tokens.size()); ++i) {
        const int end = first + Length(At(line, i));
        // An empty token has end equal to first, so it never covers a column.
        if (column >= first && column < end) {
            if (start) *start = first;
            return i;
        }
        first = end;
    }
    return -1;
}

bool IsResultLine(const Tape& tape, int index) {
    // Line(index) is tested too, since a separator may be the last line with nothing below it.
    return tape.Line(index) && IsKind(tape, index - 1, LineKind::Separator);
}

// Does not check that the line is a result line; InProtectedHead does that first.
int ProtectedHeadEnd(const Tape& tape, int index) {
    const TapeLine* line = tape.Line(index);
    if (!line) return 0;
    if (line->kind == LineKind::Separator) return SeparatorWidth(tape) + 2;
    const int first = FirstMeaningful(line->tokens);
    if (first < 0) return 0;
    int end = TokenStart(*line, first) + Length(At(*line, first));
    int i = first + 1;
    const int count = static_cast<int>(line->tokens.size());
    if (i < count && At(*line, i).Type() == TokenType::Space) end += Length(At(*line, i++));
    if (i < count && At(*line, i).Type() == TokenType::Number) end += Length(At(*line, i));
    // For " +   12.00" the number ends at 10 and this gives 11, so a caret right behind the number
    // is still inside.
    return end + 1;
}

bool InProtectedHead(const Tape& tape, int line, int column) {
    if (!IsKind(tape, line, LineKind::Separator) && !IsResultLine(tape, line)) return false;
    return column >= 0 && column < ProtectedHeadEnd(tape, line);
}

bool OnVariableName(const Tape& tape, int index, int column) {
    const TapeLine* line = tape.Line(index);
    if (!line || line->kind != LineKind::VariableDefinition) return false;
    int i = TokenAt(*line, column);
    if ((i < 0 || At(*line, i).Type() != TokenType::VariableName) && column > 0) i = TokenAt(*line, column - 1);
    return i >= 0 && At(*line, i).Type() == TokenType::VariableName;
}

// SeparatorText casts this to size_t, where a negative width would turn into a huge count.
int SeparatorWidth(const Tape& tape) { return std::max(tape.indentation + tape.decimals + 3, 0); }

}  // namespace sv
