/*
 * Keeps the tab groups in groups_, from left to right, and tracks the one the user works in. Focus
 * changes, strip clicks and current-tab changes set activeGroup_, and activeFrame() is derived
 * from it. Program-made changes run under a Rearranging guard, which holds back the signals of the
 * single steps; AddFrame, RemoveFrame, Activate and SetGroupCount then report the result once at
 * their end. An event filter on each group and its bar applies the mouse rules.
 */
#include "app/tab_groups.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include "app/child_frame.h"
#include "document/qt/sumvelle_doc.h"

namespace {

// Counts from its first call, so only differences between two readings mean anything.
qint64 MonotonicMs() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}

// Null for a null group or an index without a tab, such as the -1 that tabAt gives for an empty
// spot.
CChildFrame* FrameAt(const QTabWidget* group, int index) {
    return group ? qobject_cast<CChildFrame*>(group->widget(index)) : nullptr;
}

// Restores the previous value instead of clearing it: MoveFrame inside SetGroupCount must not end
// the outer guard.
struct Rearranging {
    explicit Rearranging(bool& flag) : flag(flag), was(flag) { flag = true; }
    ~Rearranging() { flag = was; }
    bool& flag;
    bool was;
};

}  // namespace

CTabGroups::CTabGroups(QWidget* parent) : QSplitter(Qt::Horizontal, parent), clock(MonotonicMs) {
    setObjectName(QStringLiteral("tabGroups"));
    setChildrenCollapsible(false);
    activeGroup_ = AddGroup();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Climbs from the focused widget to the group that holds it. Focus outside the groups, or
        // none at all, leaves the active group as it was.
        for (QWidget* w = now; w; w = w->parentWidget()) {
            if (auto* g = qobject_cast<QTabWidget*>(w); g && groups_.contains(g)) {
                SetActiveGroup(g);
                return;
            }
        }
    });
}

QTabWidget* CTabGroups::group(int index) const {
    return groups_.value(index);
}

int CTabGroups::GroupOf(const CChildFrame* frame) const {
    for (int g = 0; g < groups_.size(); ++g)
        if (groups_[g]->indexOf(const_cast<CChildFrame*>(frame)) >= 0) return g;
    return -1;
}

QTabWidget* CTabGroups::GroupOfBar(const QObject* object) const {
    for (QTabWidget* g : groups_)
        if (g == object || g->tabBar() == object) return g;
    return nullptr;
}

QList<CTabGroups::TabRef> CTabGroups::Tabs() const {
    QList<TabRef> list;
    for (QTabWidget* g : groups_)
        for (int i = 0; i < g->count(); ++i)
            if (CChildFrame* f = FrameAt(g, i)) list.append({g, f, i});
    return list;
}

CChildFrame* CTabGroups::FindFrame(const CSumvelleDoc* doc) const {
    for (const TabRef& t : Tabs())
        if (t.frame->document() == doc) return t.frame;
    return nullptr;
}

QTabWidget* CTabGroups::AddGroup() {
    auto* g = new QTabWidget(this);
    g->setObjectName(QStringLiteral("tabGroup%1").arg(groups_.size() + 1));
    g->setDocumentMode(true);
    g->setTabsClosable(true);
    g->setMovable(true);
    g->setUsesScrollButtons(true);
    g->tabBar()->installEventFilter(this);
    g->installEventFilter(this);
    // The close buttons follow the current tab even during rearranging; only the change of group
    // and the signals are held back.
    connect(g, &QTabWidget::currentChanged, this, [this, g] {
        UpdateCloseButtons(g);
        if (rearranging_) return;
        // However the tab became current, its document is the one the user works on.
        activeGroup_ = g;
        emit activeFrameChanged(activeFrame());
        emit frameChosen(activeFrame());
    });
    connect(g, &QTabWidget::tabCloseRequested, this, [this, g](int index) {
        if (CChildFrame* f = FrameAt(g, index)) RequestClose(f);
    });
    addWidget(g);
    groups_.append(g);
    // Side by side in equal parts.
    QList<int> sizes;
    // The splitter scales these values to its real width, so only their being equal matters.
    for (int i = 0; i < groups_.size(); ++i) sizes.append(1000);
    setSizes(sizes);
    return g;
}

// The last remaining group is never removed, which lets other methods rely on groups_ not being
// empty.
void CTabGroups::RemoveGroup(QTabWidget* g) {
    if (groups_.size() <= 1 || !groups_.contains(g)) return;
    const int index = groups_.indexOf(g);
    groups_.removeAll(g);
    // The left neighbour takes over, or the new first group: of A, B, C, removing B activates A,
    // and removing A activates B.
    if (activeGroup_ == g) activeGroup_ = groups_.value(std::max(0, index - 1));
    g->hide();
    // Deletion is deferred because a signal or event of this group may still be on the call stack;
    // clearing the parent takes it out of the splitter at once.
    g->deleteLater();
    g->setParent(nullptr);
}

