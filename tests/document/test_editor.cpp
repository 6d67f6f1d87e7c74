// The editor's key handling, undo and redo with the modified mark, the current
// result, and a randomised run of mixed keystrokes against recorded snapshots.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "invariants.h"
#include "key_script.h"

namespace sv {
namespace {

using testing::Capture;
using testing::Narrow;
using testing::RunKeys;

// One navigation case: the keys run from the start of the five-line text, then the exact caret and
// selection expected. An omitted selection must equal a default-constructed one.
struct CaretCase {
    const char* id;
    const char* keys;
    Cursor caret;
    Selection selection;  // default: none
};

class Navigation : public ::testing::TestWithParam<CaretCase> {};

// Five lines "l0 a" .. "line4 word" (different lengths), caret at (0, 0).
TEST_P(Navigation, KeysMoveCaretAndSelection) {
    const CaretCase& c = GetParam();
    Editor editor;
    // The line breaks inside the braces belong to the pasted text, so RunKeys inserts all five
    // lines in one step instead of pressing Enter.
    ASSERT_TRUE(RunKeys(editor, "{P:l0 a\nline1 bb\nl2\nline3 dddd\nline4 word}{C-Home}"));
    ASSERT_TRUE(RunKeys(editor, c.keys));
    EXPECT_EQ(editor.tape().Caret(), c.caret) << editor.tape().caretLine << "," << editor.tape().caretColumn;
    EXPECT_EQ(editor.tape().GetSelection(), c.selection);
}

INSTANTIATE_TEST_SUITE_P(Keys, Navigation,
                         ::testing::ValuesIn(std::vector<CaretCase>{
                             {"shift_right_selects_first_character", "{S-Right}", {0, 1}, {0, 0, 0, 1}},
                             {"left_after_selection_clears_and_moves", "{S-Right}{Left}", {0, 0}, {}},
                             {"left_at_start_stays", "{Left}", {0, 0}, {}},
                             {"right_at_line_end_wraps", "{End}{Right}", {1, 0}, {}},
                             {"ctrl_end_goes_to_tape_end", "{C-End}", {4, 10}, {}},
                             {"ctrl_home_goes_to_tape_start", "{C-End}{C-Home}", {0, 0}, {}},
                             {"home_and_end_stay_on_line", "{Down}{End}{Home}", {1, 0}, {}},
                             {"down_limits_column", "{End}{Down}{Down}", {2, 2}, {}},
                             {"page_down_moves_by_visible_rows", "{PgDn}", {3, 0}, {}},
                             {"page_up_stops_at_first_line", "{PgDn}{PgDn}{PgUp}{PgUp}{PgUp}", {0, 0}, {}},
                             {"ctrl_down_scrolls_without_moving", "{C-Down}", {0, 0}, {}},
                             {"ctrl_shift_down_does_nothing", "{CS-Down}", {0, 0}, {}},
                             {"ctrl_right_skips_word_and_blanks", "{Down}{C-Right}", {1, 6}, {}},
                             {"ctrl_left_from_end_goes_to_word_start", "{Down}{End}{C-Left}", {1, 6}, {}},
                             {"shift_down_extends_selection", "{Right}{S-Down}{S-Down}", {2, 1}, {0, 1, 2, 1}},
                             {"shift_ctrl_end_selects_to_end", "{Down}{CS-End}", {4, 10}, {1, 0, 4, 10}},
                             {"selection_back_over_anchor", "{Down}{S-Right}{S-Up}", {0, 1}, {0, 1, 1, 0}},
                         }),
                         [](const auto& info) { return std::string(info.param.id); });

// Each typed character is a step of its own, so "abc" takes three undos, and the mark clears only
// at the third. The single redo afterwards brings back just "a".
TEST(Editor, UndoToOpeningStateClearsModifiedMark) {
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, "abc"));
    EXPECT_TRUE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Undo}{Undo}"));
    EXPECT_TRUE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Undo}"));
    EXPECT_FALSE(editor.modified);
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"");
    EXPECT_FALSE(editor.undo().CanUndo());
    ASSERT_TRUE(RunKeys(editor, "{Undo}"));  // nothing left: stays unmodified
    EXPECT_FALSE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Redo}"));
    EXPECT_TRUE(editor.modified);
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"a");
}

// Two undos leave "a" with two steps to redo; typing x drops both and gives "ax".
TEST(Editor, NewEditDiscardsRedoSteps) {
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, "abc{Undo}{Undo}x"));
    EXPECT_FALSE(editor.undo().CanRedo());
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"ax");
}

// On an empty tape these keys have nothing to delete, move over or deselect. The counter shows
// that onChanged stays silent too, since a call there would report an edit that did not happen.
TEST(Editor, NoOpKeysTakeNoUndoStep) {
    Editor editor;
    int changes = 0;
    editor.onChanged = [&] { ++changes; };
    ASSERT_TRUE(RunKeys(editor, "{BS}{Del}{Left}{Esc}"));
    EXPECT_FALSE(editor.modified);
    EXPECT_FALSE(editor.undo().CanUndo());
    EXPECT_EQ(changes, 0);
}

