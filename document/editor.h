#pragma once
// The Qt-free editor: one document's tape, undo history and file, and the mapping
// from keys to tape operations shared by the tape view and the command-line tool.
// Every edit runs between BeginEdit and EndEdit and is one undo step.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "document/editing.h"
#include "document/tape_file.h"
#include "document/undo.h"
#include "engine/tape.h"

namespace sv {

enum class Key { Enter, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown, Escape,
                 KeypadDecimal };

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
};

// Control characters that a typed key drops rather than types (all but
// Backspace, Tab, Enter and Delete's 24).
bool IsDroppedControl(char16_t c);

class Editor {
public:
    Editor(char16_t decimalSeparator = u'.', char16_t thousandsSeparator = u',');
    ~Editor();

    Tape& tape() { return *tape_; }
    const Tape& tape() const { return *tape_; }
    UndoHistory& undo() { return *undo_; }
    TapeFile& file() { return *file_; }

    // Hooks the document layer fills in.
    std::function<void()> onBeep;
    std::function<void(int textId)> onMessage;  // e.g. 1022
    std::function<void()> onChanged;            // after every change of the text

    // The modified mark. The clean state is the point in the undo history where
    // the tape was opened or last saved; undo and redo back to it clear the mark.
    bool modified = false;
    int lastEditedLine = -1;
    // Counts the changes of the text (edits, undo, redo, a line laid out on leaving).
    unsigned long long revision() const { return revision_; }
    // The tape as it is now is the opened or saved state.
    void MarkClean();
    // Forgets undo and redo; the tape as it is now is clean.
    void ResetHistory();
    // The tape differs from its file and no undo or redo leads back (a recovered copy).
    void MarkUnsaved();
    // -1 when no undo or redo reaches the clean state any more.
    int cleanDepth() const { return cleanDepth_; }

    void BeginEdit();
    void EndEdit();
    // Runs one change as one undo step; a change that left every line's text as
    // it was takes no step and leaves the modified mark alone. True when the text changed.
    bool Edit(const std::function<void(Tape&)>& change);

    // Key-down handling: navigation with Shift (selection) and Ctrl (words, tape
    // ends), Delete, Enter, Backspace, Tab and the keypad decimal key (types the
    // tape's decimal separator). Returns true when handled: the view then drops
    // the character that the key produces. Escape and other keys return false.
    // Scrolling (PageUp/PageDown, Ctrl+Up/Down) is the view's; the caret moves here.
    // Ctrl+digit shortcuts are Char with ctrl.
    bool KeyDown(Key key, KeyModifiers mods = {}, int visibleRows = 20);
    // A typed character (keypad decimal key: pass the tape's separator).
    bool Char(char16_t c, KeyModifiers mods = {});
    // Text typed key by key (a custom button) as one undo step: a key refused at a
    // protected place is skipped with one beep; true when anything was typed.
    bool TypeKeys(std::u16string_view keys);
    // Typed or inserted text as one undo step; false when refused (beeped).
    bool TypeText(std::u16string_view text);
    // A pasted text replaces the selection; refused (beeped) without one in a
    // protected head or on a variable name.
    bool Paste(std::u16string_view text);
    // A dropped text at the caret, selected afterwards; a move within this tape
    // deletes the selection first.
    bool Drop(std::u16string_view text, bool moveFromHere);
    bool DeleteSelection();
    bool ClearLine();
    bool ClearAll();
    bool InsertVariable(std::u16string_view name);  // message 1022 when not allowed
    bool VariableShortcut(int digit);  // digit 0..9, 0 meaning hotkey 10
    bool RenameVariable(std::u16string_view newName, std::u16string_view oldName);
    bool RemoveVariable(std::u16string_view name);
    bool SetVariableHotkey(std::u16string_view name, int n);
    bool SetCalculatorMode(bool on);
    // The mode for a write that the file type asks for; when the write fails the
    // mode goes back and the text, caret and selection are as they were.
    bool WriteInMode(bool on, const std::function<bool()>& write);
    bool ApplyFormat(int decimals, int indentation, bool roundLines, bool roundResults);
    void Undo();
    void Redo();

    // Caret and selection: no undo step; the line the caret left is laid out.
    void SelectAll();
    void SelectWordAtCaret();
    // A click or drag: the caret goes to (line, column); extending keeps the
    // selection's anchor (or the caret when none) and selects up to there.
    void MoveCaretTo(int line, int column, bool extendSelection = false);
    void SetSelection(Cursor anchor, Cursor end);
    void ClearSelection();
    // A plain click between a lone operator and its number lands beside one of them.
    void SnapCaretToOperatorGap();
    // Called after every caret move: runs LeaveLine for the line the caret left;
    // true when that changed the text.
    bool CaretMoved();

    // Starts the tape with a text as opened: no undo step, unmodified, caret at the start.
    void LoadText(std::u16string_view text);

    // The current result text (thousands separators when wanted), empty when none.
    std::u16string CurrentResultText(bool withThousands) const;

    // With a control the load may run on another thread and be cancelled; a
    // cancelled load leaves an editor that is to be thrown away.
    bool Load(const std::string& path, LoadControl* control = nullptr);

private:
    void Changed();

    std::unique_ptr<Tape> tape_;
    std::unique_ptr<UndoHistory> undo_;
    std::unique_ptr<TapeFile> file_;
    int cleanDepth_ = 0;
    unsigned long long revision_ = 0;
};

}  // namespace sv
