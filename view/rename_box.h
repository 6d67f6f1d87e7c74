#pragma once
// A small inline box over a variable's name in its definition line: typing on
// the name opens it, Enter (or Up, Down) or its OK button renames through the
// document, Escape or its Cancel button closes it without a change.

#include <QLineEdit>

class CSumvelleView;
class QToolButton;

class CVariableRenameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CVariableRenameEdit(CSumvelleView* view);

    struct Result {
        QString name;         // the variable's name after the box closed
        int caretOffset = 0;  // caret offset in that name
        int closingKey = 0;   // Qt::Key_Return, Qt::Key_Up, Qt::Key_Down or 0
        bool keepCaret = false;
    };

    // Shows the box at a viewport point with the typed text applied to the name at
    // caretOffset (selection start and end in the name, or -1).
    void Open(QPoint clientPoint, const QString& name, const QString& typed, int caretOffset,
              int selectionStart, int selectionEnd);
    const Result& result() const { return result_; }
    QToolButton* okButton() const { return ok_; }
    QToolButton* cancelButton() const { return cancel_; }
    QString variableName() const { return oldName_; }
    // Applies the typed key to a name as the box does when it opens; returns the
    // new text and sets caret to the resulting offset.
    static QString ApplyTyped(const QString& name, const QString& typed, int& caret,
                              int selectionStart, int selectionEnd);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Commit();
    void Close(bool notifyView);
    void PlaceButtons();

    QToolButton* ok_ = nullptr;
    QToolButton* cancel_ = nullptr;
    CSumvelleView* view_;
    QString oldName_;
    Result result_;
    bool committing_ = false;
};
