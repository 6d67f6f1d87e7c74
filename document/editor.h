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
    std::function<void()> onChanged;            // after every EndEdit

    bool modified = false;
    int lastEditedLine = -1;

    void BeginEdit();
    void EndEdit();

    // Key-down handling: navigation with Shift (selection) and Ctrl (words, tape
    // ends), Delete, Enter, Backspace, Tab and the keypad decimal key (types the
    // tape's decimal separator). Returns true when handled: the view then drops
    // the character that the key produces. Escape and other keys return false.
    // Scrolling (PageUp/PageDown, Ctrl+Up/Down) is the view's; the caret moves here.
    // Ctrl+digit shortcuts are Char with ctrl.
    bool KeyDown(Key key, KeyModifiers mods = {}, int visibleRows = 20);
    // A typed character (keypad decimal key: pass the tape's separator).
    bool Char(char16_t c, KeyModifiers mods = {});
    // Typed or inserted text as one undo step; false when refused (beeped).
    bool TypeText(std::u16string_view text);
    bool VariableShortcut(int digit);  // digit 0..9, 0 meaning hotkey 10
    void Undo();
    void Redo();
    void SelectAll();
    // Called after every caret move: runs LeaveLine for the line the caret left.
    void CaretMoved();

    // The current result text (thousands separators when wanted), empty when none.
    std::u16string CurrentResultText(bool withThousands) const;

    bool Load(const std::string& path);

private:
    std::unique_ptr<Tape> tape_;
    std::unique_ptr<UndoHistory> undo_;
    std::unique_ptr<TapeFile> file_;
};

}  // namespace sv
