// Maps keys and characters to tape operations; every change is one undo step.

#include "document/editor.h"

#include <algorithm>

namespace sv {
namespace {

constexpr int kVariableInsertRefusedText = 1022;

bool IsDroppedControl(char16_t c) {
    if (c == 8 || c == 9 || c == 10 || c == 13 || c == 24) return false;
    return c < 32 || c == 127;
}

}  // namespace

Editor::Editor(char16_t decimalSeparator, char16_t thousandsSeparator)
    : tape_(std::make_unique<Tape>(decimalSeparator, thousandsSeparator)),
      undo_(std::make_unique<UndoHistory>(*tape_)),
      file_(std::make_unique<TapeFile>(*tape_)) {}

Editor::~Editor() = default;

void Editor::BeginEdit() {
    modified = true;
    undo_->Checkpoint();
}

void Editor::EndEdit() {
    lastEditedLine = tape_->caretLine;
    if (onChanged) onChanged();
}

bool Editor::TypeText(std::u16string_view text) {
    Tape& t = *tape_;
    if (text.empty() || (text.size() == 1 && text[0] == 27)) return false;
    if (!CanInsert(t, text)) {
        if (onBeep) onBeep();
        return false;
    }
    // Keys that would change nothing take no undo step and leave the mark alone.
    if (text.size() == 1 && !t.HasSelection()) {
        const bool atStart = t.caretLine == 0 && t.caretColumn == 0;
        const bool atEnd = t.caretLine == t.LineCount() - 1 &&
                           t.caretColumn >= static_cast<int>(t.CurrentLine()->text.size());
        if ((text[0] == 8 && atStart) || (text[0] == 24 && atEnd)) return false;
    }
    BeginEdit();
    InsertText(t, text);
    EndEdit();
    return true;
}

bool Editor::Char(char16_t c, KeyModifiers mods) {
    if (mods.ctrl && !mods.shift && c >= u'0' && c <= u'9') return VariableShortcut(c - u'0');
    if (IsDroppedControl(c)) return false;
    return TypeText(std::u16string_view(&c, 1));
}

bool Editor::KeyDown(Key key, KeyModifiers mods, int visibleRows) {
    Tape& t = *tape_;
    switch (key) {
    case Key::Delete:
        TypeText(u"\x18");
        return true;
    case Key::Backspace:
        TypeText(u"\b");
        return true;
    case Key::Enter:
        TypeText(u"\r");
        return true;
    case Key::Tab:
        TypeText(u"\t");
        return true;
    case Key::KeypadDecimal:
        if (mods.ctrl || mods.shift) return false;
        TypeText(std::u16string(1, t.decimalSeparator));
        return true;
    case Key::Escape:
        return false;
    default:
        break;
    }

    if (mods.ctrl && mods.shift && (key == Key::Up || key == Key::Down)) return true;
    const Cursor before = t.Caret();
    if (mods.shift && !t.HasSelection()) t.SetSelection(before.line, before.column, before.line, before.column);
    if (!mods.shift && t.HasSelection()) t.ClearSelection();
    const int rows = std::max(visibleRows, 1);
    const int last = t.LineCount() - 1;
    switch (key) {
    case Key::PageUp: t.MoveUp(rows); break;
    case Key::PageDown: t.MoveDown(rows); break;
    case Key::End:
        if (mods.ctrl) t.SetCaret(last, static_cast<int>(t.Line(last)->text.size()));
        else t.SetCaret(t.caretLine, static_cast<int>(t.CurrentLine()->text.size()));
        break;
    case Key::Home:
        if (mods.ctrl) t.SetCaret(0, 0);
        else t.SetCaret(t.caretLine, 0);
        break;
    case Key::Left:
        if (mods.ctrl) t.WordLeft();
        else t.MoveLeft();
        break;
    case Key::Right:
        if (mods.ctrl) t.WordRight();
        else t.MoveRight();
        break;
    case Key::Up:
        if (!mods.ctrl) t.MoveUp(1);
        break;
    case Key::Down:
        if (!mods.ctrl) t.MoveDown(1);
        break;
    default:
        return false;
    }
    if (mods.shift && t.selectionAnchor.line >= 0) t.selectionEnd = t.Caret();
    if (!(t.Caret() == before)) CaretMoved();
    return true;
}

bool Editor::VariableShortcut(int digit) {
    if (digit < 0 || digit > 9) return false;
    const int hotkey = digit == 0 ? 10 : digit;
    switch (PlanVariableShortcut(*tape_, hotkey)) {
    case ShortcutAction::Refused:
        if (onMessage) onMessage(kVariableInsertRefusedText);
        return false;
    case ShortcutAction::None:
        return false;
    default:
        break;
    }
    BeginEdit();
    const bool done = sv::VariableShortcut(*tape_, hotkey);
    EndEdit();
    return done;
}

void Editor::Undo() {
    if (!undo_->CanUndo()) return;
    modified = true;
    undo_->Undo();
    if (!undo_->CanUndo()) modified = false;
    EndEdit();
}

void Editor::Redo() {
    if (!undo_->CanRedo()) return;
    modified = true;
    undo_->Redo();
    EndEdit();
}

void Editor::SelectAll() { tape_->SelectAll(); }

void Editor::CaretMoved() {
    if (lastEditedLine < 0 || lastEditedLine == tape_->caretLine) return;
    LeaveLine(*tape_, lastEditedLine);
    lastEditedLine = -1;
}

std::u16string Editor::CurrentResultText(bool withThousands) const {
    Tape& t = *tape_;
    auto isBlockResult = [&](int i) {
        const TapeLine* line = t.Line(i);
        return line && IsResultLine(t, i) &&
               (line->kind == LineKind::Calculation || IsResultVariableLine(*line));
    };
    auto counts = [&](int i) { return isBlockResult(i) || (t.Line(i) && t.Line(i)->kind == LineKind::Calculation); };

    int index = t.caretLine;
    const TapeLine* caretLine = t.CurrentLine();
    if (!caretLine) return {};
    if (caretLine->kind == LineKind::Separator) {
        ++index;
        if (!isBlockResult(index)) return {};
    } else {
        while (index >= 0 && !counts(index)) --index;
        if (index < 0) return {};
    }

    const TapeLine* line = t.Line(index);
    DecimalValue value = line->value;
    if (!isBlockResult(index)) {
        // A line outside any block counts with its own signed value.
        if (LineOperator(*line) == u'-') value = value.Negate();
        t.ComputeBlock(index, true, &value);
    }
    const char16_t thousands = withThousands ? t.ThousandsForDisplay() : 0;
    return FormatNumber(value, t.roundResults, t.decimals, t.decimalSeparator, thousands, false);
}

bool Editor::Load(const std::string& path) {
    const bool ok = LoadTape(*tape_, *file_, undo_.get(), path);
    if (ok) modified = false;
    lastEditedLine = -1;
    return ok;
}

}  // namespace sv
