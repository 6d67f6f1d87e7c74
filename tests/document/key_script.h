#pragma once
// Drives an Editor by a key script: plain characters are typed (Char), "\n" is
// Enter, and keys in braces are pressed: {Enter} {BS} {Del} {Tab} {Esc} {Left}
// {Right} {Up} {Down} {Home} {End} {PgUp} {PgDn} {KpDec}, with prefixes S- (Shift),
// C- (Ctrl), CS- (both), e.g. {S-Right} {C-End}; {C-3} is the Ctrl+3 shortcut;
// {Undo} {Redo} {SelAll}; a count repeats a key: {Right*11}; {P:text} inserts
// the text in one step as a paste does. Non-ASCII characters are written as UTF-8.

#include <string>
#include <string_view>

#include "document/editor.h"

namespace sv::testing {

inline std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (i + 2 < s.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            break;
        }
    }
    return out;
}

// Returns false for an unknown key name.
inline bool PressKey(Editor& editor, std::string_view name) {
    KeyModifiers mods;
    if (name.starts_with("CS-")) {
        mods = {true, true};
        name.remove_prefix(3);
    } else if (name.starts_with("C-")) {
        mods.ctrl = true;
        name.remove_prefix(2);
    } else if (name.starts_with("S-")) {
        mods.shift = true;
        name.remove_prefix(2);
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        editor.Char(static_cast<char16_t>(name[0]), mods);
        return true;
    }
    struct Named {
        std::string_view name;
        Key key;
    };
    static constexpr Named kKeys[] = {
        {"Enter", Key::Enter}, {"BS", Key::Backspace}, {"Del", Key::Delete},   {"Tab", Key::Tab},
        {"Esc", Key::Escape},  {"Left", Key::Left},     {"Right", Key::Right}, {"Up", Key::Up},
        {"Down", Key::Down},   {"Home", Key::Home},     {"End", Key::End},     {"PgUp", Key::PageUp},
        {"PgDn", Key::PageDown}, {"KpDec", Key::KeypadDecimal},
    };
    for (const Named& k : kKeys) {
        if (k.name == name) {
            editor.KeyDown(k.key, mods, 3);
            return true;
        }
    }
    if (name == "Undo") editor.Undo();
    else if (name == "Redo") editor.Redo();
    else if (name == "SelAll") editor.SelectAll();
    else return false;
    return true;
}

inline bool RunKeys(Editor& editor, std::string_view script) {
    const std::u16string text = FromUtf8(script);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'{') {
            const size_t close = text.find(u'}', i);
            if (close == std::u16string::npos) return false;
            const std::u16string inner = text.substr(i + 1, close - i - 1);
            i = close;
            if (inner.starts_with(u"P:")) {
                editor.TypeText(inner.substr(2));
                continue;
            }
            std::string name;
            for (char16_t c : inner) name.push_back(static_cast<char>(c));
            int repeat = 1;
            if (const size_t star = name.find('*'); star != std::string::npos) {
                repeat = std::stoi(name.substr(star + 1));
                name.resize(star);
            }
            for (int r = 0; r < repeat; ++r)
                if (!PressKey(editor, name)) return false;
        } else {
            editor.Char(text[i]);
        }
    }
    return true;
}

}  // namespace sv::testing
