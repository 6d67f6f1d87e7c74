// Maps keys and characters to tape operations; every change is one undo step.

#include "document/editor.h"

#include <algorithm>

namespace sv {
namespace {

constexpr int kVariableInsertRefusedText = 1022;

// Where a column stands among a line's tokens (the n-th token of its type and
// the offset into it, or the end), so that a layout of the line keeps it on the
// same character: a selection anchored on a line laid out must still cover what
// the user marked.
struct TokenPlace {
    // These defaults already mean the end of the line, so a place that finds no token needs no
    // special case.
    TokenType type = TokenType::Space;
    int nth = -1;  // -1: the end of the line
    int offset = 0;
};

// Tokens are counted per type, so spaces added or removed by the layout don't shift the count of
// the others. If "12+34" splits into number, operator, number, column 4 is the second number (nth
// 1) at offset 1; once the line reads "12 + 34", ColumnOf turns that into column 6. A column that
// no token covers counts as the end of the line.
TokenPlace PlaceOf(const TapeLine& line, int column) {
    TokenPlace place;
    if (column >= static_cast<int>(line.text.size())) return place;
    // One counter for each token type; the mask below keeps the index within these 32.
    int seen[32] = {};
    for (const Token& t : line.tokens) {
        const int type = static_cast<int>(t.Type()) & 31;
        const int start = static_cast<int>(t.Start());
        if (column < start + static_cast<int>(t.Length())) {
            place = {t.Type(), seen[type], column - start};
            return place;
        }
        ++seen[type];
    }
    return place;
}

// The way back from PlaceOf, run on the line after its layout. A token that became shorter holds
// the column on its last character; if the token is gone, the old column is used, cut to the
// line's length.
int ColumnOf(const TapeLine& line, const TokenPlace& place, int fallback) {
    const int length = static_cast<int>(line.text.size());
    if (place.nth < 0) return length;
    int nth = 0;
    for (const Token& t : line.tokens) {
        if (t.Type() != place.type) continue;
        if (nth++ == place.nth)
            return static_cast<int>(t.Start()) + std::min(place.offset, std::max(0, static_cast<int>(t.Length()) - 1));
    }
    return std::min(fallback, length);
}

}  // namespace

bool IsDroppedControl(char16_t c) {
    if (c == 8 || c == 9 || c == 10 || c == 13 || c == 24) return false;
    return c < 32 || c == 127;
}

// The tape has to be built first because the other two are constructed from it. Members are
// destroyed in reverse order, so it also outlives them.
Editor::Editor(char16_t decimalSeparator, char16_t thousandsSeparator)
    : tape_(std::make_unique<Tape>(decimalSeparator, thousandsSeparator)),
      undo_(std::make_unique<UndoHistory>(*tape_)),
      file_(std::make_unique<TapeFile>(*tape_)) {
    // Hotkeys live in the file but not in the text: they mark without an undo step.
    tape_->onModified = [this] { modified = true; };
}

// The hook captures this editor, so it is taken off before the members go and nothing can call it
// during their destruction.
Editor::~Editor() { tape_->onModified = nullptr; }

// The revision goes up before the hook runs, so a listener that reads it there already sees the
// new number.
void Editor::Changed() {
    ++revision_;
    if (onChanged) onChanged();
}

// Remembers the clean state as a number of undo steps. Saved with 3 steps, one Undo leaves 2 and
// sets the mark; Redo returns to 3 and clears it.
void Editor::MarkClean() {
    cleanDepth_ = static_cast<int>(undo_->UndoCount());
    modified = false;
}

void Editor::ResetHistory() {
    undo_->Reset();
    cleanDepth_ = 0;
}

// No step count equals -1, so Undo and Redo keep the mark set from here on.
void Editor::MarkUnsaved() {
    cleanDepth_ = -1;
    modified = true;
}

// With the clean state at depth 3 and the history undone to 1, a new edit takes the place of the
// steps that led back to 3, so cleanDepth_ becomes -1. The count is read before the checkpoint, as
// a checkpoint without loss adds exactly one step.
void Editor::BeginEdit() {
    const size_t before = undo_->UndoCount();
    // An edit below the clean state makes that state unreachable by undo and redo.
    if (static_cast<int>(before) < cleanDepth_) cleanDepth_ = -1;
    modified = true;
    undo_->Checkpoint();
    // The memory limit dropped old steps: depths no longer name the same states.
    if (undo_->UndoCount() != before + 1 && cleanDepth_ > 0) cleanDepth_ = -1;
}

// Keeps the caret's line as the one to lay out once the caret leaves it; CaretMoved picks it up.
// Undo and Redo end here too, without a BeginEdit, because they must not add a step of their own.
void Editor::EndEdit() {
    lastEditedLine = tape_->caretLine;
    Changed();
}

// Takes the checkpoint first and decides afterwards whether it was needed. The mark, the clean
// depth and the caret are saved up front because BeginEdit overwrites the first two and the change
// may move the caret.
bool Editor::Edit(const std::function<void(Tape&)>& change) {
    const bool wasModified = modified;
    const int cleanBefore = cleanDepth_;
    const Cursor caretBefore = tape_->Caret();
    BeginEdit();
    modified = false;  // tells whether the engine marked it (hotkeys) during the change
    change(*tape_);
    const bool marked = modified;
    // The text is as it was: the step is dropped and the clean depth restored, since BeginEdit may
    // have set it to -1. The mark stays only if it was set before or the engine set it during the
    // change. The caret may still have moved, so the line it left gets its layout.
    if (undo_->enabled && undo_->UnchangedSinceCheckpoint()) {
        undo_->DropCheckpoint();
        cleanDepth_ = cleanBefore;
        modified = wasModified || marked;
        if (!(tape_->Caret() == caretBefore)) CaretMoved();
        if (marked) Changed();
        return false;
    }
    undo_->KeepCheckpoint();
    modified = true;
    EndEdit();
    return true;
}

// Escape is turned away silently, a refused place with a beep. The test comes before Edit, so a
// refusal never opens an undo step.
bool Editor::TypeText(std::u16string_view text) {
    Tape& t = *tape_;
    if (text.empty() || (text.size() == 1 && text[0] == 27)) return false;
    if (!CanInsert(t, text)) {
        if (onBeep) onBeep();
        return false;
    }
    Edit([&](Tape& tape) { InsertText(tape, text); });
    return true;
}

// Each key is tested against the tape as the keys before it left it, so the test has to sit inside
// the change. A refused key doesn't stop the ones after it.
bool Editor::TypeKeys(std::u16string_view keys) {
    bool refused = false;
    bool typed = false;
    Edit([&](Tape& tape) {
        for (char16_t key : keys) {
            const std::u16string_view one(&key, 1);
            if (!CanInsert(tape, one)) {
                refused = true;
                continue;
            }
            InsertText(tape, one);
            typed = true;
        }
    });
    if (refused && onBeep) onBeep();
    return typed;
}

bool Editor::Paste(std::u16string_view text) {
    if (text.empty()) return false;
    Tape& t = *tape_;
    // Only a paste without a selection is tested here; with one, the selection is deleted first
    // and the caret's present place no longer decides.
    if (!t.HasSelection() &&
        (InProtectedHead(t, t.caretLine, t.caretColumn) || OnVariableName(t, t.caretLine, t.caretColumn))) {
        if (onBeep) onBeep();
        return false;
    }
    Edit([&](Tape& tape) {
        // The sv:: is needed: inside a member function the plain name finds
        // Editor::DeleteSelection, which takes no arguments.
        sv::DeleteSelection(tape, false);
        InsertText(tape, text);
    });
    return true;
}

// The caret must already stand at the drop point. Where the text came from, and whether that was a
// closed block, is read before the deletion, which may change both the lines and the block.
bool Editor::Drop(std::u16string_view text, bool moveFromHere) {
    if (text.empty()) return false;
    Edit([&](Tape& t) {
        const bool move = moveFromHere && t.HasSelection();
        const int source = move ? t.GetSelection().startLine : -1;
        const bool sourceClosed = move && t.calculatorMode && InClosedBlock(t, source);
        const int countBefore = t.LineCount();
        if (move)
            sv::DeleteSelection(t, true);
        else
            t.ClearSelection();
        // Compared before the insertion, whose new lines would hide the loss.
        const bool removed = t.LineCount() < countBefore;
        const Cursor anchor = t.Caret();
        InsertText(t, text);
        // The insertion computed the blocks where the text went; the block it
        // was taken from is computed as the Delete key would have.
        if (move && t.calculatorMode) {
            const int at = anchor.line < source ? source + (t.caretLine - anchor.line) : source;
            RecomputeEditedBlock(t, at, sourceClosed, removed, {false, true});
        }
        t.SetSelection(anchor.line, anchor.column, t.caretLine, t.caretColumn);
    });
    return true;
}

bool Editor::DeleteSelection() {
    // The Delete key's road, so that the blocks it cut into are computed.
    return Edit([](Tape& t) {
        // Without a selection the key would delete the character at the caret; here nothing
        // changes, Edit drops the step and the method returns false.
        if (t.HasSelection()) InsertText(t, u"\x18");
    });
}

bool Editor::ClearLine() {
    if (!tape_->CurrentLine()) return false;
    return Edit([](Tape& t) { sv::ClearLine(t); });
}

bool Editor::ClearAll() {
    return Edit([](Tape& t) { sv::ClearAll(t); });
}

// Returns the engine's answer rather than Edit's, and sends the message only after the step is
// closed or dropped.
bool Editor::InsertVariable(std::u16string_view name) {
    bool ok = false;
    Edit([&](Tape& t) { ok = sv::InsertVariable(t, name); });
    if (!ok && onMessage) onMessage(kVariableInsertRefusedText);
    return ok;
}

bool Editor::RenameVariable(std::u16string_view newName, std::u16string_view oldName) {
    bool ok = false;
    Edit([&](Tape& t) { ok = t.RenameVariable(newName, oldName); });
    return ok;
}

bool Editor::RemoveVariable(std::u16string_view name) {
    return Edit([&](Tape& t) { t.RemoveVariable(name, true); });
}

bool Editor::SetVariableHotkey(std::u16string_view name, int n) {
    tape_->SetVariableHotkey(name, n);
    modified = true;
    Changed();
    return true;
}

// The mode and the number format are settings of the view on the tape rather
// than edits: no undo step and no modified mark, as they always were.
bool Editor::SetCalculatorMode(bool on) {
    if (tape_->calculatorMode == on) return false;
    tape_->SetCalculatorMode(on);
    undo_->Unsettle();
    Changed();
    return true;
}

// On success the tape stays in the new mode. If it is already in that mode, the write runs
// directly and no snapshot is taken.
bool Editor::WriteInMode(bool on, const std::function<bool()>& write) {
    if (tape_->calculatorMode == on) return write();
    // The switch lays lines out; a failed write must not leave them so.
    const UndoSnapshot before = undo_->Capture();
    SetCalculatorMode(on);
    if (write()) return true;
    // The mode goes back first because switching lays lines out again; the snapshot put back after
    // it then has the last word on the text.
    SetCalculatorMode(!on);
    undo_->PutBack(before);
    Changed();
    return false;
}

bool Editor::ApplyFormat(int decimals, int indentation, bool roundLines, bool roundResults) {
    tape_->ApplySettings(decimals, indentation, roundLines, roundResults);
    undo_->Unsettle();
    // The lines were laid out anew: a selection's columns no longer mark its text.
    tape_->ClearSelection();
    Changed();
    return true;
}

// Ctrl+digit is taken before any typing; with Shift held as well, the character goes on as
// ordinary text.
bool Editor::Char(char16_t c, KeyModifiers mods) {
    if (mods.ctrl && !mods.shift && c >= u'0' && c <= u'9') return VariableShortcut(c - u'0');
    if (IsDroppedControl(c)) return false;
    return TypeText(std::u16string_view(&c, 1));
}

// The editing keys return true even when TypeText refused them, so the view drops their character
// in either case. The remaining keys move the caret and then adjust the selection.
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

