/*
 * Builds the main window around a group of document tabs, with ribbon, docking panes and status
 * bar, and keeps these in step with the document manager. The manager's signals create and delete
 * one child frame per document. When the active frame changes, OnActiveFrameChanged updates result
 * pane and caption and tells the variables pane through activeDocumentChanged. Bursts of events
 * are gathered by two single-shot timers, one for command states and one for refitting ribbon and
 * custom buttons. The default layout is built first and the saved one laid over it, so the panes
 * must exist before RestoreLayout runs.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/child_frame.h"
#include "app/commands.h"
#include "app/custom_buttons.h"
#include "app/num_pad.h"
#include "app/variables_pane.h"
#include "app/ribbon.h"
#include "app/status_bar.h"
#include "app/styles.h"
#include "app/tab_groups.h"
#include "app/tray_icon.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "settings/config.h"
#include "view/glyphs.h"
#include "view/sumvelle_view.h"

using namespace cmd;

namespace {

const QString kCompany = QStringLiteral("QOR Software GmbH");
const QString kProduct = QStringLiteral("QOR Sumvelle");
// Dropped by start-up after an unclean end, so a broken layout is not restored.
const QString kWorkspace = QStringLiteral("Workspace/");

// Resize events that follow each other closely restart the timer, so while the user drags the
// border the refit waits until 50 ms have passed without a new size.
constexpr int kRelayoutAfterResizeMs = 50;
// Below this an empty pane would show only half its title.
constexpr int kMinPaneWidth = 160;

}  // namespace

// Outside any namespace: the macro declares the resource's initialiser.
static void InitFrameResources() {
    Q_INIT_RESOURCE(frame_resources);
}

// The order of the steps matters: ribbon and panes come before the saved style and layout that act
// on them, and the manager's signals are connected before its existing documents get their tabs.
CMainFrame::CMainFrame(CDocManager& docs, bool trayArgument, QWidget* parent)
    : QMainWindow(parent), docs_(docs), trayArgument_(trayArgument) {
    // Resources from a static library are not registered by themselves, so this runs before the
    // ribbon and the style might ask for them.
    InitFrameResources();
    setObjectName(QStringLiteral("mainFrame"));
    setMinimumSize(300, 400);
    resize(960, 700);
    // Both pointers refer to this window from outside it; the destructor takes them back.
    docs.dialogParent = this;
    CSumvelleDoc::progressParent = this;

    groups_ = new CTabGroups(this);
    setCentralWidget(groups_);

    // 1: ribbon (with the message bar below it) and status bar.
    ribbon_ = new CRibbonBar(this);
    CreateActions();
    BuildRibbon();
    messageBar_ = new QFrame;
    messageBar_->setObjectName(QStringLiteral("messageBar"));
    messageBar_->setLayout(new QHBoxLayout);
    messageBar_->hide();
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ribbon_);
    column->addWidget(messageBar_);
    // The menu widget sits above the dock areas, so panes cannot be docked over the ribbon or
    // between it and the message bar.
    setMenuWidget(top);
    status_ = new CSumvelleStatusBar(this);
    setStatusBar(status_);

    // 2, 3: docking everywhere; the panes docked as at first start.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);
    CreatePanes();
    // This is the layout that remains when RestoreLayout finds no usable state.
    ResetWindowLayout();

    // 5: the saved style; the other saved looks.
    ApplyStyle(static_cast<int>(sv::Config().ApplicationLook));
    // The setting is in tenths of a point: 120 becomes 12.
    status_->SetFontSize(static_cast<int>(sv::Config().FontSize / 10));
    // The window is not shown yet, which is the cheap moment for this: changing a flag on a
    // visible window makes Qt hide it.
    if (sv::Config().AlwaysOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);

    relayoutTimer_ = new QTimer(this);
    relayoutTimer_->setSingleShot(true);
    connect(relayoutTimer_, &QTimer::timeout, this, [this] {
        if (fitCustomButtons) fitCustomButtons();
        ribbon_->updateGeometry();
    });
    // With an interval of 0 the timer fires once control is back in the event loop. Several
    // signals in one turn, say a focus change and a clipboard change, thus cost one
    // UpdateCommandUI.
    uiTimer_ = new QTimer(this);
    uiTimer_->setSingleShot(true);
    uiTimer_->setInterval(0);
    connect(uiTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    auto scheduleUi = [this] { uiTimer_->start(); };

    // 8: the documents in tab groups.
    connect(&docs, &CDocManager::documentAdded, this, &CMainFrame::OnDocumentAdded);
    connect(&docs, &CDocManager::documentRemoving, this, &CMainFrame::OnDocumentRemoving);
    connect(&docs, &CDocManager::activateRequested, this, &CMainFrame::ActivateDocumentTab);
    connect(&docs, &CDocManager::recentFilesChanged, this, &CMainFrame::RebuildRecentMenu);
    connect(groups_, &CTabGroups::activeFrameChanged, this, &CMainFrame::OnActiveFrameChanged);
    connect(groups_, &CTabGroups::frameChosen, this, [this] {
        // Keys must reach the document that commands act on. A tab strip that has
        // the focus keeps it, so the arrow keys can walk its tabs.
        if (!qobject_cast<QTabBar*>(QApplication::focusWidget())) FocusActiveView();
    });
    connect(groups_, &CTabGroups::newDocumentRequested, this, [this] { docs_.NewDocument(); });
    connect(groups_, &CTabGroups::closeRequested, this, [this](CChildFrame* frame) {
        if (CSumvelleDoc* doc = frame->document()) docs_.CloseDocument(doc);
        UpdateCommandUI();
    });
    connect(status_, &CSumvelleStatusBar::fontSizeChosen, this, &CMainFrame::SetFontSize);
    connect(status_->resultPane(), &CResultPane::clicked, this, [this] {
        // Without an active document the click does nothing. The second argument tells the view
        // whether Ctrl was held.
        if (CSumvelleView* view = activeView())
            view->OnCommand(ID_RESULT_PANE,
                            QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        FocusActiveView();
    });
    connect(ribbon_, &CRibbonBar::stateChanged, this, [this, scheduleUi] {
        UpdateRibbonImages();
        relayoutTimer_->start(10);
        scheduleUi();
    });
    connect(qApp, &QApplication::focusChanged, this, scheduleUi);
    if (QClipboard* cb = QGuiApplication::clipboard())
        connect(cb, &QClipboard::dataChanged, this, scheduleUi);
    connect(findBox_, &QLineEdit::textChanged, this, scheduleUi);

    // Documents made before this window existed sent their documentAdded signal unheard, so their
    // tabs are made here.
    for (CSumvelleDoc* doc : docs.documents()) OnDocumentAdded(doc);
    RestoreLayout();
    // 7: the notification-area icon.
    tray_ = new CTrayIcon(this);
    if (trayArgument_ || sv::Config().ShowTrayIcon) tray_->Add();
    UpdateCaption();
    UpdateCommandUI();
}

// The manager is held by reference and can outlive the window. Its signals are cut here because
// the base class deletes the child widgets later, when the members these slots use are already
// gone. progressParent is cleared only if it still names this window, as another one may have set
// it since.
CMainFrame::~CMainFrame() {
    docs_.dialogParent = nullptr;
    if (CSumvelleDoc::progressParent == this) CSumvelleDoc::progressParent = nullptr;
    disconnect(&docs_, nullptr, this, nullptr);
}

QDockWidget* CMainFrame::pane(int controlId) const {
    switch (controlId) {
        case IDC_NUMPAD:
            return numPad_;
        case IDC_CUSTOM_BUTTONS:
            return customButtons_;
        case IDC_VARIABLES:
            return variables_;
        default:
            return nullptr;
    }
}

void CMainFrame::CreatePanes() {
    auto make = [this](int titleId, int controlId, const char* name) {
        auto* dock = new QDockWidget(Text(titleId), this);
        // saveState and restoreState recognise a pane by this name. With a changed name the saved
        // position no longer finds its pane.
        dock->setObjectName(QLatin1String(name));
        dock->setProperty("controlId", controlId);
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        return dock;
    };
    numPad_ = make(IDS_PANE_NUMPAD, IDC_NUMPAD, "numPadPane");
    customButtons_ = make(IDS_PANE_CUSTOM_BUTTONS, IDC_CUSTOM_BUTTONS, "customButtonsPane");
    variables_ = make(IDS_PANE_VARIABLES, IDC_VARIABLES, "variablesPane");
    numPad_->setWidget(new CNumPad(this));
    auto* buttons = new CCustomButtonsDockWindow(this);
    customButtons_->setWidget(buttons);
    // The plain pointer stays valid because the dock owns the widget, and closing a pane merely
    // hides it.
    fitCustomButtons = [buttons] { buttons->FitPane(); };
    auto* variables = new CVariableListDockWindow(this);
    variables_->setWidget(variables);
    variables_->setWindowIcon(glyphs::Icon(glyphs::Glyph::Variables));
    connect(this, &CMainFrame::activeDocumentChanged, variables, &CVariableListDockWindow::ShowDocument);
}

// removeDockWidget also hides a pane, hence the show calls, which bring back panes the user had
// closed too. The number pad must be docked before it can be split: the custom buttons go below
// it, the variables beside them.
void CMainFrame::ResetWindowLayout() {
    for (QDockWidget* d : {numPad_, customButtons_, variables_}) {
        d->setFloating(false);
        removeDockWidget(d);
    }
    addDockWidget(Qt::RightDockWidgetArea, numPad_);
    numPad_->show();
    splitDockWidget(numPad_, customButtons_, Qt::Vertical);
    customButtons_->show();
    addDockWidget(Qt::RightDockWidgetArea, variables_, Qt::Horizontal);
    variables_->show();
    FitPanes();
}

void CMainFrame::FitPanes() {
    // Each pane as wide as its content asks; the tape takes the rest.
    auto wanted = [](QDockWidget* d) { return std::max(kMinPaneWidth, d->sizeHint().width()); };
    // A size hint of 120 is raised to 160, while one of 240 stays.
    resizeDocks({numPad_, variables_}, {wanted(numPad_), wanted(variables_)}, Qt::Horizontal);
    // The sizes act as weights when they do not add up to the room there is: with 450 pixels to
    // share, the pad gets about 300 and the buttons 150.
    resizeDocks({numPad_, customButtons_}, {600, 300}, Qt::Vertical);
    if (fitCustomButtons) fitCustomButtons();
}

void CMainFrame::SaveLayout() {
    QSettings s(kCompany, kProduct);
    s.setValue(kWorkspace + QStringLiteral("Geometry"), saveGeometry());
    s.setValue(kWorkspace + QStringLiteral("State"), saveState());
    s.setValue(kWorkspace + QStringLiteral("RibbonMinimized"), ribbon_->IsMinimized() ? 1u : 0u);
}

void CMainFrame::RestoreLayout() {
    QSettings s(kCompany, kProduct);
    // Unreadable values leave the layout of the first start: about two thirds of
    // the screen, centred.
    if (!restoreGeometry(s.value(kWorkspace + QStringLiteral("Geometry")).toByteArray())) {
        // A screen area of 1920 x 1040 gives 1280 x 693, raised to 1280 x 700. One of 800 x 600
        // gives 533 x 400, raised to the full 800 x 600, because the old default is first cut to
        // the area.
        if (const QScreen* at = screen()) {
            const QRect area = at->availableGeometry();
            // On a small screen two thirds would be cramped: then up to the old default.
            const QSize size = (area.size() * 2 / 3)
                                   .expandedTo(QSize(960, 700).boundedTo(area.size()))
                                   .expandedTo(minimumSize());
            setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area));
            FitPanes();
        }
    }
    // Comes after the geometry, so the pane sizes are applied to a window of its final size. A
    // missing value yields an empty array, which restoreState rejects, leaving the panes as they
    // are.
    restoreState(s.value(kWorkspace + QStringLiteral("State")).toByteArray());
    // A missing value reads as 0, so the ribbon starts expanded.
    ribbon_->SetMinimized(s.value(kWorkspace + QStringLiteral("RibbonMinimized")).toUInt() == 1);
}

// --- documents and tabs ---

void CMainFrame::OnDocumentAdded(CSumvelleDoc* doc) {
    // A document that already has a tab is skipped, so being announced twice does no harm.
    if (!doc || groups_->FindFrame(doc)) return;
    auto* frame = new CChildFrame(doc);
    CSumvelleView* view = frame->view();
    // Results of views in the background are ignored here; OnActiveFrameChanged fetches the text
    // when their tab becomes active.
    connect(view, &CSumvelleView::currentResultChanged, this, [this, view](const QString& text) {
        if (view == activeView()) status_->resultPane()->SetText(text);
    });
    connect(view, &CSumvelleView::activateRequested, this,
            [this, doc] { ActivateDocumentWindow(doc); });
    connect(doc, &CSumvelleDoc::updated, uiTimer_, qOverload<>(&QTimer::start));
    connect(frame, &CChildFrame::frameTextChanged, this, [this](CChildFrame* f) {
        if (f == activeChildFrame()) UpdateCaption();
    });
    groups_->AddFrame(frame);
    FocusActiveView();
}

// The frame leaves the groups before it is deleted, so they are not left holding a dangling
// pointer. lastActive_ is a QPointer and clears itself.
void CMainFrame::OnDocumentRemoving(CSumvelleDoc* doc) {
    CChildFrame* frame = groups_->FindFrame(doc);
    if (!frame) return;
    groups_->RemoveFrame(frame);
    delete frame;
    UpdateCommandUI();
}

// A null frame means no document is active: the result pane is emptied and listeners get a null
// document. UpdateCaption and UpdateCommandUI ask for the active frame themselves instead of
// taking the argument, so groups_ must have switched before it signals.
void CMainFrame::OnActiveFrameChanged(CChildFrame* frame) {
    if (frame) frame->OnActivated();
    lastActive_ = frame;
    CSumvelleDoc* doc = frame ? frame->document() : nullptr;
    status_->resultPane()->SetText(doc ? doc->CurrentResultText(true) : QString());
    UpdateCaption();
    emit activeDocumentChanged(doc);
    UpdateCommandUI();
}

void CMainFrame::UpdateCaption() {
    CChildFrame* frame = activeChildFrame();
    const QString program = Text(IDS_PROGRAM_TITLE);
    setWindowTitle(frame ? frame->FrameText() + QStringLiteral(" - ") + program : program);
}

// Answers null until the constructor has made the groups, so early callers need no check of their
// own for that. activeDocument and activeView build on this.
CChildFrame* CMainFrame::activeChildFrame() const {
    return groups_ ? groups_->activeFrame() : nullptr;
}

CSumvelleDoc* CMainFrame::activeDocument() const {
    CChildFrame* f = activeChildFrame();
    return f ? f->document() : nullptr;
}

CSumvelleView* CMainFrame::activeView() const {
    CChildFrame* f = activeChildFrame();
    return f ? f->view() : nullptr;
}

int CMainFrame::tabGroupCount() const {
    return groups_ ? groups_->groupCount() : 1;
}

void CMainFrame::SetTabGroupCount(int n) {
    groups_->SetGroupCount(n, [this] { docs_.NewDocument(); });
    FocusActiveView();
}

void CMainFrame::ForEachView(const std::function<void(CSumvelleView*)>& fn) const {
    for (const CTabGroups::TabRef& t : groups_->Tabs())
        if (t.frame->view()) fn(t.frame->view());
}

void CMainFrame::FocusActiveView() {
    if (CSumvelleView* view = activeView()) view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::ActivateDocumentTab(CSumvelleDoc* doc) {
    CChildFrame* frame = groups_->FindFrame(doc);
    if (!frame) {
        // The tab is still being made: try once it exists.
        QPointer<CSumvelleDoc> later(doc);
        // The retry calls back in only when the frame exists by then, so it cannot repeat
        // endlessly. The QPointer turns null if the document is deleted in the meantime.
        QTimer::singleShot(0, this, [this, later] {
            if (later && groups_->FindFrame(later)) ActivateDocumentTab(later);
        });
        return;
    }
    const int g = groups_->GroupOf(frame);
    // Selects the tab within its own group; ActivateDocumentWindow instead goes through the
    // groups' Activate.
    if (QTabWidget* group = groups_->group(g)) group->setCurrentWidget(frame);
    groups_->UpdateTab(frame);
}

void CMainFrame::ActivateDocumentWindow(CSumvelleDoc* doc) {
    if (CChildFrame* frame = groups_->FindFrame(doc)) groups_->Activate(frame);
}

void CMainFrame::Activate(CSumvelleDoc* doc) {
    ActivateDocumentWindow(doc);
    FocusActiveView();
}

// Takes the first scratchpad found and does nothing if there is none.
void CMainFrame::ActivateScratchpad() {
    for (const CTabGroups::TabRef& t : groups_->Tabs()) {
        if (t.frame->document() && t.frame->document()->isScratchpad()) {
            groups_->Activate(t.frame);
            FocusActiveView();
            return;
        }
    }
}

void CMainFrame::BringToFront() {
    // Raising has no effect on a hidden window, so it is shown first.
    if (isMinimized() || isHidden()) showNormal();
    raise();
    activateWindow();
}

// --- window events ---

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    const int look = styles::Normalize(static_cast<int>(sv::Config().ApplicationLook));
    ribbon_->SetApplicationButton(Text(IDS_FILE), styles::ApplicationIcon(look),
                                  look != styles::Windows7);
    // The constructor normally has set the flag already. The test avoids changing flags on a
    // window that is just being shown, which would hide it again.
    if (sv::Config().AlwaysOnTop && !(windowFlags() & Qt::WindowStaysOnTopHint))
        SetAlwaysOnTop(true);
    UpdateRibbonImages();
    if (fitCustomButtons) fitCustomButtons();
    // Emitted from the event loop, after this show event is finished. It follows later show events
    // too, such as after hiding, so a listener must cope with repeats.
    QTimer::singleShot(0, this, &CMainFrame::deferredStartup);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Resize events can arrive before the constructor has made the timer, hence the null check.
    if (!isMinimized() && relayoutTimer_) relayoutTimer_->start(kRelayoutAfterResizeMs);
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Qt gives the window's own focus widget (such as the rename box after its
    // message) the focus back only after this; the view is for a window without one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        !QApplication::focusWidget() && !(focusWidget() && focusWidget()->isVisible()))
        FocusActiveView();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findBox_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter searches forward, Shift+Enter backward; the focus stays here.
            if (IsCommandEnabled(ID_FIND_EDIT)) Find(!(key->modifiers() & Qt::ShiftModifier), true);
            // Enter is swallowed even while searching is disabled, so it does not reach the line
            // edit.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            FocusActiveView();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
