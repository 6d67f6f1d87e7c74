#pragma once
// Deterministic tapes for benchmarks and equivalence tests: text lines, blocks of
// 2 to 10 calculation lines with + - * / and decimals, separators and result lines,
// percent lines, about one variable definition per 1,000 lines and references to
// them below.

#include <cstdint>
#include <string>

namespace sv::bench {

struct TapeGenOptions {
    int lines = 10000;
    uint32_t seed = 12345;
    char decimalSeparator = '.';
    int variableEvery = 1000;  // about one definition per this many lines; 0 none
    // One unbroken chain: every result line opens the next block, so a change at
    // the top travels to the end. No text lines and no definitions then.
    bool chain = false;
};

// The tape as file text (UTF-8, "\n" separated, no header): exactly opts.lines lines.
std::string GenerateTapeText(const TapeGenOptions& opts);

// The same tape with a definition "name = value" on its first line and the value
// of every step-th " + " calculation line (up to `references` of them) replaced by
// the name. Returns the number of references written through *written.
std::string GenerateVariableTape(int lines, const std::string& name, int references,
                                 int step, int* written = nullptr);

// Variable-heavy tapes (UTF-8, "\n" separated):
// `count` independent definitions "v1 = 1.5", "v2 = 2.5", ...
std::string GenerateDefinitions(int count);
// One chain of `count` definitions: "a1 = 1", "a2 = a1 + 1", ...
std::string GenerateVariableChain(int count);
// `count` definitions, then `count` calculation lines " + vN" in closed blocks of ten.
std::string GenerateDefinitionsAndReferences(int count);

}  // namespace sv::bench
