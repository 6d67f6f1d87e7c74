#include "document/editor.h"

namespace sv {

Editor::Editor(char16_t d, char16_t t)
    : tape_(std::make_unique<Tape>(d, t)),
      undo_(std::make_unique<UndoHistory>(*tape_)),
      file_(std::make_unique<TapeFile>(*tape_)) {}
Editor::~Editor() = default;
void Editor::BeginEdit() {}
void Editor::EndEdit() {}
bool Editor::KeyDown(Key, KeyModifiers, int) { return false; }
bool Editor::Char(char16_t, KeyModifiers) { return false; }
bool Editor::TypeText(std::u16string_view) { return false; }
bool Editor::VariableShortcut(int) { return false; }
void Editor::Undo() {}
void Editor::Redo() {}
void Editor::SelectAll() {}
void Editor::CaretMoved() {}
std::u16string Editor::CurrentResultText(bool) const { return {}; }
bool Editor::Load(const std::string&) { return false; }

}  // namespace sv
