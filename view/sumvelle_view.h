#pragma once
// The tape view: a scroll area that paints one document's tape as a paper strip
// and turns keys, mouse gestures, drag and drop and commands into document and
// editor calls. Painting is done by PaintTape (tape_renderer.h); the view keeps
// the scroll position, the caret, the hover state and the per-press state.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "document/qt/sumvelle_doc.h"
#include "view/tape_fonts.h"
#include "view/tape_renderer.h"

class CSumvelleDoc;
class CVariableRenameEdit;
class QMimeData;

namespace sv {
struct Variable;
}

// Command ids the main frame routes to the active view.
enum ViewCommand : int {
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_CALCULATOR_MODE = 32781,
    ID_TEXT_EDITOR_MODE = 32782,
    ID_COPY_CURRENT_RESULT = 32908,
};

// Hint sent to the document's views after the mode changed.
inline constexpr int kHintModeChanged = CSumvelleDoc::kHintModeChanged;

class CSumvelleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CSumvelleView(CSumvelleDoc* doc, QWidget* parent = nullptr);
    ~CSumvelleView() override;

    CSumvelleDoc* document() const { return doc_; }
    const CSumvelleFonts& fonts() const { return fonts_; }
    const ViewMargins& margins() const { return *margins_; }
    // Whole rows in the viewport: what PageUp and PageDown move by.
    int VisibleRows() const;

    // Font, paper and colours come from the settings store unless a test sets them.
    void SetTapeFont(const QString& face, int pointSize);
    // The paper changed: choose the margin set again, repaint, UpdateCaret.
    void PaperChanged();
    int paper() const;
    void SetPaperOverride(int paper);  // 0: follow the settings

    void OnUpdate(int hint);
    // Re-reads the document's longest line and sets the scroll extents when they changed.
    void UpdateScrollSizes();
    void EnsureCaretVisible();
    void UpdateCaret();
    void RequestEnsureCaretVisible() { ensureRequested_ = true; }

    // Hit tests from client (viewport) coordinates.
    int LineFromY(int y) const;
    int ColumnFromX(int x, int line) const;
    bool IsOverCopyIcon(int line, QPoint point) const;
    // The cell of a character in viewport coordinates.
    QRect CharacterRect(int line, int column) const;

    // Searches in lower case with wrap-around; false when nothing was found.
    bool FindNext(const QString& text);
    bool FindPrevious(const QString& text);
    // Opens the rename box when text was typed on a variable's name in its
    // definition; false when the text should be typed normally.
    bool TypeOnVariableName(const QString& text);
    void GoToVariable(const sv::Variable* variable, int column);
    // The character rules of the view, also used by the Num Pad and Custom Buttons.
    void OnChar(char16_t code);

    bool OnCommand(int id, bool ctrlDown = false);
    // Whether the command is enabled; checked receives its check or radio mark.
    bool IsCommandEnabled(int id, bool* checked = nullptr) const;

    // State for the frame and for tests.
    QString tooltipText() const { return tooltipText_; }
    QRect copyIconRect() const { return copyIconRect_; }
    int resultCaretLine() const { return resultCaretLine_; }
    int nameCaretLine() const { return nameCaretLine_; }
    QPoint caretPosition() const { return caretPos_; }
    bool caretShown() const { return caretExists_; }
    Qt::CursorShape cursorShape() const { return cursor_; }
    CVariableRenameEdit* renameBox() const { return renameBox_; }
    // Paints rows into an image of the viewport's size at the current scroll position.
    QImage RenderToImage();

    // Replaces the platform's drag loop (tests); returns the action that ended it.
    std::function<Qt::DropAction(QMimeData*, Qt::DropActions)> dragExec;

    // Rename box closed: clear the selection and put the caret after the edit.
    void OnRenameClosed();

signals:
    // A drag entered this view: its document's window should become the active one.
    void activateRequested();
    // The current result text changed (the status bar's result pane shows it).
    void currentResultChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Initialize();
    void ChooseMargins();
    void ApplyScrollSizes();  // from the line count and the remembered longest line
    TapePaintState PaintState() const;
    void CaretMoved();
    void RepaintAll() { viewport()->update(); }
    QRect CaretRect() const;
    void BlinkCaret();
    bool CaretOnBlockResult() const;
    bool CaretOnVariableName() const;
    bool InsideSelection(QPoint point, bool forDrop) const;
    void ShowTooltip(const QString& text, QPoint pos);
    void HideTooltip();
    void StartDrag();
    void ScrollRows(int rows);
    QString LineValueText(int line) const;
    bool FindAt(int line, int column, int length);

    CSumvelleDoc* doc_ = nullptr;
    CSumvelleFonts fonts_;
    const ViewMargins* margins_ = nullptr;
    int paperOverride_ = 0;
    QFont labelFont_;
    QString labelText_;
    int labelStep_ = 0;

    QRect copyIconRect_;
    bool mouseInside_ = false;
    QPoint mousePos_;  // last mouse position over the viewport
    bool leftButtonDown_ = false;
    bool iconHot_ = false;
    int resultCaretLine_ = -1;
    int nameCaretLine_ = -1;
    int longestLength_ = 0;  // the document's longest line, read once per edit
    int totalWidth_ = -1;
    int totalHeight_ = -1;
    bool ensureRequested_ = false;

    // The caret, drawn by the view while it has the focus.
    QTimer caretTimer_;
    bool caretExists_ = false;
    bool caretOn_ = false;
    bool everFocused_ = false;
    QPoint caretPos_;

    // Per-press state.
    bool suppressChar_ = false;
    QPoint pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    int pressLine_ = -1;
    int pressColumn_ = -1;
    bool hadSelection_ = false;
    bool pressOnIcon_ = false;
    bool pressedInSelection_ = false;
    bool dragPending_ = false;
    bool doubleClicked_ = false;
    Qt::CursorShape cursor_ = Qt::IBeamCursor;
    QString tooltipText_;
    QString lastResultText_;

    CVariableRenameEdit* renameBox_ = nullptr;
};
