#pragma once
// Invariants for the fuzz targets: the same checker as the document tests, turned
// into an abort so that libFuzzer records the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/editor.h"
#include "engine/tape.h"
#include "tests/document/invariants.h"

namespace sv::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

inline void CheckTextAndTokens(const Tape& tape) {
    if (std::string broken = sv::testing::CheckLinesAndTokens(tape); !broken.empty()) Fail(broken);
}

// Lines and tokens, caret and selection, every result line against its block
// (asLoaded: the blocks that loading recomputes).
inline void CheckAll(Tape& tape, bool asLoaded = false) {
    if (std::string broken = sv::testing::CheckTapeInvariants(tape, asLoaded); !broken.empty()) Fail(broken);
}

// The line still being typed in an editor, exempt from the result check until
// the caret leaves it; -1 when none.
inline int UnfinishedLine(const Editor& editor) {
    return editor.lastEditedLine == editor.tape().caretLine ? editor.lastEditedLine : -1;
}

inline void CheckEditor(Editor& editor) {
    const std::string broken = sv::testing::CheckTapeInvariants(editor.tape(), false, UnfinishedLine(editor));
    if (!broken.empty()) Fail(broken);
}

}  // namespace sv::fuzz