    // Reported as handled before the selection code below, so neither caret nor selection changes.
    if (mods.ctrl && mods.shift && (key == Key::Up || key == Key::Down)) return true;
    const Cursor before = t.Caret();
    // Shift opens an empty selection at the caret before the move, which fixes the anchor. A move
    // without Shift gives up the selection.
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
    // Only the end follows the caret, so repeated Shift moves grow or shrink the selection around
    // the same anchor.
    if (mods.shift && t.selectionAnchor.line >= 0) t.selectionEnd = t.Caret();
    if (!(t.Caret() == before)) CaretMoved();
    return true;
}

// The plan is asked first, so a refused or empty shortcut opens no undo step. Digit 0 stands for
// hotkey 10, the others for themselves.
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
    bool done = false;
    Edit([&](Tape& t) { done = sv::VariableShortcut(t, hotkey); });
    return done;
}

void Editor::Undo() {
    if (!undo_->CanUndo()) return;
    undo_->Undo();
    modified = static_cast<int>(undo_->UndoCount()) != cleanDepth_;
    EndEdit();
}

void Editor::Redo() {
    if (!undo_->CanRedo()) return;
    undo_->Redo();
    modified = static_cast<int>(undo_->UndoCount()) != cleanDepth_;
    EndEdit();
}

