#pragma once
// Invariants shared by the fuzz targets and the keystroke soak test. Each check
// aborts with a message, so libFuzzer records the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/tape.h"

namespace sv::fuzz {

[[noreturn]] inline void Fail(const char* what, int line) {
    std::fprintf(stderr, "invariant broken: %s (line %d)\n", what, line);
    std::abort();
}

inline void CheckTextAndTokens(const Tape& tape) {
    if (tape.LineCount() < 1) Fail("tape without lines", -1);
    for (int i = 0; i < tape.LineCount(); ++i) {
        const TapeLine* line = tape.Line(i);
        std::u16string joined;
        for (const Token& t : line->tokens) joined += t.text;
        if (joined != line->text) Fail("line text differs from its tokens", i);
    }
}

inline void CheckCaretAndSelection(const Tape& tape) {
    auto inside = [&](int l, int c) {
        return l >= 0 && l < tape.LineCount() && c >= 0 &&
               c <= static_cast<int>(tape.Line(l)->text.size());
    };
    if (!inside(tape.caretLine, tape.caretColumn)) Fail("caret outside the text", tape.caretLine);
    if (tape.HasSelection()) {
        Selection s = tape.GetSelection();
        if (!inside(s.startLine, s.startColumn) || !inside(s.endLine, s.endColumn))
            Fail("selection outside the text", s.startLine);
    }
}

// Every result line (a Calculation line right below a Separator that closes a
// block) holds the total that a fresh computation of its block gives.
inline void CheckResults(Tape& tape) {
    if (!tape.calculatorMode) return;
    for (int i = 1; i + 1 < tape.LineCount(); ++i) {
        TapeLine* sep = tape.Line(i);
        TapeLine* result = tape.Line(i + 1);
        TapeLine* last = tape.Line(i - 1);
        if (sep->kind != LineKind::Separator || last->kind != LineKind::Calculation) continue;
        if (result->kind != LineKind::Calculation && !IsResultVariableLine(*result)) continue;
        DecimalValue total;
        if (tape.ComputeBlock(i - 1, true, &total) < 0) continue;
        if (tape.roundResults) total = RoundToDecimals(total, tape.decimals);
        if (total.IsZero()) total = ZeroValue();
        bool same = (total.IsNaN() && result->value.IsNaN()) || total.NumericEquals(result->value);
        if (!same) Fail("result line differs from its block", i + 1);
    }
}

inline void CheckAll(Tape& tape) {
    CheckTextAndTokens(tape);
    CheckCaretAndSelection(tape);
    CheckResults(tape);
}

}  // namespace sv::fuzz
