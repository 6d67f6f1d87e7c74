#include "view/rename_box.h"

#include <QApplication>
#include <QKeyEvent>

#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "view/sumvelle_view.h"

CVariableRenameEdit::CVariableRenameEdit(CSumvelleView* view)
    : QLineEdit(view->viewport()), view_(view) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(220,195,120); background: rgb(255,250,230); padding: 0px; }"));
    hide();
}

QString CVariableRenameEdit::ApplyTyped(const QString& name, const QString& typed, int& caret,
                                        int selStart, int selEnd) {
    QString text = name;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    const bool hasSel = selStart >= 0 && selEnd > selStart && selEnd <= text.size();
    auto removeSelection = [&] {
        text.remove(selStart, selEnd - selStart);
        caret = selStart;
    };
    QString t = typed;
    if (t == QStringLiteral("\t") || t == QStringLiteral("\r") || t == QStringLiteral("\n")) t = QStringLiteral(" ");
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
    const int width = std::max(8, static_cast<int>(text.size()) + 8) * f.charWidth;
    setGeometry(clientPoint.x() - 2, clientPoint.y() - 1, width, f.lineHeight + 4);
    setCursorPosition(caret);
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
    if (!committing_ && isVisible()) hide();
}

bool CVariableRenameEdit::Commit() {
    QString name = text();
    name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    CSumvelleDoc* doc = view_->document();
    if (!doc) return false;
    const sv::Tape& tape = doc->tape();
    committing_ = true;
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
    if (existing && existing != own) {
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), 1001, name);
        setFocus();
        return false;
    }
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
    committing_ = true;
    hide();
    view_->setFocus(Qt::OtherFocusReason);
    committing_ = false;
    if (notifyView) view_->OnRenameClosed();
}
