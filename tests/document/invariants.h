#pragma once
// Checks that hold for a tape after every complete edit, and a comparable
// snapshot of what the user sees (text, caret, selection). Shared by the typing,
// editor and reliability tests.

#include <string>

#include "document/editing.h"
#include "engine/tape.h"

namespace sv::testing {

// ASCII rendering for messages; other characters show as '?'.
inline std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

struct TapeState {
    std::u16string text;
    Cursor caret;
    Selection selection;
    friend bool operator==(const TapeState&, const TapeState&) = default;
};

inline TapeState Capture(const Tape& tape) {
    return {tape.GetText(u"\n"), tape.Caret(), tape.GetSelection()};
}

inline std::string Describe(const TapeState& s) {
    return "caret (" + std::to_string(s.caret.line) + "," + std::to_string(s.caret.column) + ") selection (" +
           std::to_string(s.selection.startLine) + "," + std::to_string(s.selection.startColumn) + ")-(" +
           std::to_string(s.selection.endLine) + "," + std::to_string(s.selection.endColumn) + ") text [" +
           Narrow(s.text) + "]";
}

// Empty when the tape is sound; otherwise what is wrong:
// - at least one line, every line owned by this tape and found by IndexOf;
// - a line's tokens cover its text end to end, in order;
// - caret and selection ends lie inside the text;
// - in calculator mode, the result line below each separator holds the total
//   of the block above it (computed again without changing the tape).
//   A tape as loaded from a file (asLoaded) is recomputed only where two
//   calculation lines meet, so there a lone line's result stays as written.
//   The line being typed (unfinishedLine) is finished when the caret leaves
//   it, so as a result line it may still hold what was typed.
// The structural part alone: lines, ownership, tokens against text.
inline std::string CheckLinesAndTokens(const Tape& tape) {
    if (tape.LineCount() < 1) return "tape has no line";
    for (int i = 0; i < tape.LineCount(); ++i) {
        const TapeLine* line = tape.Line(i);
        const std::string where = "line " + std::to_string(i) + " [" + Narrow(line->text) + "]: ";
        if (line->tape != &tape) return where + "owned by another tape";
        if (tape.IndexOf(line) != i) return where + "IndexOf gives " + std::to_string(tape.IndexOf(line));
        size_t covered = 0;
        for (const Token& token : line->tokens) {
            if (token.Start() != covered) return where + "a token starts at " + std::to_string(token.Start()) +
                                                 " after text up to " + std::to_string(covered);
            covered = token.End();
        }
        if (!line->tokens.empty() && covered != line->text.size())
            return where + "tokens cover " + std::to_string(covered) + " characters";
        for (const TapeLine::NameSlot& slot : line->nameSlots) {
            auto it = tape.nameIndex.find(slot.hash);
            if (it == tape.nameIndex.end() || slot.position >= it->second.size() ||
                it->second[slot.position] != line)
                return where + "name index slot points elsewhere";
        }
    }
    for (const auto& [hash, list] : tape.nameIndex)
        for (const TapeLine* named : list)
            if (tape.IndexOf(named) < 0) return "name index holds a line of no tape line";
    return {};
}

inline std::string CheckTapeInvariants(Tape& tape, bool asLoaded = false, int unfinishedLine = -1) {
    if (std::string lines = CheckLinesAndTokens(tape); !lines.empty()) return lines;
    auto inside = [&](Cursor c) {
        const TapeLine* line = tape.Line(c.line);
        return line && c.column >= 0 && c.column <= static_cast<int>(line->text.size());
    };
    if (!inside(tape.Caret())) return "caret outside the text";
    const TapeLine* longest = tape.LongestLine();
    if (tape.LongestLength() != static_cast<int>(longest->text.size()))
        return "longest line kept as " + std::to_string(tape.LongestLength()) + ", is " +
               std::to_string(longest->text.size());
    std::size_t total = 0;
    for (int i = 0; i < tape.LineCount(); ++i) total += tape.Line(i)->text.size();
    if (tape.TotalLength() != total)
        return "length kept as " + std::to_string(tape.TotalLength()) + ", is " + std::to_string(total);
    if (tape.selectionAnchor.line >= 0 && (!inside(tape.selectionAnchor) || !inside(tape.selectionEnd)))
        return "selection outside the text";
    if (!tape.calculatorMode) return {};
    for (int s = 1; s + 1 < tape.LineCount(); ++s) {
        const TapeLine* separator = tape.Line(s);
        const TapeLine* result = tape.Line(s + 1);
        if (separator->kind != LineKind::Separator || tape.Line(s - 1)->kind != LineKind::Calculation) continue;
        if (result->kind != LineKind::Calculation && !IsResultVariableLine(*result)) continue;
        if (asLoaded && (s < 2 || tape.Line(s - 2)->kind != LineKind::Calculation)) continue;
        if (s + 1 == unfinishedLine) continue;
        DecimalValue total;
        if (tape.ComputeBlock(s - 1, true, &total) < 0) continue;
        if (tape.roundResults) total = RoundToDecimals(total, tape.decimals);
        const bool same = total.NumericEquals(result->value) || (total.IsNaN() && result->value.Get().IsNaN());
        if (!same)
            return "result line " + std::to_string(s + 1) + " [" + Narrow(result->text) + "] holds " +
                   result->value.Get().ToAscii() + ", its block gives " + total.ToAscii();
    }
    return {};
}

}  // namespace sv::testing