// While the caret is on the line, the text stays as typed. Moving up finishes it: the amount is
// padded and gets two decimals. The caret keeps column 2, where it stood after "+5", and
// lastEditedLine returns to -1 because no line is waiting to be finished.
TEST(Editor, LeavingALoneCalculationLineLaysItOut) {
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, "text\n+5"));
    EXPECT_EQ(editor.tape().Line(1)->text, u"+5");
    ASSERT_TRUE(RunKeys(editor, "{Up}"));
    EXPECT_EQ(editor.tape().Line(1)->text, u" +          5.00 ");
    EXPECT_EQ(editor.tape().Caret(), (Cursor{0, 2}));
    EXPECT_EQ(editor.lastEditedLine, -1);
}

// Commands that change no line's text take no undo step, keep the redo steps and
// leave the modified mark alone.
struct NoChangeCase {
    const char* id;
    const char* keys;  // before the command; ends with one step to redo
    // Returns whether the tape changed. The key cases have no such result at hand, so they return
    // the modified mark, which the test clears just before the command runs.
    std::function<bool(Editor&)> command;
};

class NoChange : public ::testing::TestWithParam<NoChangeCase> {};

// Undoing the last typed x leaves one step to redo and puts the caret back where it stood before
// that x: at the tape start after {C-Home}, or behind "12" otherwise. MarkClean then makes that
// state the unmodified one, so a mark seen later can come only from the command.
TEST_P(NoChange, TakesNoStep) {
    const NoChangeCase& c = GetParam();
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, c.keys));
    ASSERT_TRUE(RunKeys(editor, "{Undo}"));
    editor.MarkClean();
    const size_t undo = editor.undo().UndoCount();
    const std::u16string text = editor.tape().GetText(u"\n");
    EXPECT_FALSE(c.command(editor));
    EXPECT_EQ(editor.tape().GetText(u"\n"), text);
    EXPECT_EQ(editor.undo().UndoCount(), undo);
    EXPECT_EQ(editor.undo().RedoCount(), 1u);
    EXPECT_FALSE(editor.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoChange,
    ::testing::ValuesIn(std::vector<NoChangeCase>{
        {"backspace_at_tape_start", "12{C-Home}x", [](Editor& e) { e.KeyDown(Key::Backspace); return e.modified; }},
        {"delete_at_tape_end", "12x", [](Editor& e) { e.KeyDown(Key::Delete); return e.modified; }},
        {"clear_the_only_empty_line", "x", [](Editor& e) { return e.ClearLine(); }},
        {"clear_an_empty_tape", "x", [](Editor& e) { return e.ClearAll(); }},
        {"delete_without_selection", "12x", [](Editor& e) { return e.DeleteSelection(); }},
        {"remove_an_unknown_variable", "12x", [](Editor& e) { return e.RemoveVariable(u"nobody"); }},
    }),
    [](const auto& info) { return std::string(info.param.id); });

// The saved state lies two steps deep, at "12". Going one step past it or one step short of it
// sets the mark, and coming back from either side clears it, so the mark depends on the position
// in the history and not on whether keys were pressed.
TEST(Editor, CleanStateIsWhereTheTapeWasSaved) {
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, "12"));
    editor.MarkClean();  // saved with "12"
    ASSERT_TRUE(RunKeys(editor, "3"));
    EXPECT_TRUE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Undo}"));
    EXPECT_FALSE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Undo}"));
    EXPECT_TRUE(editor.modified);
    ASSERT_TRUE(RunKeys(editor, "{Redo}"));
    EXPECT_FALSE(editor.modified);
    // A new edit below the saved state: no undo or redo reaches it again.
    ASSERT_TRUE(RunKeys(editor, "{Undo}9{Undo}"));
    // From "1", typing 9 discards the redo step that led to "12". The tape is then two steps deep
    // again, but with "19", so comparing the old depth alone would wrongly call it saved; -1
    // stands for a saved state that can't be reached.
    EXPECT_EQ(editor.cleanDepth(), -1);
    EXPECT_TRUE(editor.modified);
}

struct ResultCase {
    const char* id;
    const char* keys;
    const char* withThousands;
    const char* without;
};

class CurrentResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(CurrentResult, FollowsTheCaret) {
    const ResultCase& c = GetParam();
    Editor editor;
    ASSERT_TRUE(RunKeys(editor, c.keys));
    EXPECT_EQ(Narrow(editor.CurrentResultText(true)), c.withThousands);
    EXPECT_EQ(Narrow(editor.CurrentResultText(false)), c.without);
}

