#pragma once
// The tab groups of the main frame: one to three QTabWidgets side by side in a
// splitter, each tab a CChildFrame. Finds a document's tab, moves tabs between
// groups, and applies the mouse rules of the tab strips: a double click on an
// empty spot asks for a new document (and briefly ignores closes from that strip),
// the middle button asks the tab to close.

#include <QList>
#include <QPointer>
#include <QSplitter>
#include <functional>

class CChildFrame;
class CSumvelleDoc;
class QTabBar;
class QTabWidget;

class CTabGroups : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kMaxGroups = 3;
    // Closes from a double-clicked strip are ignored this long afterwards.
    static constexpr qint64 kDoubleClickGuardMs = 350;

    explicit CTabGroups(QWidget* parent = nullptr);

    int groupCount() const { return static_cast<int>(groups_.size()); }
    QTabWidget* group(int index) const;
    int GroupOf(const CChildFrame* frame) const;

    struct TabRef {
        QTabWidget* group = nullptr;
        CChildFrame* frame = nullptr;
        int index = -1;
    };
    // Every tab, group by group, in strip order.
    QList<TabRef> Tabs() const;
    CChildFrame* FindFrame(const CSumvelleDoc* doc) const;

    // Adds the frame to the active group and makes it active.
    void AddFrame(CChildFrame* frame);
    void RemoveFrame(CChildFrame* frame);
    void MoveFrame(CChildFrame* frame, int toGroup);
    void Activate(CChildFrame* frame);
    CChildFrame* activeFrame() const;

    // Adds or removes groups until there are n (1..3); a new group on the right takes
    // the active tab. newDocument creates a document (whose frame arrives through
    // AddFrame) when a tab is needed.
    void SetGroupCount(int n, const std::function<void()>& newDocument);

    // Refreshes a tab's text, icon and tooltip and its close button.
    void UpdateTab(CChildFrame* frame);

    // The close rules of a tab: the Scratchpad and closes right after a double
    // click on the same strip's empty part are refused. Returns true when the
    // close was passed on (closeRequested emitted).
    bool RequestClose(CChildFrame* frame);

    // The clock of the double-click guard (tests replace it). Default: a monotonic
    // millisecond clock.
    std::function<qint64()> clock;

signals:
    void activeFrameChanged(CChildFrame* frame);
    // The user made a tab active: a press on a strip, or a tab made current by a
    // key, a drag or a screen reader. Not sent for the frame's own rearranging.
    void frameChosen(CChildFrame* frame);
    void newDocumentRequested();
    void closeRequested(CChildFrame* frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* AddGroup();
    void RemoveGroup(QTabWidget* group);
    void SetActiveGroup(QTabWidget* group);
    void UpdateCloseButtons(QTabWidget* group);
    QTabWidget* GroupOfBar(const QObject* bar) const;

    QList<QTabWidget*> groups_;
    QPointer<QTabWidget> activeGroup_;
    QPointer<QTabBar> lastDoubleClicked_;
    qint64 doubleClickDeadline_ = 0;
    // Set while tabs are added, removed, moved or activated by the program: their
    // current-tab changes are not the user's choice.
    bool rearranging_ = false;
};
