#pragma once
// What the layers ask about a line: its tokens by column, result lines, the
// protected head, variable names and the separator's width. One home for each.

#include "engine/tape.h"

namespace sv {

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
constexpr bool IsOperatorChar(char16_t c) {
    return c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'^';
}

// Column where token index of the line begins (the text's end past the last).
int TokenStart(const TapeLine& line, int index);
// The token covering column (start <= column < end) and its first column; -1
// past the text.
int TokenAt(const TapeLine& line, int column, int* start = nullptr);

// The line right below a Separator line.
bool IsResultLine(const Tape& tape, int index);
// First column after the protected head of a line (0 when none): a whole
// Separator line, or a result line's operator, blanks and number and one more.
int ProtectedHeadEnd(const Tape& tape, int index);
bool InProtectedHead(const Tape& tape, int line, int column);
// Whether a caret at column touches the name of a variable definition: on it or
// right after it.
bool OnVariableName(const Tape& tape, int line, int column);
// The dashes of a Separator line (it adds a blank either side).
int SeparatorWidth(const Tape& tape);

}  // namespace sv
