/*
 * Maps byte pairs to editor calls, so any byte string is a playable script. SeedTape first fills
 * the tape with variables and amounts, ApplyKey then plays one keystroke per call, and DescribeKey
 * names the same pair for a failure message. These functions keep no state between calls, so what
 * a key does depends only on its two bytes and the editor.
 */
#pragma once
// Turns bytes into keystrokes: typing, Enter, Backspace, Delete, navigation with
// Shift and Ctrl, undo, redo, select all, variable shortcuts and multi-line paste.
// Shared by the keys fuzz target and the soak test.

#include <cstdint>
#include <string>

#include "document/editor.h"

namespace sv::fuzz {

inline void SeedTape(Editor& editor) {
    editor.TypeText(
        u"Household\nrate = 3,5\n + 100\n + 50,25 food\n - 20\n\n + 200\n + 10%\n\n * 3\n + rate\n\n"
        u"Years = 10\nFactor = (1 + rate/100) ^ Years\n + factor\n + 7\n\n");
}

// Reduced modulo 24, each op has a case; nine of the 24 type a character, which weights scripts
// towards text.
inline void ApplyKey(Editor& editor, uint8_t op, uint8_t arg) {
    static const char16_t kTyped[] = u"0123456789+-*/^%=(); ,.xabcmz?\u221E";
    static const char16_t* const kPastes[] = {u" + 1\n + 2\n", u"a = 4\n + a\n * 2\n\n",
                                              u"text\n\n + 5\n ---\n + 9", u"\t-3\r\n+4"};
    // Bits 0 and 1 of arg are the modifiers and bit 2 picks the key in cases 16 and 17: arg 5 sets
    // the first modifier and picks Home or PageUp, the latter with count 1 + 5 % 7 = 6.
    KeyModifiers mods{(arg & 1) != 0, (arg & 2) != 0};
    switch (op % 24) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
            // The - 1 leaves out the terminating zero, so 31 characters remain: arg 41 gives index
            // 10, a plus sign.
            editor.Char(kTyped[arg % (sizeof(kTyped) / sizeof(kTyped[0]) - 1)]);
            break;
        case 9: editor.KeyDown(Key::Enter); break;
        case 10: editor.KeyDown(Key::Backspace); break;
        case 11: editor.KeyDown(Key::Delete, {false, false}); break;
        case 12: editor.KeyDown(Key::Left, mods); break;
        case 13: editor.KeyDown(Key::Right, mods); break;
        case 14: editor.KeyDown(Key::Up, mods); break;
        case 15: editor.KeyDown(Key::Down, mods); break;
        case 16: editor.KeyDown(arg & 4 ? Key::Home : Key::End, mods); break;
        case 17: editor.KeyDown(arg & 4 ? Key::PageUp : Key::PageDown, mods, 1 + arg % 7); break;
        case 18: editor.Undo(); break;
        case 19: editor.Redo(); break;
        case 20: if (arg % 8 == 0) editor.SelectAll(); break;
        case 21: editor.VariableShortcut(arg % 10); break;
        case 22: editor.TypeText(kPastes[arg % 4]); break;
        case 23: editor.KeyDown(Key::Tab); break;
    }
}

// What ApplyKey does with op and arg, for failure messages.
inline std::string DescribeKey(uint8_t op, uint8_t arg) {
    // Indexed by op % 24 like the switch in ApplyKey; a change to its cases must be repeated here.
    static const char* const kNames[] = {"type", "type", "type", "type", "type", "type", "type", "type",
                                         "type", "Enter", "Backspace", "Delete", "Left", "Right", "Up",
                                         "Down", "Home/End", "PageUp/PageDown", "Undo", "Redo", "SelectAll",
                                         "VariableShortcut", "paste", "Tab"};
    return std::string(kNames[op % 24]) + " op " + std::to_string(op) + " arg " + std::to_string(arg);
}

}  // namespace sv::fuzz
