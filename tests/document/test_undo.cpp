// Undo and redo: whole-document snapshots restore text, results, caret and
// selection; a new edit drops the redo steps; the history is bounded by memory.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/editing.h"
#include "document/editor.h"
#include "document/undo.h"
#include "engine/tape.h"
#include "key_script.h"

namespace sv {
namespace {

struct Doc {
    explicit Doc(bool calculator = true) { tape.calculatorMode = calculator; }
    Tape tape;
    UndoHistory undo{tape};
    // One key or one inserted text as one undo step.
    void Type(std::u16string_view text) {
        undo.Checkpoint();
        InsertText(tape, text);
    }
    std::u16string Text() const { return tape.GetText(u"\n"); }
};

TEST(Undo, ThreeCharactersUndoneThreeTimesLeaveAnEmptyDocument) {
    Doc doc;
    for (char16_t c : std::u16string(u"abc")) doc.Type(std::u16string(1, c));
    ASSERT_EQ(doc.Text(), u"abc");
    for (const char16_t* expected : {u"ab", u"a", u""}) {
        doc.undo.Undo();
        EXPECT_EQ(doc.Text(), expected);
    }
    EXPECT_FALSE(doc.undo.CanUndo());
    doc.undo.Undo();  // nothing left: no change
    EXPECT_EQ(doc.Text(), u"");
    EXPECT_EQ(doc.undo.RedoCount(), 3u);
    for (const char16_t* expected : {u"a", u"ab", u"abc"}) {
        doc.undo.Redo();
        EXPECT_EQ(doc.Text(), expected);
    }
    EXPECT_FALSE(doc.undo.CanRedo());
}

TEST(Undo, EditorClearsTheModifiedMarkWhenTheLastStepIsUndone) {
    Editor editor;
    for (char16_t c : std::u16string(u"abc")) editor.TypeText(std::u16string(1, c));
    EXPECT_TRUE(editor.modified);
    editor.Undo();
    editor.Undo();
    EXPECT_TRUE(editor.modified);
    editor.Undo();
    EXPECT_FALSE(editor.modified);
    EXPECT_EQ(editor.tape().GetText(u"\n"), u"");
    EXPECT_FALSE(editor.undo().CanUndo());
}

TEST(Undo, AVariableShortcutIsOneStep) {
    struct Case {
        const char* id;
        const char* setup;
        const char* shortcut;
    };
    for (const Case& c : {Case{"names_the_result", "1+2\n", "{C-1}"},
                          Case{"inserts_the_name_below", "1+2\n{Up}{End}{C-1}{Down}", "{C-1}"}}) {
        Editor editor;
        ASSERT_TRUE(testing::RunKeys(editor, c.setup)) << c.id;
        const std::u16string before = editor.tape().GetText(u"\n");
        const Cursor caret = editor.tape().Caret();
        ASSERT_TRUE(testing::RunKeys(editor, c.shortcut)) << c.id;
        const std::u16string after = editor.tape().GetText(u"\n");
        ASSERT_NE(after, before) << c.id;
        editor.Undo();
        EXPECT_EQ(editor.tape().GetText(u"\n"), before) << c.id;
        EXPECT_EQ(editor.tape().Caret(), caret) << c.id;
        editor.Redo();
        EXPECT_EQ(editor.tape().GetText(u"\n"), after) << c.id;
        EXPECT_NE(editor.tape().FindVariable(u"m1"), nullptr) << c.id;
    }
}

TEST(Undo, ANewEditDiscardsTheRedoSteps) {
    Doc doc;
    for (char16_t c : std::u16string(u"abc")) doc.Type(std::u16string(1, c));
    doc.undo.Undo();
    doc.undo.Undo();
    EXPECT_EQ(doc.undo.RedoCount(), 2u);
    doc.Type(u"x");
    EXPECT_FALSE(doc.undo.CanRedo());
    EXPECT_EQ(doc.Text(), u"ax");
    doc.undo.Redo();
    EXPECT_EQ(doc.Text(), u"ax");
}

TEST(Undo, RestoresCaretAndSelection) {
    Doc doc(false);
    InsertText(doc.tape, u"abc\ndef\nghi");
    doc.tape.SetCaret(1, 2);
    doc.tape.SetSelection(1, 3, 0, 1);  // anchor after end
    doc.undo.Checkpoint();
    doc.tape.ClearSelection();
    doc.tape.SetCaret(2, 3);
    InsertText(doc.tape, u"X");
    ASSERT_EQ(doc.Text(), u"abc\ndef\nghiX");

    doc.undo.Undo();
    EXPECT_EQ(doc.Text(), u"abc\ndef\nghi");
    EXPECT_EQ(doc.tape.Caret(), (Cursor{1, 2}));
    ASSERT_TRUE(doc.tape.HasSelection());
    EXPECT_EQ(doc.tape.GetSelection(), (Selection{0, 1, 1, 3}));

    doc.undo.Redo();  // the state after the edit had no selection
    EXPECT_EQ(doc.Text(), u"abc\ndef\nghiX");
    EXPECT_EQ(doc.tape.Caret(), (Cursor{2, 4}));
    EXPECT_FALSE(doc.tape.HasSelection());
}

TEST(Undo, RestoredTapeIsComputedAgainAndTheCaretLineKeepsItsText) {
    Editor editor;
    for (char16_t c : std::u16string(u"+100\n+50")) editor.Char(c);
    const Tape& tape = editor.tape();
    std::vector<std::string> values;
    for (int i = 0; i < tape.LineCount(); ++i) values.push_back(tape.Line(i)->value.Get().ToAscii());
    const std::u16string caretLineText = tape.CurrentLine()->text;
    const Cursor caret = tape.Caret();
    editor.KeyDown(Key::Enter);  // closes the block
    ASSERT_GT(tape.LineCount(), static_cast<int>(values.size()));
    editor.Undo();
    ASSERT_EQ(tape.LineCount(), static_cast<int>(values.size()));
    for (int i = 0; i < tape.LineCount(); ++i)
        EXPECT_EQ(tape.Line(i)->value.Get().ToAscii(), values[static_cast<size_t>(i)]) << "line " << i;
    EXPECT_EQ(tape.Caret(), caret);
    EXPECT_EQ(tape.CurrentLine()->text, caretLineText);
    editor.Char(u'0');  // typing goes on where it stopped
    EXPECT_EQ(tape.CurrentLine()->text, caretLineText + u"0");
}

TEST(Undo, ALoneControlCharacterIsRestoredAsText) {
    Doc doc(false);
    doc.tape.InsertLine(0, u"\t");
    doc.tape.RemoveLine(1);
    doc.Type(u"abc");
    doc.undo.Undo();
    EXPECT_EQ(doc.Text(), u"\t");
}

TEST(Undo, HistoryIsBoundedByItsMemoryEstimate) {
    Doc doc(false);
    std::u16string text;
    for (int i = 0; i < 4000; ++i) text += std::u16string(99, u'a' + i % 26) + u"\n";
    text.back() = u'z';  // 400,000 characters in all
    InsertText(doc.tape, text);
    ASSERT_EQ(doc.Text().size(), 400000u);
    for (int i = 0; i < 50; ++i) doc.undo.Checkpoint();
    // 800,044 bytes each: 40 snapshots make 32,001 units, the limit is 32,000.
    EXPECT_EQ(doc.undo.UndoCount(), 40u);
    EXPECT_EQ(doc.undo.MemoryEstimate(), 32001u);

    doc.undo.enabled = false;
    doc.undo.Checkpoint();
    EXPECT_EQ(doc.undo.UndoCount(), 40u);
    doc.undo.Reset();
    EXPECT_FALSE(doc.undo.CanUndo());
    EXPECT_EQ(doc.undo.MemoryEstimate(), 0u);
}

// Hotkeys are not in the text, but in the file: undoing an unrelated edit must
// not take them from the variables that are still there.
TEST(Undo, RestoreKeepsTheHotkeysOfVariablesStillDefined) {
    for (const bool patch : {true, false}) {
        Editor editor;
        editor.undo().patchRestore = patch;
        editor.LoadText(u"a = 1\nb = 2\n\n + a\n + b");
        const std::u16string loaded = editor.tape().GetText(u"\n");
        editor.SetVariableHotkey(u"b", 3);
        editor.tape().SetCaret(4, 4);
        for (const char16_t* keys : {u"1", u"\r", u" + 7"}) editor.TypeText(keys);
        while (editor.undo().CanUndo()) editor.Undo();
        editor.Redo();
        editor.Undo();
        ASSERT_NE(editor.tape().FindVariable(u"b"), nullptr);
        EXPECT_EQ(editor.tape().FindVariable(u"b")->hotkey, 3) << (patch ? "patched" : "rebuilt");
        EXPECT_EQ(editor.tape().GetText(u"\n"), loaded);
    }
}

// A line's state comes from its text alone, so a restore that reads it anew
// gives the same line: a calculation that became text keeps no value.
TEST(Undo, ALineThatBecameTextHoldsNoValueFromBefore) {
    Tape tape;
    TapeLine* line = tape.InsertLine(0, u" + 5");
    ASSERT_EQ(line->kind, LineKind::Calculation);
    line->text = u"Note + 5";
    line->Retokenize(0);
    ASSERT_EQ(line->kind, LineKind::Text);
    EXPECT_EQ(line->value.Get().ToAscii(), tape.InsertLine(1, u"Note + 5")->value.Get().ToAscii());
}

// A capture between edits is the base the next checkpoint builds on: undo and redo
// must come out as without it.
TEST(Undo, CapturesBetweenEditsLeaveUndoAsItWas) {
    Editor captured, plain;
    auto both = [&](const std::function<void(Editor&)>& action) {
        (void)captured.undo().Capture();
        action(captured);
        (void)captured.undo().Capture();
        action(plain);
        EXPECT_EQ(captured.tape().GetText(u"\n"), plain.tape().GetText(u"\n"));
    };
    both([](Editor& e) { e.TypeKeys(u"+1\n+2\n"); });
    both([](Editor& e) { e.TypeKeys(u"\n*3"); });
    both([](Editor& e) { e.MoveCaretTo(0, 16); });  // lays out the line it left, no step
    both([](Editor& e) { e.TypeKeys(u"5"); });
    both([](Editor& e) { e.TypeKeys(u"\n-4"); });
    const std::u16string last = captured.tape().GetText(u"\n");
    for (int i = 0; i < 6; ++i) both([](Editor& e) { e.Undo(); });
    EXPECT_FALSE(captured.undo().CanUndo());
    EXPECT_EQ(captured.tape().GetText(u"\n"), u"");
    for (int i = 0; i < 6; ++i) both([](Editor& e) { e.Redo(); });
    EXPECT_EQ(captured.tape().GetText(u"\n"), last);
}

}  // namespace
}  // namespace sv