// The first three cases place the caret at different spots around the same sum, 1000 + 500, and
// must agree. The empty strings in the last case mean that plain text yields no result, as opposed
// to a zero.
INSTANTIATE_TEST_SUITE_P(Caret, CurrentResult,
                         ::testing::ValuesIn(std::vector<ResultCase>{
                             {"below_result_counts_the_result", "1000+500\n", "1,500.00", "1500.00"},
                             {"on_separator_counts_result_below", "1000+500\n{Up*2}", "1,500.00", "1500.00"},
                             {"in_open_block_counts_block", "1000+500", "1,500.00", "1500.00"},
                             {"negative_total_keeps_sign", "5-8\n", "-3.00", "-3.00"},
                             {"text_only_has_none", "hello", "", ""},
                         }),
                         [](const auto& info) { return std::string(info.param.id); });

// --- randomised keystrokes against recorded snapshots ---

std::string Step(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const kTyped[] = {"0", "1", "5", "9", "+", "-", "*", "/", "%", ".", " ", "x", "=", "(", ")", "a"};
    static const char* const kKeys[] = {"Left", "Right", "Up", "Down", "Home", "End", "PgUp", "PgDn"};
    static const char* const kPastes[] = {"{P:+12\n-3\n}", "{P:y = 4\n+ y}", "{P:\tab\r\ncd}", "{P:100\n*2\n\n}"};
    // The limits below are cumulative, so each branch's share is the gap to the limit before it:
    // 48 in 100 typed characters, 10 Enter, 15 caret keys, 8 undo and the last 5 redo. A new
    // branch must take its share from a neighbour.
    const int roll = pick(100);
    if (roll < 48) return kTyped[pick(16)];
    if (roll < 58) return "\n";
    if (roll < 63) return "{BS}";
    if (roll < 66) return "{Del}";
    if (roll < 67) return "{Tab}";
    if (roll < 82) {
        // The empty prefix is listed twice, so two in five caret keys come without a modifier.
        static const char* const kMods[] = {"", "", "S-", "C-", "CS-"};
        return std::string("{") + kMods[pick(5)] + kKeys[pick(8)] + "}";
    }
    if (roll < 83) return "{SelAll}";
    if (roll < 85) return kPastes[pick(4)];
    if (roll < 87) return "{C-" + std::to_string(pick(4)) + "}";
    if (roll < 95) return "{Undo}";
    return "{Redo}";
}

// Runs mixed keystrokes; with snapshots on, every undo and redo must give back
// exactly the recorded text, caret and selection.
void RunRandomKeys(unsigned seed, int steps, bool checkSnapshots) {
    std::mt19937 rng(seed);
    Editor editor;
    // A plain model of the editor's two histories, used as stacks. Each entry is the whole visible
    // state that the matching undo or redo has to bring back.
    std::vector<testing::TapeState> undoModel, redoModel;
    std::string log;
    for (int n = 0; n < steps; ++n) {
        const std::string step = Step(rng);
        log += step;
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(n) + ", keys: " + log;
        const testing::TapeState before = Capture(editor.tape());
        const size_t undoCount = editor.undo().UndoCount();
        ASSERT_TRUE(RunKeys(editor, step));
        const testing::TapeState after = Capture(editor.tape());
        const bool undo = step == "{Undo}";
        if (undo || step == "{Redo}") {
            auto& from = undo ? undoModel : redoModel;
            auto& to = undo ? redoModel : undoModel;
            // With nothing recorded to go back to, the key must leave text, caret and selection
            // untouched.
            if (from.empty()) {
                ASSERT_EQ(after, before) << where;
                continue;
            }
            if (checkSnapshots) {
                ASSERT_EQ(after, from.back())
                    << where << "\n got " << Describe(after) << "\nwant " << Describe(from.back());
            }
            from.pop_back();
            // The state left by this undo or redo is what the opposite key must restore, including
            // any caret move made since the last edit.
            to.push_back(before);
        } else if (editor.undo().UndoCount() == undoCount + 1) {
            // Exactly one new step means the key edited the tape. The state before it becomes the
            // next undo target, and the redo entries go, as they do in the editor.
            undoModel.push_back(before);
            redoModel.clear();
        } else {
            // A key that took no step, such as a caret move, must not lose one either; the redo
            // entries stay.
            ASSERT_EQ(editor.undo().UndoCount(), undoCount) << where;
        }
        ASSERT_EQ(editor.undo().UndoCount(), undoModel.size()) << where;
        ASSERT_EQ(editor.undo().RedoCount(), redoModel.size()) << where;
        ASSERT_EQ(testing::CheckTapeInvariants(editor.tape()), "") << where;
    }
}

TEST(EditorRandom, InvariantsHoldAfterEveryKey) {
    // A failed ASSERT leaves only RunRandomKeys, so the remaining seeds still run. With false,
    // restored states are not compared, but step counts and tape invariants still are.
    for (unsigned seed : {11u, 12u, 13u}) RunRandomKeys(seed, 1500, false);
}

TEST(EditorRandom, UndoAndRedoRestoreRecordedSnapshots) {
    for (unsigned seed : {1u, 2u, 3u}) RunRandomKeys(seed, 1500, true);
}

}  // namespace
}  // namespace sv
