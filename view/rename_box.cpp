/*
 * Edits a variable's name in a small box laid over the tape view. Open seeds the box with the name
 * after ApplyTyped has worked the first keystroke into it; from then on Enter, Up, Down or the OK
 * button lead to Commit, and Escape or Cancel to Close. Commit checks the text and hands the
 * deletion or renaming to the document, filling result_ before Close tells the view. committing_
 * is set while the box itself causes a loss of focus, so that focusOutEvent does not hide it then.
 */
#include "view/rename_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "view/glyphs.h"
#include "view/sumvelle_view.h"

namespace {

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

constexpr int kTextOk = 62600;
constexpr int kTextCancel = sv::IDS_CANCEL;
constexpr int kTextVariableName = 62602;

// The picture size for buttons of a given height: small, medium and large sets.
int GlyphSize(int buttonHeight) {
    // A height of 16 gives 12, 17 to 24 give 16, and 25 or more gives 20.
    if (buttonHeight <= 16) return 12;
    if (buttonHeight > 24) return 20;
    return 16;
}

}  // namespace

CVariableRenameEdit::CVariableRenameEdit(CSumvelleView* view)
    : QLineEdit(view->viewport()), view_(view) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(1, 1, 1, 1);
    setAccessibleName(Text(kTextVariableName));
    setStyleSheet(QStringLiteral(
        "CVariableRenameEdit { border: 1px solid rgb(220,195,120); background: rgb(255,250,230);"
        " color: black; padding: 0px; }"
        "QToolButton { border: 1px solid transparent; background: transparent; padding: 0px; }"
        "QToolButton:hover { border-color: rgb(200,170,90); background: rgb(255,238,190); }"
        "QToolButton:pressed { background: rgb(240,215,150); }"));
    // The buttons never take the focus: a click keeps it in the edit, so the box
    // does not close under the pointer.
    auto makeButton = [this](int textId, glyphs::Glyph glyph) {
        auto* b = new QToolButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
        b->setToolTip(Text(textId));
        b->setAccessibleName(Text(textId));
        // The glyph is kept on the button as a property, so PlaceButtons can draw it again for
        // another size or pixel ratio.
        b->setProperty("glyph", static_cast<int>(glyph));
        return b;
    };
    ok_ = makeButton(kTextOk, glyphs::Glyph::Ok);
    cancel_ = makeButton(kTextCancel, glyphs::Glyph::Cancel);
    connect(ok_, &QToolButton::clicked, this, [this] {
        // A refused Commit by key leaves its closingKey in result_ while the box stays open, so a
        // click must clear it.
        result_.closingKey = 0;
        Commit();
    });
    connect(cancel_, &QToolButton::clicked, this, [this] { Close(false); });
    hide();
}

void CVariableRenameEdit::PlaceButtons() {
    // Two squares as high as the edit (the box less its border) at the right end.
    const int side = std::max(8, height() - 2);
    const int images = GlyphSize(side);
    // One pixel stays free for the border at the right: a box 200 wide and 20 high has sides of
    // 18, with OK at 163 and Cancel at 181, ending at 199.
    int x = width() - 1 - 2 * side;
    for (QToolButton* b : {ok_, cancel_}) {
        const auto glyph = static_cast<glyphs::Glyph>(b->property("glyph").toInt());
        b->setIcon(QIcon(glyphs::Pixmap(glyph, images, QColor(0x33, 0x44, 0x55), devicePixelRatioF())));
        b->setIconSize(QSize(images, images));
        b->setGeometry(x, 1, side, side);
        x += side;
    }
    setTextMargins(0, 0, 2 * side, 0);
}

void CVariableRenameEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButtons();
}