void Editor::SelectAll() { tape_->SelectAll(); }

void Editor::SelectWordAtCaret() { tape_->SelectWordAtCaret(); }

// The anchor is read before the caret moves, as without a selection it is the caret's old place.
void Editor::MoveCaretTo(int line, int column, bool extendSelection) {
    Tape& t = *tape_;
    if (extendSelection) {
        const Cursor anchor = t.HasSelection() ? t.selectionAnchor : t.Caret();
        t.SetSelection(anchor.line, anchor.column, line, column);
    }
    t.SetCaret(line, column);
    CaretMoved();
}

void Editor::SetSelection(Cursor anchor, Cursor end) {
    tape_->SetSelection(anchor.line, anchor.column, end.line, end.column);
}

void Editor::ClearSelection() { tape_->ClearSelection(); }

void Editor::SnapCaretToOperatorGap() { tape_->SnapToOperatorGap(); }

// Does nothing while the caret is still on the edited line or when no edit is waiting. Otherwise
// it returns true once LeaveLine has run.
bool Editor::CaretMoved() {
    if (lastEditedLine < 0 || lastEditedLine == tape_->caretLine) return false;
    const Cursor caret = tape_->Caret();
    const int line = lastEditedLine;
    // Cleared before the layout and the change hook, so a further caret move doesn't lay out the
    // same line twice.
    lastEditedLine = -1;
    // A reference into the tape, so the column assigned after the layout goes straight into the
    // selection.
    Cursor& anchor = tape_->selectionAnchor;
    const bool anchored = tape_->HasSelection() && anchor.line == line && tape_->Line(line);
    const TokenPlace place = anchored ? PlaceOf(*tape_->Line(line), anchor.column) : TokenPlace();
    LeaveLine(*tape_, line);
    if (anchored && tape_->Line(line)) anchor.column = ColumnOf(*tape_->Line(line), place, anchor.column);
    // The caret is put back where it was before LeaveLine ran.
    tape_->SetCaret(caret.line, caret.column);
    Changed();
    return true;
}

