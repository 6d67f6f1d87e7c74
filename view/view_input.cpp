// Keys, mouse, hover tooltips, the context menu and drag and drop of the view.
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "document/editing.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "view/sumvelle_view.h"

namespace {

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

bool CellLess(int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

}  // namespace

int CSumvelleView::LineFromY(int y) const {
    if (!doc_ || fonts_.lineHeight <= 0) return 0;
    const int v = verticalScrollBar()->value() + y - margins_->top;
    const int line = v >= 0 ? v / fonts_.lineHeight : -((-v + fonts_.lineHeight - 1) / fonts_.lineHeight);
    return std::clamp(line, 0, std::max(0, doc_->tape().LineCount() - 1));
}

// Rounds up to the next character boundary after taking off 2 pixels. With cells 10 wide and no
// margin or scrolling, x = 12 gives column 1 and x = 13 gives column 2. Clamping happens while the
// value is still a double, so the cast to int cannot go out of range.
int CSumvelleView::ColumnFromX(int x, int line) const {
    if (!doc_ || fonts_.charWidth <= 0) return 0;
    const sv::TapeLine* l = doc_->tape().Line(line);
    if (!l) return 0;
    const double cells =
        static_cast<double>(horizontalScrollBar()->value() + x - margins_->left - 2) / fonts_.charWidth;
    const double column = std::ceil(cells);
    return static_cast<int>(std::clamp(column, 0.0, static_cast<double>(l->text.size())));
}

// The stored rectangle supplies the icon's horizontal span and height; only its top is moved to
// the row of the line asked about. An empty rectangle means there is no icon to hit.
bool CSumvelleView::IsOverCopyIcon(int line, QPoint point) const {
    if (copyIconRect_.isEmpty()) return false;
    QRect r = copyIconRect_;
    r.moveTop(line * fonts_.lineHeight + margins_->top - verticalScrollBar()->value());
    return r.contains(point);
}

QRect CSumvelleView::CharacterRect(int line, int column) const {
    return QRect(column * fonts_.charWidth + margins_->left - horizontalScrollBar()->value(),
                 line * fonts_.lineHeight + margins_->top - verticalScrollBar()->value(),
                 std::max(1, fonts_.charWidth), std::max(1, fonts_.lineHeight));
}

void CSumvelleView::CaretMoved() {
    RequestEnsureCaretVisible();
    UpdateCaret();
}

void CSumvelleView::ScrollRows(int rows) {
    QScrollBar* v = verticalScrollBar();
    v->setValue(std::clamp(v->value() + rows * fonts_.lineHeight, 0, v->maximum()));
}

// Tests a point against the selection with both ends included. For a selection of columns 3 to 7
// on one line, column 7 is inside, but with forDrop it is not, so text can be dropped right at
// either edge. The caller must have checked doc_.
bool CSumvelleView::InsideSelection(QPoint point, bool forDrop) const {
    const sv::Tape& t = doc_->tape();
    if (!t.HasSelection()) return false;
    const sv::Selection s = t.GetSelection();
    if (s.IsEmpty()) return false;
    const int line = LineFromY(point.y());
    const int column = ColumnFromX(point.x(), line);
    const bool afterStart = !CellLess(line, column, s.startLine, s.startColumn);
    const bool beforeEnd = !CellLess(s.endLine, s.endColumn, line, column);
    if (!afterStart || !beforeEnd) return false;
    if (forDrop && ((line == s.startLine && column == s.startColumn) ||
                    (line == s.endLine && column == s.endColumn)))
        return false;
    return true;
}

void CSumvelleView::keyPressEvent(QKeyEvent* e) {
    // Keys handled below set this flag, and OnChar ignores characters while it is set. Clearing it
    // at each key press keeps one handled key from silencing the next.
    suppressChar_ = false;
    // A hover tip describes the text before the key: it would go stale.
    HideTooltip();
    if (!doc_) return;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool keypad = mods & Qt::KeypadModifier;

    // Without a main frame (or when its actions did not take them) the standard
    // edit keys still work.
    static const std::pair<QKeySequence::StandardKey, int> kEditKeys[] = {
        {QKeySequence::Copy, ID_EDIT_COPY},         {QKeySequence::Cut, ID_EDIT_CUT},
        {QKeySequence::Paste, ID_EDIT_PASTE},       {QKeySequence::SelectAll, ID_EDIT_SELECT_ALL},
        {QKeySequence::Undo, ID_EDIT_UNDO},         {QKeySequence::Redo, ID_EDIT_REDO},
    };
    // A matching shortcut is consumed even when its command is disabled, so it never falls through
    // to the text handling further down.
    for (const auto& [seq, id] : kEditKeys) {
        if (e->matches(seq)) {
            suppressChar_ = true;
            if (IsCommandEnabled(id)) OnCommand(id, ctrl);
            return;
        }
    }

    sv::Key key{};
    bool navigation = true;
    switch (e->key()) {
    case Qt::Key_PageUp: key = sv::Key::PageUp; break;
    case Qt::Key_PageDown: key = sv::Key::PageDown; break;
    case Qt::Key_End: key = sv::Key::End; break;
    case Qt::Key_Home: key = sv::Key::Home; break;
    case Qt::Key_Left: key = sv::Key::Left; break;
    case Qt::Key_Up: key = sv::Key::Up; break;
    case Qt::Key_Right: key = sv::Key::Right; break;
    case Qt::Key_Down: key = sv::Key::Down; break;
    default: navigation = false; break;
    }
    if (navigation) {
        suppressChar_ = true;
        const bool vertical = key == sv::Key::Up || key == sv::Key::Down;
        if (ctrl && shift && vertical) return;
        const int rows = VisibleRows();
        // Ctrl+Up/Down scroll; the document only drops the selection.
        doc_->KeyDown(key, sv::KeyModifiers{ctrl, shift}, rows);
        // The member is tested again because the call above runs document code, after which the
        // view may no longer have a document.
        if (!doc_) return;
        if (ctrl && vertical) {
            ScrollRows(key == sv::Key::Up ? -1 : 1);
            UpdateCaret();
            RepaintAll();
        } else if (key == sv::Key::PageUp || key == sv::Key::PageDown) {
            // The view scrolls by the same number of rows that was passed to the document, which
            // keeps the page step of caret and view in line.
            ScrollRows(key == sv::Key::PageUp ? -rows : rows);
            UpdateCaret();
            RepaintAll();
        }
        return;
    }

    const int k = e->key();
    if (k == Qt::Key_Delete) {
        suppressChar_ = true;
        doc_->KeyDown(sv::Key::Delete);
        return;
    }
    if (ctrl && !alt && !shift && k >= Qt::Key_0 && k <= Qt::Key_9) {
        suppressChar_ = true;
        doc_->VariableShortcut(k - Qt::Key_0);
        return;
    }
    // Depending on the keyboard layout, the decimal key of the keypad arrives as a period or a
    // comma. Both become one key, so the character is not inserted as it came.
    if (keypad && !ctrl && !shift && !alt && (k == Qt::Key_Period || k == Qt::Key_Comma)) {
        suppressChar_ = true;
        doc_->KeyDown(sv::Key::KeypadDecimal);
        return;
    }
    sv::Key typing{};
    bool typed = true;
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: typing = sv::Key::Enter; break;
    case Qt::Key_Backspace: typing = sv::Key::Backspace; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: typing = sv::Key::Tab; break;
    case Qt::Key_Escape: typing = sv::Key::Escape; break;
    default: typed = false; break;
    }
    if (typed) {
        doc_->KeyDown(typing);
        return;
    }
    const QString text = e->text();
    // Ctrl combinations left over here go to the base class, but Ctrl together with Alt is let
    // through when it produces text.
    if (text.isEmpty() || (ctrl && !alt)) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // A single UTF-16 unit goes through OnChar and its control character filter. Longer text, such
    // as an emoji made of two units, must stay together and is passed on whole.
    if (text.size() == 1) {
        OnChar(text[0].unicode());
    } else if (!suppressChar_) {
        doc_->TypeText(text);  // a surrogate pair or a composed sequence
    }
}

