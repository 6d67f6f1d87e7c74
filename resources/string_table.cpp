/*
 * Finds the program's texts by number in two maps. Get looks in the overlay first, then in the
 * English table, and puts a placeholder there when neither has the number. LoadOverlay decodes and
 * unescapes a file line by line into a new map and swaps it in as a whole.
 */
#include "resources/string_table.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace sv::strings {
namespace {

struct Entry {
    int id;
    const char16_t* text;
};

// Each area keeps its texts in its own file: "{id, u"text"},"
const Entry kEnglish[] = {
#include "resources/strings_core.inc"
#include "resources/strings_app.inc"
#include "resources/strings_view.inc"
#include "resources/strings_settings.inc"
#include "resources/strings_update.inc"
#include "resources/strings_access.inc"
};

std::map<int, std::u16string>& Table() {
    static std::map<int, std::u16string> table = [] {
        std::map<int, std::u16string> t;
        // When an id occurs twice, the later entry wins.
        for (const Entry& e : kEnglish) t[e.id] = e.text;
        return t;
    }();
    return table;
}

std::map<int, std::u16string>& Overlay() {
    static std::map<int, std::u16string> overlay;
    return overlay;
}

// The lead byte gives the length: E2 82 AC becomes 0x20AC. A stray byte or a sequence cut off by
// the end gives U+FFFD and moves on by one byte.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F);
            len = 4;
        }
        if (cp >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::u16string Unescape(const std::u16string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash before any other character yields that character, so a doubled one gives
        // one; a backslash at the very end is kept.
        if (s[i] == u'\\' && i + 1 < s.size()) {
            char16_t n = s[++i];
            out.push_back(n == u'n' ? u'\n' : n == u't' ? u'\t' : n);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// A reference to an overlay text ends when the overlay is replaced or cleared.
const std::u16string& Get(int id) {
    auto& overlay = Overlay();
    if (auto it = overlay.find(id); it != overlay.end()) return it->second;
    auto& table = Table();
    if (auto it = table.find(id); it != table.end()) return it->second;
    std::string missing = "??? " + std::to_string(id) + " ???";
    // The placeholder is stored so that a reference to it can be returned.
    return table.emplace(id, std::u16string(missing.begin(), missing.end())).first->second;
}

bool Has(int id) {
    // Placeholders left by Get do not count as texts. count comes first because operator[] would
    // add an empty entry.
    return Overlay().count(id) || (Table().count(id) && Table()[id].rfind(u"??? ", 0) != 0);
}

bool LoadOverlay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::map<int, std::u16string> loaded;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        try {
            int id = std::stoi(line.substr(0, tab));
            loaded[id] = Unescape(FromUtf8(line.substr(tab + 1)));
        } catch (...) {
            // stoi throws for a line whose id is no number or too large; that line alone is
            // dropped.
            continue;
        }
    }
    Overlay() = std::move(loaded);
    return true;
}

void ClearOverlay() { Overlay().clear(); }

}  // namespace sv::strings
