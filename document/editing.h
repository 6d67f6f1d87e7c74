#pragma once
// The keystroke engine of a tape: typing, Enter with automatic block closing,
// Backspace and Delete with protected heads, multi-line insertion, clearing and
// the variable shortcuts. Everything here edits through these functions.

#include <functional>
#include <string>
#include <string_view>

#include "document/load_control.h"
#include "engine/line_rules.h"
#include "engine/tape.h"

namespace sv {

// A single character is a key: 8 Backspace, 9 Tab, 10 or 13 Enter, 24 Delete;
// any other character is typed. A longer text is inserted as lines.
void InsertText(Tape& tape, std::u16string_view text);
// The same for text that stands for itself (a file's body, an undo snapshot): a
// lone control character becomes the line's text rather than a key. With a
// control, a long text reports its progress and stops half-way when cancelled.
void InsertAsText(Tape& tape, std::u16string_view text, LoadControl* control = nullptr);
// InsertAsText for a file's body, which it owns: the text goes as soon as it is
// split into lines, so that a big load never holds it beside them.
void InsertFileText(Tape& tape, std::u16string text, LoadControl* control);
// Test hook: a multi-line insertion puts each line into the tape only when it is
// read (slow on long texts): the reference that the bulk insertion must match.
void SetStepwiseInsertion(bool on);
// Whether InsertText would accept the text at the caret (false: beep instead).
bool CanInsert(const Tape& tape, std::u16string_view text);
// Deletes n characters at the caret, a line break counting as one.
void DeleteForward(Tape& tape, int n);
// Deletes the selection (protected heads widened); keepCaret puts the caret back
// where it stood, shifted by the removal.
void DeleteSelection(Tape& tape, bool keepCaret);
void ClearLine(Tape& tape);
void ClearAll(Tape& tape);
// Lays out or recomputes line p after the caret left it.
void LeaveLine(Tape& tape, int p);

// The line, or the line after it when it is a result line, followed by
// Calculation lines up to a Separator.
bool InClosedBlock(const Tape& tape, int index);
// After a change at line `edited`, which lay in a closed block before it when
// wasClosed (removed: the change took lines away): the blocks it touched are
// computed, as after a typed key. A selection moved elsewhere needs this for the
// place it was taken from.
void RecomputeEditedBlock(Tape& tape, int edited, bool wasClosed, bool removed, BlockEdit edit);

// Variable shortcuts. InsertVariable returns false (caller shows text 1022) when
// not allowed here.
bool InsertVariable(Tape& tape, std::u16string_view name);
// What the shortcut of hotkey n would do at the caret, without doing it.
enum class ShortcutAction { None, InsertName, NameResult, Refused };
ShortcutAction PlanVariableShortcut(const Tape& tape, int hotkey);
// Shortcut digit handling of hotkey n (1..10): inserts the holder's name, or
// names the result at the caret; returns false when nothing applied.
bool VariableShortcut(Tape& tape, int hotkey, bool* refusedInsert = nullptr);
bool AssignResultToVariable(Tape& tape, int hotkey);

}  // namespace sv