// Works on the tape directly instead of through Edit, then empties the history. The mark is
// cleared last because the insertion can set it through the tape's hook.
void Editor::LoadText(std::u16string_view text) {
    if (!text.empty()) InsertText(*tape_, text);
    if (tape_->calculatorMode) tape_->RecomputeAll();
    tape_->ClearSelection();
    tape_->SetCaret(0, 0);
    lastEditedLine = -1;
    ResetHistory();
    modified = false;
    Changed();
}

// On a Separator the line right below must be a block's result, or the answer is empty. Elsewhere
// the search goes up from the caret to the nearest block result or Calculation line, and is empty
// when it passes the top.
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
    // A block result already holds its value. Any other line starts from its own, so a line of 5
    // with a minus operator starts at -5, and ComputeBlock gets the value by pointer to work on.
    if (!isBlockResult(index)) {
        // A line outside any block counts with its own signed value.
        if (LineOperator(*line) == u'-') value = value.Negate();
        undo_->NoteQueried(index);
        t.ComputeBlock(index, true, &value);
    }
    // 0 stands for no thousands separator.
    const char16_t thousands = withThousands ? t.ThousandsForDisplay() : 0;
    return FormatNumber(value, t.roundResults, t.decimals, t.decimalSeparator, thousands, false);
}

// A failed load leaves the history and the mark alone. The remembered line is dropped either way,
// since its number may not fit the tape's lines now.
bool Editor::Load(const std::string& path, LoadControl* control) {
    const bool ok = LoadTape(*tape_, *file_, undo_.get(), path, control);
    if (ok) {
        ResetHistory();
        modified = false;
    }
    lastEditedLine = -1;
    Changed();
    return ok;
}

}  // namespace sv
