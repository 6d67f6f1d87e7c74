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
    int variableEvery = 1000;  // about one definition per this many lines
};

// The tape as file text (UTF-8, "\n" separated, no header): exactly opts.lines lines.
std::string GenerateTapeText(const TapeGenOptions& opts);

}  // namespace sv::bench
