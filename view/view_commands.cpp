// Edit commands with their enable rules, Find Next / Find Previous and the
// hand-over to the variable rename box.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

#include "document/qt/sumvelle_doc.h"
#include "engine/line_rules.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "view/rename_box.h"
#include "view/sumvelle_view.h"

namespace {

// Only A-Z and the Latin-1 capitals are folded, so searching stays predictable.
char16_t FoldCase(char16_t c) {
    // In both ranges the small letter lies 32 places higher, so 0xC9 becomes 0xE9. The gap at 0xD7
    // leaves out the multiplication sign, which is no letter.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 32;
    return c;
}

// Maps each UTF-16 unit to exactly one unit, so a position found in the folded text is also the
// column in the original line. Both searches depend on that.
std::u16string Folded(std::u16string_view s) {
    std::u16string out(s);
    std::transform(out.begin(), out.end(), out.begin(), FoldCase);
    return out;
}

}  // namespace

// Runs a command without asking IsCommandEnabled; keyPressEvent and the context menu consult that
// beforehand. Undo and redo return true whatever they did, while copy, cut and paste pass on the
// document's answer.
bool CSumvelleView::OnCommand(int id, bool ctrlDown) {
    if (!doc_) return false;
    switch (id) {
    case ID_EDIT_COPY: return doc_->Copy(ctrlDown);
    case ID_EDIT_CUT: return doc_->Cut();
    case ID_EDIT_PASTE: return doc_->Paste();
    case ID_EDIT_SELECT_ALL:
        doc_->SelectAll();
        RepaintAll();
        return true;
    case ID_EDIT_UNDO: doc_->Undo(); return true;
    case ID_EDIT_REDO: doc_->Redo(); return true;
    case ID_CALCULATOR_MODE:
    case ID_TEXT_EDITOR_MODE: {
        doc_->SetCalculatorMode(id == ID_CALCULATOR_MODE);
        return true;
    }
    case ID_COPY_CURRENT_RESULT: {
        const QString text = doc_->CurrentResultText(!ctrlDown);
        if (text.isEmpty()) return false;
        QClipboard* cb = QGuiApplication::clipboard();
        if (cb) cb->setText(text);
        // setText reports no failure, so the text is read back, and a difference is treated as a
        // failed copy.
        if (!cb || cb->text() != text) {
            sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), 101);
            return false;
        }
        return true;
    }
    default: return false;
    }
}

// *checked is cleared before anything else, so it is also defined without a document and for
// commands that have no check mark.
bool CSumvelleView::IsCommandEnabled(int id, bool* checked) const {
    if (checked) *checked = false;
    if (!doc_) return false;
    const sv::Tape& t = doc_->tape();
    switch (id) {
    case ID_EDIT_COPY: return t.HasSelection() || !doc_->CurrentResultText(true).isEmpty();
    case ID_EDIT_CUT: return t.HasSelection();
    case ID_EDIT_PASTE: {
        const QClipboard* cb = QGuiApplication::clipboard();
        const QMimeData* data = cb ? cb->mimeData() : nullptr;
        return data && data->hasText();
    }
    case ID_EDIT_SELECT_ALL: return t.LineCount() > 1 || (t.Line(0) && !t.Line(0)->text.empty());
    case ID_EDIT_UNDO: return doc_->CanUndo();
    case ID_EDIT_REDO: return doc_->CanRedo();
    case ID_CALCULATOR_MODE:
        if (checked) *checked = t.calculatorMode;
        return true;
    case ID_TEXT_EDITOR_MODE:
        if (checked) *checked = !t.calculatorMode;
        return true;
    case ID_COPY_CURRENT_RESULT: return !doc_->CurrentResultText(true).isEmpty();
    default: return false;
    }
}

bool CSumvelleView::FindAt(int j, int c, int length) {
    const sv::Tape& t = doc_->tape();
    const int lh = std::max(1, fonts_.lineHeight);
    const int sy = verticalScrollBar()->value();
    const int clientHeight = viewport()->height();
    const bool visible = std::max(0, (sy - margins_->top) / lh) <= j &&
                         j <= std::min(t.LineCount() - 1, (sy + clientHeight) / lh);
    RequestEnsureCaretVisible();
    doc_->MoveCaretTo(j, c);
    UpdateCaret();
    if (!visible) {
        const int row = std::max(0, std::min(t.LineCount() - 1, j - (clientHeight / lh) / 2));
        verticalScrollBar()->setValue(row * lh);
        UpdateCaret();
        RepaintAll();
    }
    doc_->SelectRange({j, c + length}, {j, c});
    RepaintAll();
    return true;
}

// Searches behind the caret on its own line, then the lines below, then from the top down to and
// including the caret line. Starting at caretColumn + 1 keeps a repeated call from finding the
// match at the caret again before the search has wrapped.
bool CSumvelleView::FindNext(const QString& text) {
    if (!doc_ || text.isEmpty()) return false;
    const sv::Tape& t = doc_->tape();
    const std::u16string needle = Folded(text.toStdU16String());
    auto search = [&](int line, size_t from) -> int {
        const sv::TapeLine* l = t.Line(line);
        if (!l || from > l->text.size()) return -1;
        const size_t pos = Folded(l->text).find(needle, from);
        return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
    };
    const int len = static_cast<int>(needle.size());
    int c = search(t.caretLine, static_cast<size_t>(t.caretColumn) + 1);
    if (c >= 0) return FindAt(t.caretLine, c, len);
    for (int j = t.caretLine + 1; j < t.LineCount(); ++j)
        if ((c = search(j, 0)) >= 0) return FindAt(j, c, len);
    for (int j = 0; j <= t.caretLine; ++j)
        if ((c = search(j, 0)) >= 0) return FindAt(j, c, len);
    return false;
}