// Typing x on "rate" with the caret at 2 gives "raxte" and caret 3; with 1 to 3 selected it gives
// "rxe" and caret 2.
QString CVariableRenameEdit::ApplyTyped(const QString& name, const QString& typed, int& caret,
                                        int selStart, int selEnd) {
    QString text = name;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    // A start of -1, an empty range or an end past the name counts as no selection.
    const bool hasSel = selStart >= 0 && selEnd > selStart && selEnd <= text.size();
    auto removeSelection = [&] {
        text.remove(selStart, selEnd - selStart);
        caret = selStart;
    };
    QString t = typed;
    if (t == QStringLiteral("\t") || t == QStringLiteral("\r") || t == QStringLiteral("\n")) t = QStringLiteral(" ");
    // Code 24 deletes after the caret and code 8 before it; with a selection either one removes
    // just the selection. At the end or the start of the name, respectively, they change nothing.
    if (t == QString(QChar(24))) {
        if (hasSel)
            removeSelection();
        else if (caret < text.size())
            text.remove(caret, 1);
    } else if (t == QString(QChar(8))) {
        if (hasSel) {
            removeSelection();
        } else if (caret > 0) {
            text.remove(caret - 1, 1);
            --caret;
        }
    } else {
        if (hasSel) removeSelection();
        text.insert(caret, t);
        caret += static_cast<int>(t.size());
    }
    return text;
}

void CVariableRenameEdit::Open(QPoint clientPoint, const QString& name, const QString& typed,
                               int caretOffset, int selStart, int selEnd) {
    oldName_ = name;
    result_ = Result{};
    result_.name = name;
    const CSumvelleFonts& f = view_->fonts();
    setFont(f.boldFont);
    int caret = caretOffset;
    const QString text = ApplyTyped(name, typed, caret, selStart, selEnd);
    setText(text);
    const int side = f.lineHeight + 2;
    // Leaves room for eight more characters and both buttons. side must match what PlaceButtons
    // derives from the height: a line height of 16 makes the box 20 high and the sides 18.
    const int width = std::max(8, static_cast<int>(text.size()) + 8) * f.charWidth + 2 * side;
    setGeometry(clientPoint.x() - 2, clientPoint.y() - 1, width, f.lineHeight + 4);
    // Qt holds back the resize event of a hidden widget until it is shown and sends none for an
    // unchanged size, so the buttons are placed directly.
    PlaceButtons();
    setCursorPosition(caret);
    deselect();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CVariableRenameEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        result_.closingKey = event->key() == Qt::Key_Enter ? int(Qt::Key_Return) : event->key();
        Commit();
        return;
    case Qt::Key_Escape:
        Close(false);
        return;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

void CVariableRenameEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A focus loss from outside drops the edit: nothing is renamed and the view is not notified.
    if (!committing_ && isVisible()) hide();
}

// Returns true when the variable was deleted, renamed or left with its old name. After a refused
// name or deletion the box stays open with the focus, so the user can correct the text.
bool CVariableRenameEdit::Commit() {
    QString name = text();
    name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    // Typed spaces become underscores before the checks, so "tax rate" is tested and stored as
    // "tax_rate".
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    CSumvelleDoc* doc = view_->document();
    if (!doc) return false;
    const sv::Tape& tape = doc->tape();
    committing_ = true;
    // The message boxes below take the focus away; the flag keeps the edit open behind them, and
    // this guard clears it on every return.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{committing_};
    if (name.isEmpty()) {
        const int answer = sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                                             sv::ButtonLabelList(sv::IDS_DELETE, sv::IDS_DONT_DELETE),
                                             1002, oldName_);
        if (answer != sv::IDYES) {
            setFocus();
            return false;
        }
        doc->RemoveVariableCommand(oldName_);
        result_.keepCaret = true;
        Close(true);
        return true;
    }
    const std::u16string u = name.toStdU16String();
    if (!sv::IsValidVariableName(u)) {
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), 1000);
        setFocus();
        return false;
    }
    const sv::Variable* existing = tape.FindVariable(u);
    const sv::Variable* own = tape.FindVariable(oldName_.toStdU16String());
    // Finding the variable being renamed is no conflict; only a different one with that name is.
    if (existing && existing != own) {
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), 1001, name);
        setFocus();
        return false;
    }
    // An unchanged name succeeds without a document command.
    if (name == oldName_ || doc->RenameVariableCommand(name, oldName_)) {
        result_.name = name;
        result_.caretOffset = cursorPosition();
        Close(true);
        return true;
    }
    Close(false);
    return false;
}

void CVariableRenameEdit::Close(bool notifyView) {
    // Hiding the box and focusing the view both can send a focus-out event here, which the flag
    // makes harmless.
    committing_ = true;
    hide();
    view_->setFocus(Qt::OtherFocusReason);
    committing_ = false;
    // Comes last, when the box is hidden and result_ is complete, because the view may read
    // result() from this call.
    if (notifyView) view_->OnRenameClosed();
}