void CSumvelleView::OnChar(char16_t code) {
    if (sv::IsDroppedControl(code)) {
        suppressChar_ = true;
        return;
    }
    if (suppressChar_ || !doc_) return;
    doc_->Char(code);
}

// Records where and how the press began; mouseMoveEvent and mouseReleaseEvent decide from these
// fields whether it becomes a click, a text drag, a new selection or a copy from the icon.
void CSumvelleView::mousePressEvent(QMouseEvent* e) {
    if (!doc_ || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) return;
    const sv::Tape& t = doc_->tape();
    const QPoint pt = e->position().toPoint();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    pressPoint_ = pt;
    pressButton_ = e->button();
    leftButtonDown_ = e->button() == Qt::LeftButton;
    pressedInSelection_ = false;
    dragPending_ = false;
    if (leftButtonDown_) doubleClicked_ = false;
    HideTooltip();
    setFocus(Qt::MouseFocusReason);

    const int line = LineFromY(pt.y());
    const int column = ColumnFromX(pt.x(), line);
    pressLine_ = line;
    pressColumn_ = column;
    bool moveCaret = true;
    hadSelection_ = t.HasSelection();
    bool skipShift = false;
    if (hadSelection_) {
        // A left press inside the selection may start a drag, so the selection is not cleared yet.
        // A right press there also leaves the caret alone, so the context menu acts on the
        // selection as it stands.
        if (InsideSelection(pt, false)) {
            if (leftButtonDown_)
                pressedInSelection_ = true;
            else
                moveCaret = false;
        } else if (!shift) {
            doc_->ClearSelection();
            skipShift = true;
        }
    }
    pressOnIcon_ = IsOverCopyIcon(LineFromY(pt.y()), pt);
    const bool extend = !skipShift && shift;
    if (!pressOnIcon_ && moveCaret) {
        doc_->MoveCaretTo(line, column, extend);
    } else {
        if (extend) doc_->SetSelection(hadSelection_ ? t.selectionAnchor : t.Caret(), {line, column});
        if (pressOnIcon_) RepaintAll();
        // LineFromY never returns a negative line, so -1 keeps the release from counting as a
        // click in the pressed cell.
        pressLine_ = pressColumn_ = -1;
    }
}

