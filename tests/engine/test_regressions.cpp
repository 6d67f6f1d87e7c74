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
    EXPECT_TRUE(tape->Line(c.line)->value.Get().NumericEquals(DecimalValue::FromAscii(c.value)))
        << c.id << ": " << tape->Line(c.line)->value.Get().ToAscii();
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

// One line's text changed and read again; the result line below must follow.
struct EditCase {
    const char* id;
    std::vector<std::u16string> lines;
    int edited;
    std::u16string text;
    int result;
    const char* value;
    int error;
};

class EditRegression : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditRegression, ResultFollowsTheEditedLine) {
    const EditCase& c = GetParam();
    auto tape = MakeTape(c.lines);
    tape->RecomputeAll();
    tape->Line(c.edited)->text = c.text;
    tape->Line(c.edited)->Retokenize(c.edited);
    const TapeLine* result = tape->Line(c.result);
    ASSERT_NE(result, nullptr) << c.id;
    EXPECT_TRUE(result->value.Get().NumericEquals(DecimalValue::FromAscii(c.value)))
        << c.id << ": " << result->value.Get().ToAscii();
    EXPECT_EQ(result->error, c.error) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditRegression,
    ::testing::Values(
        // Renaming a definition invalidates a variable defined from it; the
        // blocks that read that second variable are recomputed too.
        EditCase{"rename_reaches_a_dependent_variable",
                 {u"rate = 0,5", u"", u"total = (rate + 2) ^ 2", u" + total", u" + 1", kSep, u" + 0"},
                 0, u"ate = 0,5", 6, "0", ErrInvalidCalculation},
        // The reader is text now, which leaves " + 1" as the block.
        EditCase{"rename_reaches_a_direct_reader",
                 {u"rate = 0,5", u"", u" + 2", u" * rate", u" + 1", kSep, u" + 0"},
                 0, u"ate = 0,5", 6, "1", ErrNone},
        // Reading the lines below a new definition again must not clear the
        // error that a failed block gave its result line.
        EditCase{"new_variable_keeps_a_failed_result",
                 {u" x + 7", u" + 1", u" + ) / 3", kSep, u" + 0 = total", u" + 2", kSep, u" + 0"},
                 0, u" x= + 7", 4, "0", ErrInvalidCalculation},
        EditCase{"new_variable_keeps_the_failed_chain",
                 {u" x + 7", u" + 1", u" + ) / 3", kSep, u" + 0 = total", u" + 2", kSep, u" + 0"},
                 0, u" x= + 7", 7, "0", ErrInvalidCalculation},
        EditCase{"rename_back_restores_the_total",
                 {u"rate = 0,5", u"", u"total = (rate + 2) ^ 2", u" + total", u" + 1", kSep, u" + 0"},
                 0, u"rate = 1,5", 6, "13.25", ErrNone}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace sv
