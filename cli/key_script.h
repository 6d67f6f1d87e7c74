#pragma once
// Key scripts of the command-line calculator: plain characters are typed, a line
// break is Enter, "{Name}" is a key with optional "Ctrl+" and "Shift+" prefixes,
// "{{" types a literal "{".

#include <string>
#include <string_view>
#include <vector>

#include "document/editor.h"

namespace sv::cli {

struct KeyAction {
    enum class Kind { Char, Key, Undo, Redo, SelectAll } kind = Kind::Char;
    char16_t ch = 0;  // Char: the character (a digit with ctrl for a variable shortcut)
    Key key = Key::Enter;
    KeyModifiers mods;
};

// False with a one-line reason in error for an unknown key name or a "{" that is
// not closed; nothing is typed then.
bool ParseKeyScript(std::u16string_view script, std::vector<KeyAction>& actions, std::string& error);

void RunKeyScript(Editor& editor, const std::vector<KeyAction>& actions);

}  // namespace sv::cli
