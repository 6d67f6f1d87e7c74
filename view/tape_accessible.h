#pragma once
// What a screen reader sees of a tape view: an editable multi-line text named
// "Tape" whose text is the tape's lines, with the caret, the selection, and the
// caret line's error as the description; and the events it listens to (caret moved,
// text inserted, removed or changed). While a reader listens, the text is read from
// a snapshot kept up to date after each change, so its many small queries never walk
// the tape; a change copies only the lines that differ.

#include <QAccessibleWidget>
#include <QString>
#include <vector>

class CSumvelleView;

class CTapeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static constexpr int kTextName = 62850;  // "Tape"

    explicit CTapeAccessible(CSumvelleView* view);
    ~CTapeAccessible() override;

    // Installs the factory that gives every tape view this interface (once).
    static void InstallFactory();
    // The view's document changed (hint as in CSumvelleDoc::updated): the events a
    // reader listens to, when the view's interface exists.
    static void Notify(CSumvelleView* view, int hint);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    CSumvelleView* view() const;
    void Refresh() const;  // the snapshot from the tape, when stale
    // What one sync changed in the snapshot: at -1 nothing.
    struct Change {
        int at = -1;
        QString removed, inserted;
    };
    void Sync(Change* change) const;  // the snapshot from the tape, now
    void OnChanged(int hint);
    int OffsetOf(int line, int column) const;
    void LineColumnOf(int offset, int* line, int* column) const;

    mutable QString text_;              // the lines joined by '\n'
    mutable std::vector<int> lineStarts_;
    mutable bool stale_ = true;
    int lastCursor_ = -1;
    int lastSelectionStart_ = -1, lastSelectionEnd_ = -1;
};