void CSumvelleView::mouseReleaseEvent(QMouseEvent* e) {
    if (!doc_ || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) return;
    const QPoint pt = e->position().toPoint();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // A plain left click drops the selection that existed at the press. If the user has dragged
    // out a new one instead, mouseMoveEvent has already reset hadSelection_, so the new selection
    // survives. Shift and double clicks keep theirs as well.
    if (hadSelection_ && pressButton_ == Qt::LeftButton && !doubleClicked_ && !shift) doc_->ClearSelection();
    const int line = LineFromY(pt.y());
    // Only a press that began on an icon copies: a selection dragged over the margin
    // must not overwrite the clipboard.
    if (pressOnIcon_ && IsOverCopyIcon(line, pt)) {
        doc_->CopyLineValue(line, ctrl);
        RepaintAll();
    } else if (!dragPending_ && line == pressLine_ && ColumnFromX(pt.x(), pressLine_) == pressColumn_) {
        doc_->SnapCaretToOperatorGap();
    }
    dragPending_ = leftButtonDown_ = pressedInSelection_ = pressOnIcon_ = false;
    hadSelection_ = false;
}

// Qt sends this event in place of the second press, so the button state that mousePressEvent would
// have recorded is set here. doubleClicked_ then keeps the following release from clearing the
// selected word.
void CSumvelleView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!doc_ || e->button() != Qt::LeftButton) return;
    doubleClicked_ = true;
    leftButtonDown_ = true;
    pressButton_ = Qt::LeftButton;
    doc_->SelectWordAtCaret();
    if (doc_->tape().HasSelection()) {
        RequestEnsureCaretVisible();
        UpdateCaret();
    }
}

QString CSumvelleView::LineValueText(int index) const {
    const sv::Tape& t = doc_->tape();
    const sv::TapeLine* line = t.Line(index);
    if (!line) return {};
    return QString::fromStdU16String(sv::FormatNumber(line->value, t.roundResults, t.decimals,
                                                      t.decimalSeparator, t.ThousandsForDisplay(), false));
}

