#pragma once
// The program's texts by number. English is compiled in; another language's table
// can be laid over it from a text file ("<id><TAB><text>" per line, "\n" and "\t"
// escaped). A missing text reads "??? <id> ???".

#include <string>

namespace sv::strings {

const std::u16string& Get(int id);
bool Has(int id);
// Loads a language table over the English one; false when the file cannot be read.
bool LoadOverlay(const std::string& path);
void ClearOverlay();

}  // namespace sv::strings
