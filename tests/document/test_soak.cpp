// A long run of random keystrokes on a tape of a few hundred lines: the tape's
// invariants hold throughout, and undo all the way back gives the starting text
// exactly. Seeded and reproducible; a failure prints its seed and key number.
//
// SUMVELLE_SOAK_SEED picks the seed, SUMVELLE_SOAK_KEYS the number of keys
// (the sanitizer build runs fewer).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "document/editor.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/key_script.h"

#ifndef SUMVELLE_SOAK_KEYS
#define SUMVELLE_SOAK_KEYS 100000
#endif

namespace sv {
namespace {

long EnvNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    return end && *end == 0 && n >= 0 ? n : fallback;
}

// About 13 lines a group: headings, blocks of plain and percent lines, variables and
// their references, each group closed by an empty line.
std::u16string StartingText(int groups) {
    std::u16string text;
    for (int g = 0; g < groups; ++g) {
        const std::string digits = std::to_string(g);
        const std::u16string n(digits.begin(), digits.end());
        text += u"Group " + n + u"\n";
        text += u"rate" + n + u" = " + n + u",5\n";
        text += u" + 1" + n + u"0\n + 7,25 note\n - " + n + u"\n + 10%\n\n";
        text += u" * 3\n + rate" + n + u"\n / 4\n\n";
        if (g % 3 == 0) text += u"total" + n + u" = (rate" + n + u" + 2) ^ 2\n + total" + n + u"\n + 1\n\n";
    }
    return text;
}

TEST(Soak, RandomKeysKeepTheInvariantsAndUndoRestoresTheStart) {
    const auto seed = static_cast<uint32_t>(EnvNumber("SUMVELLE_SOAK_SEED", 20240611));
    const long keys = EnvNumber("SUMVELLE_SOAK_KEYS", SUMVELLE_SOAK_KEYS);
    const std::string rerun = "seed " + std::to_string(seed) + " (rerun with SUMVELLE_SOAK_SEED=" +
                              std::to_string(seed) + " SUMVELLE_SOAK_KEYS=" + std::to_string(keys) + ")";

    Editor editor(u',', u'.');
    editor.undo().memoryLimit = UINT_MAX;  // nothing may be dropped
    editor.TypeText(StartingText(16));
    editor.undo().Reset();
    ASSERT_GE(editor.tape().LineCount(), 200);
    ASSERT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << rerun;
    const std::u16string start = editor.tape().GetText(u"\n");

    // Every key when hunting for the first one that breaks something.
    const long checkEvery = std::max(1L, EnvNumber("SUMVELLE_SOAK_CHECK_EVERY", 256));
    std::mt19937 random(seed);
    testing::TapeState before = testing::Capture(editor.tape());
    for (long k = 0; k < keys; ++k) {
        const auto op = static_cast<uint8_t>(random());
        const auto arg = static_cast<uint8_t>(random());
        // Keep the tape at a few hundred lines: wholesale deletions would shrink
        // it for good, pastes grow it, and every undo step rebuilds all of it.
        if (checkEvery == 1) before = testing::Capture(editor.tape());
        if (editor.tape().LineCount() < 150 && op % 24 == 22) {
            editor.TypeText(u"\n" + StartingText(4));
        } else if (editor.tape().LineCount() > 300 && op % 24 == 22) {
            for (int i = 0; i < 12; ++i) editor.KeyDown(Key::Down, {false, true});
            editor.KeyDown(Key::Delete);
        } else {
            fuzz::ApplyKey(editor, op, arg);
        }
        if ((k + 1) % checkEvery == 0 || k + 1 == keys) {
            const std::string broken =
                testing::CheckTapeInvariants(editor.tape(), false, fuzz::UnfinishedLine(editor));
            ASSERT_EQ(broken, "") << "after key " << k << " (" << fuzz::DescribeKey(op, arg) << "), " << rerun
                                  << (checkEvery == 1 ? "\nbefore it: " + testing::Describe(before) : "");
        }
    }

    size_t steps = 0;
    while (editor.undo().CanUndo()) {
        editor.Undo();
        if (++steps % 1024 == 0) {
            ASSERT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << rerun;
        }
    }
    const std::u16string back = editor.tape().GetText(u"\n");
    ASSERT_EQ(back == start, true) << "undo " << steps << " steps back differs, " << rerun << "\n got ["
                                   << testing::Narrow(back) << "]\nwant [" << testing::Narrow(start) << "]";
}

}  // namespace
}  // namespace sv
