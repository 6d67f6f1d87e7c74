/*
 * Turns a key script into a list of actions and replays such a list on an editor. The two steps
 * are separate, and the parser has no access to the editor, so a mistake late in a script can be
 * reported before the first key is typed. The parser goes through the script by UTF-16 units and
 * passes the inside of each brace group to ParseKey.
 */
#include "cli/key_script.h"

#include <array>
#include <utility>

#include "document/text_codec.h"

namespace sv::cli {

namespace {

// Folds A to Z only, which is enough for the ASCII key names; other characters stay as they are.
std::u16string Lower(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The names must be lower case, since ParseKey compares them with a lowered body. Keep the count
// equal to the rows: a spare entry would have an empty name and make "{}" pass as a key.
constexpr std::array<std::pair<std::u16string_view, Key>, 13> kKeys{{
    {u"enter", Key::Enter},   {u"tab", Key::Tab},           {u"backspace", Key::Backspace},
    {u"delete", Key::Delete}, {u"left", Key::Left},         {u"right", Key::Right},
    {u"up", Key::Up},         {u"down", Key::Down},         {u"home", Key::Home},
    {u"end", Key::End},       {u"pageup", Key::PageUp},     {u"pagedown", Key::PageDown},
    {u"escape", Key::Escape},
}};

// One "{...}" body; false for a name that is not a key.
bool ParseKey(std::u16string_view body, KeyAction& action) {
    std::u16string name = Lower(body);
    KeyModifiers mods;
    // Takes the prefixes in either order, each once. "Ctrl+Shift+Left" leaves "left"; in
    // "Ctrl+Ctrl+Left" the second prefix stays in the name, which then matches no key.
    for (bool more = true; more;) {
        more = false;
        if (StartsWith(name, u"ctrl+") && !mods.ctrl) {
            mods.ctrl = more = true;
            name.erase(0, 5);
        } else if (StartsWith(name, u"shift+") && !mods.shift) {
            mods.shift = more = true;
            name.erase(0, 6);
        }
    }
    // The three commands take no modifiers: "{Ctrl+Undo}" falls through to the table and is
    // refused there.
    const bool plain = !mods.ctrl && !mods.shift;
    if (plain && name == u"undo") return action.kind = KeyAction::Kind::Undo, true;
    if (plain && name == u"redo") return action.kind = KeyAction::Kind::Redo, true;
    if (plain && name == u"selectall") return action.kind = KeyAction::Kind::SelectAll, true;
    // A digit counts as a key only with Ctrl alone; "{3}" and "{Shift+3}" are refused.
    if (name.size() == 1 && name[0] >= u'0' && name[0] <= u'9' && mods.ctrl && !mods.shift) {
        action.kind = KeyAction::Kind::Char;
        action.ch = name[0];
        action.mods = mods;
        return true;
    }
    for (const auto& [keyName, key] : kKeys) {
        if (name == keyName) {
            action.kind = KeyAction::Kind::Key;
            action.key = key;
            action.mods = mods;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseKeyScript(std::u16string_view script, std::vector<KeyAction>& actions, std::string& error) {
    // After a failure the list still holds the actions before the mistake, so callers must go by
    // the return value.
    actions.clear();
    for (size_t i = 0; i < script.size(); ++i) {
        const char16_t c = script[i];
        KeyAction a;
        // Tested before the single brace, otherwise "{{" would start a key name. A "}" outside a
        // group is typed as itself.
        if (c == u'{' && i + 1 < script.size() && script[i + 1] == u'{') {
            a.ch = u'{';
            ++i;
        } else if (c == u'{') {
            const size_t close = script.find(u'}', i + 1);
            if (close == std::u16string_view::npos) {
                error = "key script: \"{\" without \"}\" (type \"{{\" for a literal \"{\")";
                return false;
            }
            const std::u16string_view body = script.substr(i + 1, close - i - 1);
            if (!ParseKey(body, a)) {
                error = "key script: unknown key \"{" + EncodeUtf8(body) + "}\"";
                return false;
            }
            i = close;
        } else if (c == u'\r' || c == u'\n') {
            a.kind = KeyAction::Kind::Key;
            a.key = Key::Enter;
            // "\r\n" is one Enter, not two.
            if (c == u'\r' && i + 1 < script.size() && script[i + 1] == u'\n') ++i;
        } else if (c == u'\t') {
            a.kind = KeyAction::Kind::Key;
            a.key = Key::Tab;
        } else {
            // The kind stays at its default, Char. A character outside the basic plane arrives as
            // two Char actions in a row, one per surrogate.
            a.ch = c;
        }
        actions.push_back(a);
    }
    return true;
}

void RunKeyScript(Editor& editor, const std::vector<KeyAction>& actions) {
    for (const KeyAction& a : actions) {
        switch (a.kind) {
            case KeyAction::Kind::Char: editor.Char(a.ch, a.mods); break;
            case KeyAction::Kind::Key: editor.KeyDown(a.key, a.mods); break;
            case KeyAction::Kind::Undo: editor.Undo(); break;
            case KeyAction::Kind::Redo: editor.Redo(); break;
            case KeyAction::Kind::SelectAll: editor.SelectAll(); break;
        }
    }
}

}  // namespace sv::cli
