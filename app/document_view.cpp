#include "app/document_view.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "document/qt/sumvelle_doc.h"

namespace {

// A stand-in for the tape view: shows the tape as text and hands keys to the
// document and its editor.
class PlainTapeView : public QPlainTextEdit {
public:
    PlainTapeView(CSumvelleDoc* doc, QWidget* parent) : QPlainTextEdit(parent), doc_(doc) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByKeyboard);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont font(QStringLiteral("Monospace"));
        font.setStyleHint(QFont::TypeWriter);
        setFont(font);
        connect(doc, &CSumvelleDoc::updated, this, [this](int) { Refresh(); });
        Refresh();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        sv::Editor& ed = doc_->editor();
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const sv::KeyModifiers mods{ctrl, (e->modifiers() & Qt::ShiftModifier) != 0};
        if (e->matches(QKeySequence::Copy)) {
            doc_->Copy(true);
        } else if (e->matches(QKeySequence::Cut)) {
            doc_->Cut();
        } else if (e->matches(QKeySequence::Paste)) {
            doc_->Paste();
        } else if (e->matches(QKeySequence::Undo)) {
            doc_->Undo();
        } else if (e->matches(QKeySequence::Redo)) {
            doc_->Redo();
        } else if (e->matches(QKeySequence::SelectAll)) {
            ed.SelectAll();
            Refresh();
        } else if (const auto key = KeyOf(e->key())) {
            ed.KeyDown(*key, mods, 20);
            doc_->LeaveLine();
            Refresh();
        } else if (!e->text().isEmpty() && e->text().at(0).isPrint() && !ctrl) {
            doc_->TypeText(e->text());
        } else {
            QPlainTextEdit::keyPressEvent(e);
        }
    }

private:
    static std::optional<sv::Key> KeyOf(int key) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return sv::Key::Enter;
        case Qt::Key_Tab: return sv::Key::Tab;
        case Qt::Key_Backspace: return sv::Key::Backspace;
        case Qt::Key_Delete: return sv::Key::Delete;
        case Qt::Key_Left: return sv::Key::Left;
        case Qt::Key_Right: return sv::Key::Right;
        case Qt::Key_Up: return sv::Key::Up;
        case Qt::Key_Down: return sv::Key::Down;
        case Qt::Key_Home: return sv::Key::Home;
        case Qt::Key_End: return sv::Key::End;
        case Qt::Key_PageUp: return sv::Key::PageUp;
        case Qt::Key_PageDown: return sv::Key::PageDown;
        default: return std::nullopt;
        }
    }

    void Refresh() {
        const sv::Tape& t = doc_->tape();
        setPlainText(QString::fromStdU16String(t.GetText(u"\n")));
        QTextCursor c(document()->findBlockByNumber(t.caretLine));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                       qMin(t.caretColumn, c.block().length() - 1));
        setTextCursor(c);
    }

    CSumvelleDoc* doc_;
};

}  // namespace

QWidget* CreateDocumentView(CSumvelleDoc* doc, QWidget* parent) { return new PlainTapeView(doc, parent); }