void CTabGroups::SetActiveGroup(QTabWidget* g) {
    if (!g || g == activeGroup_) return;
    activeGroup_ = g;
    if (!rearranging_) emit activeFrameChanged(activeFrame());
}

CChildFrame* CTabGroups::activeFrame() const {
    // activeGroup_ turns null by itself when its widget is destroyed; the first group then stands
    // in.
    QTabWidget* g = activeGroup_ ? activeGroup_.data() : groups_.value(0);
    return g ? qobject_cast<CChildFrame*>(g->currentWidget()) : nullptr;
}

void CTabGroups::UpdateTab(CChildFrame* frame) {
    const int g = GroupOf(frame);
    if (g < 0) return;
    QTabWidget* group = groups_[g];
    const int i = group->indexOf(frame);
    group->setTabText(i, frame->FrameText());
    group->setTabIcon(i, CChildFrame::Icon(frame->TabIconId()));
    group->setTabToolTip(i, frame->Tooltip());
    if (frame == activeFrame()) frame->setWindowTitle(frame->FrameText());
    UpdateCloseButtons(group);
}

void CTabGroups::UpdateCloseButtons(QTabWidget* g) {
    // Only the active tab offers a close button, and never the Scratchpad's.
    QTabBar* bar = g->tabBar();
    // The style decides which side holds the close button, and tabButton needs the matching side
    // to find it.
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    for (int i = 0; i < g->count(); ++i) {
        QWidget* button = bar->tabButton(i, side);
        CChildFrame* f = FrameAt(g, i);
        if (button) button->setVisible(i == g->currentIndex() && f && f->CanBeClosed());
    }
}

void CTabGroups::AddFrame(CChildFrame* frame) {
    // The first tab added to an empty group becomes current by itself; the guard keeps that from
    // being reported as a choice of the user.
    Rearranging quiet(rearranging_);
    QTabWidget* g = activeGroup_ ? activeGroup_.data() : groups_.first();
    const int i = g->addTab(frame, frame->FrameText());
    g->setTabIcon(i, CChildFrame::Icon(frame->TabIconId()));
    g->setTabToolTip(i, frame->Tooltip());
    // The connection belongs to the frame and this splitter, not to a group, so it survives
    // MoveFrame and is undone only in RemoveFrame.
    connect(frame, &CChildFrame::frameTextChanged, this, &CTabGroups::UpdateTab);
    activeGroup_ = g;
    g->setCurrentIndex(i);
    UpdateCloseButtons(g);
    emit activeFrameChanged(activeFrame());
}

void CTabGroups::RemoveFrame(CChildFrame* frame) {
    const int gi = GroupOf(frame);
    if (gi < 0) return;
    QTabWidget* g = groups_[gi];
    Rearranging quiet(rearranging_);
    disconnect(frame, &CChildFrame::frameTextChanged, this, &CTabGroups::UpdateTab);
    g->removeTab(g->indexOf(frame));
    // removeTab leaves the page's parent set; clearing it keeps the frame from being deleted along
    // with a group.
    frame->setParent(nullptr);
    if (g->count() == 0) RemoveGroup(g);
    emit activeFrameChanged(activeFrame());
}

// Emits no activeFrameChanged itself and may remove the emptied source group, after which group
// indices can have shifted. Does nothing for an unknown frame or group, or when the frame is
// already there.
void CTabGroups::MoveFrame(CChildFrame* frame, int toGroup) {
    const int from = GroupOf(frame);
    QTabWidget* target = groups_.value(toGroup);
    if (from < 0 || !target || from == toGroup) return;
    QTabWidget* source = groups_[from];
    Rearranging quiet(rearranging_);
    source->removeTab(source->indexOf(frame));
    const int i = target->addTab(frame, frame->FrameText());
    target->setTabIcon(i, CChildFrame::Icon(frame->TabIconId()));
    target->setTabToolTip(i, frame->Tooltip());
    target->setCurrentIndex(i);
    if (source->count() == 0) RemoveGroup(source);
    UpdateCloseButtons(target);
    if (groups_.contains(source)) UpdateCloseButtons(source);
}

void CTabGroups::Activate(CChildFrame* frame) {
    const int g = GroupOf(frame);
    if (g < 0) return;
    Rearranging quiet(rearranging_);
    groups_[g]->setCurrentWidget(frame);
    SetActiveGroup(groups_[g]);
    // Sent even if the frame was already active, since setCurrentWidget raises no signal in that
    // case.
    emit activeFrameChanged(activeFrame());
}