bool CSumvelleView::FindPrevious(const QString& text) {
    if (!doc_ || text.isEmpty()) return false;
    const sv::Tape& t = doc_->tape();
    const std::u16string needle = Folded(text.toStdU16String());
    const int len = static_cast<int>(needle.size());
    // Last match within the first `limit` characters of a line (-1: the whole line).
    auto searchBack = [&](int line, int limit) -> int {
        const sv::TapeLine* l = t.Line(line);
        if (!l) return -1;
        std::u16string hay = Folded(l->text);
        // Cutting the line makes rfind return the last match that starts before the caret. With
        // the caret at column 5 and a needle of 3 the limit is 7, so a match may cover columns 4
        // to 6 but not 5 to 7.
        if (limit >= 0) hay.resize(std::min(hay.size(), static_cast<size_t>(std::max(0, limit))));
        const size_t pos = hay.rfind(needle);
        return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
    };
    int c = searchBack(t.caretLine, t.caretColumn - 1 + len);
    if (c >= 0) return FindAt(t.caretLine, c, len);
    for (int j = t.caretLine - 1; j >= 0; --j)
        if ((c = searchBack(j, -1)) >= 0) return FindAt(j, c, len);
    for (int j = t.LineCount() - 1; j >= t.caretLine; --j)
        if ((c = searchBack(j, -1)) >= 0) return FindAt(j, c, len);
    return false;
}

bool CSumvelleView::TypeOnVariableName(const QString& typed) {
    if (!doc_ || !renameBox_) return false;
    const char16_t k = typed.size() == 1 ? typed[0].unicode() : 0;
    if (typed.size() == 1 && k == 27) return false;
    if (!CaretOnVariableName()) return false;
    const sv::Tape& t = doc_->tape();
    const sv::TapeLine* line = t.CurrentLine();
    int f = 0;
    int ti = sv::TokenAt(*line, t.caretColumn, &f);
    // With the caret right behind the name, the token at the caret is the next one or none, so the
    // column to its left is tried as well.
    if (ti < 0 || line->tokens[static_cast<size_t>(ti)].Type() != sv::TokenType::VariableName)
        ti = sv::TokenAt(*line, t.caretColumn - 1, &f);
    if (ti < 0) return false;
    const sv::Token& token = line->tokens[static_cast<size_t>(ti)];
    const int n = static_cast<int>(token.Length());
    const bool blank = typed.trimmed().isEmpty();
    const bool control = typed.size() == 1 && k < 32;
    // Blanks and control keys are refused at both edges of the name, except Backspace (8) at the
    // back edge, where it concerns the name's last letter. For a name in columns 0 to 3, Backspace
    // passes at caret 4 but not at 0.
    if (t.caretColumn == f && (blank || control)) return false;
    if (t.caretColumn == f + n && (blank || (control && k != 8))) return false;
    if (typed.size() == 1 && QStringLiteral("*+-/^").contains(QChar(k)) && sv::IsResultVariableLine(*line))
        return false;
    if (!t.FindVariable(line->TextOf(token))) return false;

    int selStart = -1, selEnd = -1;
    if (t.HasSelection()) {
        const sv::Selection s = t.GetSelection();
        // Only a selection wholly inside the name is handed over, counted from the name's start:
        // with the name at column 4, a selection from 5 to 7 becomes 1 to 3. Otherwise both values
        // stay -1.
        if (s.startLine == t.caretLine && s.endLine == t.caretLine && s.startColumn >= f && s.endColumn <= f + n) {
            selStart = s.startColumn - f;
            selEnd = s.endColumn - f;
        }
    }
    const QPoint at(f * fonts_.charWidth + margins_->left - horizontalScrollBar()->value(),
                    t.caretLine * fonts_.lineHeight + margins_->top - verticalScrollBar()->value());
    HideTooltip();
    renameBox_->Open(at, QString::fromStdU16String(std::u16string(line->TextOf(token))), typed, t.caretColumn - f, selStart, selEnd);
    return true;
}

void CSumvelleView::GoToVariable(const sv::Variable* variable, int column) {
    if (!doc_ || !variable || !variable->line) return;
    const int index = doc_->tape().IndexOf(variable->line);
    if (index < 0) return;
    RequestEnsureCaretVisible();
    doc_->MoveCaretTo(index, column);
    UpdateCaret();
}

void CSumvelleView::OnRenameClosed() {
    if (!doc_) return;
    const sv::Tape& t = doc_->tape();
    doc_->ClearSelection();
    RepaintAll();
    const CVariableRenameEdit::Result& r = renameBox_->result();
    if (r.keepCaret) {
        doc_->MoveCaretTo(t.caretLine, t.caretColumn);
    } else {
        const sv::Variable* v = t.FindVariable(r.name.toStdU16String());
        int nameColumn = 0;
        if (v && v->line) {
            int c = 0;
            // Token lengths add up to the name's column: 3 characters before the name and a
            // caretOffset of 2 put the caret in column 5.
            for (const sv::Token& tok : v->line->tokens) {
                if (tok.Type() == sv::TokenType::VariableName) {
                    nameColumn = c;
                    break;
                }
                c += static_cast<int>(tok.Length());
            }
        }
        GoToVariable(v, nameColumn + r.caretOffset);
        // An arrow key that closed the box is replayed here, after the caret has been put on the
        // variable's line, so it moves on from there.
        if (r.closingKey == Qt::Key_Up) doc_->KeyDown(sv::Key::Up);
        if (r.closingKey == Qt::Key_Down) doc_->KeyDown(sv::Key::Down);
    }
    RequestEnsureCaretVisible();
    UpdateCaret();
}
