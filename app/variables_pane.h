#pragma once
// The Variables pane: the active document's variables in the order of their
// definition lines, each with its value and shortcut. A click on the name inserts
// it at the caret, the arrow goes to the definition, the shortcut label opens a
// menu of Ctrl+1 … Ctrl+0. Every change goes through the document, and the focus
// goes back to the tape view. Without variables the pane explains itself and
// links to the tutorial.

#include <QFont>
#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "document/qt/sumvelle_doc.h"

class CMainFrame;
class QLabel;
class QMenu;
class QStackedLayout;

namespace sv {
struct Variable;
}

class CVariableListBox : public QListWidget {
    Q_OBJECT
public:
    enum Area { NoArea = 0, NameArea = 1, GoToArea = 2, ShortcutArea = 3 };
    struct Entry {
        int line = -1;
        QString name;
    };

    explicit CVariableListBox(CMainFrame* frame, QWidget* parent = nullptr);

    void ShowDocument(CSumvelleDoc* doc);
    CSumvelleDoc* document() const { return doc_; }
    // Rebuilds the list from the document's variables.
    void Refresh();
    const QList<Entry>& entries() const { return entries_; }

    // An item's areas in viewport coordinates (empty when the row does not exist).
    QRect AreaRect(int row, Area area) const;
    Area AreaAt(int row, QPoint itemPoint) const;
    int hoveredRow() const { return hovered_; }
    int pressedRow() const { return pressed_; }
    Area hoveredArea() const { return hoveredArea_; }
    QString ShortcutLabel(int hotkey) const;  // "Ctrl+3"; 10 reads "Ctrl+0"

    // The three actions of an entry.
    void InsertName(int row);
    void GoToDefinition(int row);
    void ChooseShortcut(int row, QPoint globalPos);

    // Runs the shortcut menu; tests replace it. Default: QMenu::exec.
    std::function<QAction*(QMenu&, QPoint)> execMenu;

    // Item painting (used by the delegate).
    void PaintItem(QPainter& p, const QRect& rect, int row) const;
    int itemHeight() const { return itemHeight_; }

signals:
    void entriesChanged(int count);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    int RowAt(QPoint viewportPoint) const;
    void SetHover(int row, Area area);
    void FocusView();
    const sv::Variable* VariableOf(int row) const;
    QString AccessibleText(int row) const;

    CMainFrame* frame_;
    QPointer<CSumvelleDoc> doc_;
    QList<Entry> entries_;
    int hovered_ = -1;
    int pressed_ = -1;
    Area hoveredArea_ = NoArea;
    QFont nameFont_;
    QFont valueFont_;
    QFont labelFont_;
    QString prefix_;
    int nameHeight_ = 0;
    int valueHeight_ = 0;
    int itemHeight_ = 0;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
};

class CVariableListDockWindow : public QWidget {
    Q_OBJECT
public:
    explicit CVariableListDockWindow(CMainFrame* frame, QWidget* parent = nullptr);

    CVariableListBox* list() const { return list_; }
    QLabel* explanation() const { return explanation_; }
    QLabel* link() const { return link_; }
    bool showsList() const;
    void ShowDocument(CSumvelleDoc* doc);
    void Refresh();

private:
    CMainFrame* frame_;
    CVariableListBox* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* link_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};