void CTabGroups::SetGroupCount(int n, const std::function<void()>& newDocument) {
    n = std::clamp(n, 1, kMaxGroups);
    Rearranging quiet(rearranging_);
    setUpdatesEnabled(false);
    while (groupCount() < n) {
        auto crowded = [this]() -> QTabWidget* {
            for (QTabWidget* g : groups_)
                if (g->count() > 1) return g;
            return nullptr;
        };
        // With one tab or none in each group there is nothing to give away, so a document is made
        // first; AddFrame puts its tab into the active group.
        if (!crowded() && newDocument) newDocument();
        QTabWidget* source = crowded();
        if (!source) break;  // no tab to spare: a new document could not be made
        CChildFrame* active = activeFrame();
        CChildFrame* last = FrameAt(source, source->count() - 1);
        // Passes a spare tab to the rightmost group, so that group can feed the new one. With
        // A[1,2], B[3], tab 1 active and n = 3, tab 2 moves to B. Tab 1 is now alone in A, so tab
        // 2 goes on to the new group: A[1], B[3], C[2]. With tab 3 active the result is A[1],
        // B[2], C[3].
        if (source != groups_.last()) MoveFrame(last, groupCount() - 1);
        // The active tab goes right; were it alone in its group, that group would go too.
        const int from = GroupOf(active);
        CChildFrame* frame = from >= 0 && groups_[from]->count() > 1 ? active : last;
        QTabWidget* fresh = AddGroup();
        MoveFrame(frame, groups_.indexOf(fresh));
        activeGroup_ = fresh;
    }
    while (groupCount() > n) {
        QTabWidget* last = groups_.last();
        const int into = groups_.size() - 2;
        // MoveFrame removes the group together with its last tab, hence the check on each pass;
        // the deferred deletion keeps the pointer usable until then.
        for (int i = last->count() - 1; i >= 0 && groups_.contains(last); --i)
            if (CChildFrame* f = FrameAt(last, i)) MoveFrame(f, into);
        // Reached by a group that had no tabs to begin with.
        if (groups_.contains(last)) RemoveGroup(last);
    }
    setUpdatesEnabled(true);
    update();
    emit activeFrameChanged(activeFrame());
}

bool CTabGroups::RequestClose(CChildFrame* frame) {
    if (!frame || !frame->CanBeClosed()) return false;
    const int g = GroupOf(frame);
    // The guard covers only the strip that was double-clicked. A double click at 1000 sets the
    // deadline to 1350: a close at 1349 is refused, one at 1350 goes through.
    if (g >= 0 && lastDoubleClicked_ && groups_[g]->tabBar() == lastDoubleClicked_ &&
        clock() < doubleClickDeadline_)
        return false;
    emit closeRequested(frame);
    return true;
}

// Watches both the bar and its group, because the space beside the bar belongs to the group
// widget. Returning true keeps the event from the watched widget.
bool CTabGroups::eventFilter(QObject* watched, QEvent* event) {
    QTabWidget* g = GroupOfBar(watched);
    if (!g) return QSplitter::eventFilter(watched, event);
    QTabBar* bar = g->tabBar();
    const bool onBar = watched == bar;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint pos =
                onBar ? me->position().toPoint() : bar->mapFrom(g, me->position().toPoint());
            // The strip is the bar's row across the whole group, also beyond the last tab.
            if (!onBar && (pos.y() < 0 || pos.y() >= bar->height())) return false;
            const int index = onBar ? bar->tabAt(pos) : -1;
            SetActiveGroup(g);
            // A press on the tab that is already current raises no currentChanged, so the choice
            // is reported here.
            if (me->button() == Qt::LeftButton) emit frameChosen(activeFrame());
            if (me->button() == Qt::MiddleButton) {
                if (CChildFrame* f = FrameAt(g, index)) RequestClose(f);
                // A middle click on a tab is consumed even when the close was refused.
                return index >= 0;
            }
            if (event->type() == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton &&
                index < 0) {
                // The guard is set before the signal goes out, so it already holds while the new
                // document is being created.
                lastDoubleClicked_ = bar;
                doubleClickDeadline_ = clock() + kDoubleClickGuardMs;
                emit newDocumentRequested();
                return true;
            }
            return false;
        }
        case QEvent::ToolTip: {
            if (!onBar) return false;
            auto* he = static_cast<QHelpEvent*>(event);
            // The text is asked from the frame at this moment; over an empty spot there is no
            // frame and a tip still showing is hidden.
            CChildFrame* f = FrameAt(g, bar->tabAt(he->pos()));
            const QString tip = f ? f->Tooltip() : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(he->globalPos(), tip, bar);
            return true;
        }
        default:
            return false;
    }
}
