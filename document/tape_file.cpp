#include "document/tape_file.h"

namespace sv {

bool TapeFile::Load(const std::string&) { return false; }
bool TapeFile::SaveAs(const std::string&, const std::u16string&) { return false; }
bool TapeFile::Save() { return false; }
void TapeFile::Close() {}
bool TapeFile::Has(const std::u16string& key) const { return headerMap.count(key) != 0; }
std::u16string& TapeFile::Value(const std::u16string& key) { return headerMap[key]; }
int TapeFile::ConfigVersion() const { return 1; }
bool TapeFile::UsesExtendedSyntax() const { return false; }
FileType TapeFile::ClassifyPath(std::u16string_view, const std::string&) { return FileType::PlainText; }
std::u16string TapeFile::NewUuid() { return {}; }
bool TapeFile::Write(const std::string&, const std::u16string&) { return false; }
bool LoadTape(Tape&, TapeFile&, UndoHistory*, const std::string&) { return false; }

}  // namespace sv