// Takes one of three ways: drag the selected text, show the hover tip and cursor, or extend the
// selection with the left button held. Among the tips, a line's error comes first, then the
// selection total, the copy icon and last the variable under the pointer.
void CSumvelleView::mouseMoveEvent(QMouseEvent* e) {
    if (!doc_) return;
    const sv::Tape& t = doc_->tape();
    const QPoint pt = e->position().toPoint();
    mouseInside_ = true;
    mousePos_ = pt;
    const int line = LineFromY(pt.y());
    const int column = ColumnFromX(pt.x(), line);
    const bool over = IsOverCopyIcon(line, pt);
    bool arrow = false;
    bool copyTip = false;
    const bool leftHeld = e->buttons() & Qt::LeftButton;

    if (leftHeld && leftButtonDown_ && (dragPending_ || pressedInSelection_)) {
        if (dragPending_) {
            StartDrag();
        } else if (!QRect(pressPoint_ - QPoint(4, 4), QSize(8, 8)).contains(pt)) {
            dragPending_ = true;
            StartDrag();
        }
    } else if (!leftButtonDown_ || over) {
        const sv::TapeLine* l = t.Line(line);
        const bool afterSeparator = line > 0 && t.Line(line - 1)->kind == sv::LineKind::Separator;
        const bool iconLine = l && (l->kind == sv::LineKind::VariableDefinition || afterSeparator);
        if (l && (l->kind == sv::LineKind::Separator || iconLine) && sv::InProtectedHead(t, line, column))
            arrow = true;
        // LineFromY clamps, so a point below the text would show the last line's tip. With three
        // lines of 20 pixels, docY 60 is already outside although the line index is 2.
        const int docY = verticalScrollBar()->value() + pt.y() - margins_->top;
        if (docY < 0 || docY >= t.LineCount() * fonts_.lineHeight) {
            HideTooltip();
        } else if (l && l->error != sv::ErrNone) {
            ShowTooltip(QString::fromStdU16String(sv::ErrorText(l->error)), pt);
        } else if (InsideSelection(pt, false)) {
            const QString total = QString::fromStdU16String(t.ComputeSelectionTotal(t.GetSelection()));
            if (total.isEmpty()) HideTooltip(); else ShowTooltip(total, pt);
        } else if (iconLine && over) {
            const QString ctrlName = QKeySequence(Qt::Key_Control).toString(QKeySequence::NativeText);
            ShowTooltip(sv::FormatMessageText(Text(1053), {LineValueText(line), ctrlName}), pt);
            copyTip = true;
        } else {
            QString tip;
            const int at = l ? sv::TokenAt(*l, column) : -1;
            if (at >= 0) {
                const sv::Token& tok = l->tokens[static_cast<size_t>(at)];
                if (tok.Type() == sv::TokenType::VariableReference || tok.Type() == sv::TokenType::VariableName) {
                    // The token text can carry a leading minus or blanks, which are not part of
                    // the name: "-rate" is looked up as "rate".
                    std::u16string_view name = l->TextOf(tok);
                    while (!name.empty() && (name.front() == u'-' || name.front() == u' ')) name.remove_prefix(1);
                    if (sv::Variable* var = t.FindVariable(name))
                        tip = QString::fromStdU16String(var->name) + QStringLiteral(" = ") +
                              QString::fromStdU16String(var->FormattedValue());
                }
            }
            if (tip.isEmpty()) HideTooltip(); else ShowTooltip(tip, pt);
        }
    } else if (leftHeld) {
        HideTooltip();
        // The old selection was cleared at the press, so the one that starts here is new and the
        // release must not drop it.
        if (!t.HasSelection()) hadSelection_ = false;
        else if (pressedInSelection_) return;
        doc_->MoveCaretTo(line, column, true);
        RepaintAll();
    }
    cursor_ = arrow ? Qt::ArrowCursor : Qt::IBeamCursor;
    viewport()->setCursor(cursor_);
    // Only the margin column holds icons that turn hot or normal.
    if (copyTip || iconHot_ || over) viewport()->update(QRect(0, 0, std::max(0, margins_->left - horizontalScrollBar()->value()), viewport()->height()));
}

bool CSumvelleView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        mouseInside_ = false;
        if (iconHot_) RepaintAll();
        break;
    case QEvent::ToolTip: return true;  // the view shows its own
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CSumvelleView::contextMenuEvent(QContextMenuEvent* event) {
    if (!doc_) return;
    // popup returns at once, so the menu lives on the heap and deletes itself when it closes. The
    // enabled states are those of the moment it opens.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::pair<int, int> items[] = {{11901, ID_EDIT_CUT}, {11902, ID_EDIT_COPY}, {11903, ID_EDIT_PASTE}};
    for (const auto& [textId, command] : items) {
        QAction* a = menu->addAction(Text(textId));
        a->setData(command);
        a->setEnabled(IsCommandEnabled(command));
        QPointer<CSumvelleView> self(this);
        connect(a, &QAction::triggered, this, [self, command] {
            if (self) self->OnCommand(command);
        });
    }
    menu->popup(event->globalPos());
}

