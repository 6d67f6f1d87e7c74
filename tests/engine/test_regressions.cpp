// Faults found by fuzzing and the keystroke soak, each kept as a case of the
// table it belongs to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tape.h"

namespace sv {
namespace {

constexpr const char16_t* kSep = u" --------------- ";

std::unique_ptr<Tape> MakeTape(const std::vector<std::u16string>& texts) {
    auto tape = std::make_unique<Tape>(u',', u'.');
    for (size_t i = 0; i < texts.size(); ++i) tape->InsertLine(static_cast<int>(i), texts[i]);
    tape->RemoveLine(tape->LineCount() - 1);  // the tape's own initial empty line
    return tape;
}

// A block recomputed from its first line: the chain of subtotals below it.
struct ChainCase {
    const char* id;
    std::vector<std::u16string> lines;
    int line;           // the line whose value is checked after Recompute(0)
    const char* value;  // its numeric value
};

class ChainRegression : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainRegression, RecomputeCarriesTheSubtotalToEveryResultBelow) {
    const ChainCase& c = GetParam();
    auto tape = MakeTape(c.lines);
    tape->Recompute(0);
    ASSERT_NE(tape->Line(c.line), nullptr) << c.id;
    EXPECT_TRUE(tape->Line(c.line)->value.NumericEquals(DecimalValue::FromAscii(c.value)))
        << c.id << ": " << tape->Line(c.line)->value.ToAscii();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainRegression,
    ::testing::Values(
        // A result line closed at once by a second separator is a block of its own.
        ChainCase{"result_closed_at_once", {u" + 1", u" + 2", kSep, u" + 0", kSep, u" + 0"}, 5, "3"},
        ChainCase{"two_lone_results", {u" + 1", u" + 2", kSep, u" + 0", kSep, u" + 0", kSep, u" + 0"}, 7, "3"},
        ChainCase{"lone_result_then_block", {u" + 1", u" + 2", kSep, u" + 0", kSep, u" + 0", u" + 4", kSep, u" + 0"},
                  8, "7"}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace sv