void CSumvelleView::StartDrag() {
    if (!doc_) return;
    const QString text = QString::fromStdU16String(doc_->tape().GetSelectedText(u"\r\n"));
    if (text.isEmpty()) {
        dragPending_ = false;
        return;
    }
    // A drag runs its own event loop, in which the view or the document can be destroyed. The
    // guarded pointers turn null in that case and are tested before any further use.
    QPointer<CSumvelleView> self(this);
    QPointer<CSumvelleDoc> doc(doc_);
    doc_->droppedHere = false;
    auto* mime = new QMimeData;
    mime->setText(text);
    Qt::DropAction action = Qt::IgnoreAction;
    // With the hook in place no QDrag takes over the data, so it is deleted here. In the other
    // branch setMimeData hands it to the QDrag.
    if (dragExec) {
        action = dragExec(mime, Qt::CopyAction | Qt::MoveAction);
        delete mime;
    } else {
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    // After a move to another target the source text still has to go. droppedHere, reset before
    // the drag, marks a drop in this same document, and then nothing is deleted here.
    if (action == Qt::MoveAction && doc && !doc->droppedHere) doc->DeleteSelectionCommand();
    if (!self) return;
    // The button is let go during the drag, so the flags are reset here without waiting for
    // mouseReleaseEvent.
    dragPending_ = leftButtonDown_ = pressedInSelection_ = false;
}

void CSumvelleView::dragEnterEvent(QDragEnterEvent* e) {
    if (!doc_ || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    emit activateRequested();
    setFocus(Qt::OtherFocusReason);
    // dragPending_ is set while the drag comes from this view. Such text is moved unless Ctrl is
    // held; text from elsewhere is copied.
    const bool copy = (e->modifiers() & Qt::ControlModifier) || !dragPending_;
    e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
    if (!caretExists_) {
        caretExists_ = true;
        caretTimer_.start();
    }
    caretOn_ = true;
    viewport()->update(CaretRect());
}

void CSumvelleView::dragMoveEvent(QDragMoveEvent* e) {
    if (!doc_ || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const QPoint pt = e->position().toPoint();
    int line = LineFromY(pt.y());
    const int column = ColumnFromX(pt.x(), line);
    const int firstVisible = std::max(0, (verticalScrollBar()->value() - margins_->top) / std::max(1, fonts_.lineHeight));
    if (line == firstVisible && line > 0) --line;
    doc_->MoveCaretTo(line, column);
    RequestEnsureCaretVisible();
    UpdateCaret();
    RepaintAll();
    // The caret was just moved to the drop position, so these tests tell whether text may go
    // there.
    if (CaretOnBlockResult() || CaretOnVariableName()) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    const bool copy = (e->modifiers() & Qt::ControlModifier) || !dragPending_;
    e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

void CSumvelleView::dragLeaveEvent(QDragLeaveEvent* e) {
    dragPending_ = leftButtonDown_ = false;
    caretOn_ = false;
    viewport()->update(CaretRect());
    e->accept();
}

void CSumvelleView::dropEvent(QDropEvent* e) {
    // Read before the flag is cleared, since the choice between move and copy below depends on it.
    const bool fromThisView = dragPending_;
    dragPending_ = leftButtonDown_ = false;
    if (!doc_ || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const QPoint pt = e->position().toPoint();
    // Text is not dropped into its own selection, though its two edges are allowed. The caret
    // tests use the position that the last dragMoveEvent set.
    if (InsideSelection(pt, true) || CaretOnBlockResult() || CaretOnVariableName()) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    const bool copy = (e->modifiers() & Qt::ControlModifier) || !fromThisView;
    const Qt::DropAction action = copy ? Qt::CopyAction : Qt::MoveAction;
    doc_->DropText(e->mimeData()->text(), action == Qt::MoveAction, fromThisView);
    e->setDropAction(action);
    e->accept();
}
