/*
 * Shows the documents of a CDocManager as tabs of one window. Menu actions call the manager, and
 * its signals come back to add, remove or activate tabs, so the tabs follow the manager's list.
 * Each view carries its document in the "document" property, which is the link used to get from a
 * tab to its document and back. Closing the window first saves everything, then closes the
 * documents.
 */
#include "app/tabbed_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>

#include "app/document_view.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"

namespace {

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

// Menu texts of this window (strings_app.inc).
enum : int {
    // The following ids count up from here, to 60127 for kMenuExit, so their order must match the
    // string table.
    kMenuFile = 60120,
    kMenuNew,
    kMenuOpen,
    kMenuSave,
    kMenuSaveAs,
    kMenuClose,
    kMenuRecent,
    kMenuExit,
};

}  // namespace

CTabbedWindow::CTabbedWindow(CDocManager& docs, QWidget* parent) : QMainWindow(parent), docs_(docs) {
    setWindowTitle(QStringLiteral("Sumvelle"));
    resize(720, 640);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    setCentralWidget(tabs_);
    // The manager keeps this pointer until the destructor clears it, so the manager must outlive
    // the window.
    docs.dialogParent = this;

    QMenu* file = menuBar()->addMenu(Text(kMenuFile));
    file->addAction(Text(kMenuNew), QKeySequence::New, this, [this] { Activate(docs_.NewDocument()); });
    file->addAction(Text(kMenuOpen), QKeySequence::Open, this, [this] {
        if (CSumvelleDoc* doc = docs_.FileOpen()) Activate(doc);
    });
    file->addAction(Text(kMenuSave), QKeySequence::Save, this, [this] { docs_.Save(activeDocument()); });
    file->addAction(Text(kMenuSaveAs), QKeySequence::SaveAs, this, [this] { docs_.SaveAs(activeDocument()); });
    file->addAction(Text(kMenuClose), QKeySequence::Close, this, [this] {
        CSumvelleDoc* doc = activeDocument();
        // Save and Save As accept the Scratchpad, but closing it is refused here and again for the
        // tab's close button.
        if (doc && !doc->isScratchpad()) docs_.CloseDocument(doc);
    });
    file->addSeparator();
    recentMenu_ = file->addMenu(Text(kMenuRecent));
    file->addSeparator();
    file->addAction(Text(kMenuExit), QKeySequence::Quit, this, &QWidget::close);

    connect(&docs, &CDocManager::documentAdded, this, [this](CSumvelleDoc* doc) {
        AddTab(doc);
        Activate(doc);
    });
    connect(&docs, &CDocManager::documentRemoving, this, &CTabbedWindow::RemoveTab);
    connect(&docs, &CDocManager::activateRequested, this, &CTabbedWindow::Activate);
    connect(&docs, &CDocManager::recentFilesChanged, this, &CTabbedWindow::RebuildRecentMenu);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (CSumvelleDoc* doc = activeDocument()) UpdateTitle(doc);
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        auto* doc = qobject_cast<CSumvelleDoc*>(tabs_->widget(index)->property("document").value<QObject*>());
        if (doc && !doc->isScratchpad()) docs_.CloseDocument(doc);
    });
    // Documents opened before this window existed sent their documentAdded too early to be heard,
    // so their tabs are made here.
    for (CSumvelleDoc* doc : docs.documents()) AddTab(doc);
    RebuildRecentMenu();
}

CTabbedWindow::~CTabbedWindow() { docs_.dialogParent = nullptr; }

// Searches by property because the user can drag tabs, which makes a remembered index worthless.
// Returns -1 for a document without a tab.
int CTabbedWindow::IndexOf(const CSumvelleDoc* doc) const {
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->property("document").value<QObject*>() == doc) return i;
    return -1;
}

void CTabbedWindow::AddTab(CSumvelleDoc* doc) {
    // A second call for the same document changes nothing, which also prevents a double
    // titleChanged connection.
    if (IndexOf(doc) >= 0) return;
    QWidget* view = CreateDocumentView(doc, tabs_);
    view->setProperty("document", QVariant::fromValue<QObject*>(doc));
    const int index = doc->isScratchpad() ? tabs_->insertTab(0, view, doc->title())
                                          : tabs_->addTab(view, doc->title());
    // Taking the button away leaves the Scratchpad's tab without a close button on the right side.
    if (doc->isScratchpad()) tabs_->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
    connect(doc, &CSumvelleDoc::titleChanged, this, [this, doc] { UpdateTitle(doc); });
    UpdateTitle(doc);
}

void CTabbedWindow::RemoveTab(CSumvelleDoc* doc) {
    const int index = IndexOf(doc);
    if (index < 0) return;
    QWidget* view = tabs_->widget(index);
    tabs_->removeTab(index);
    // removeTab only detaches the page, so the view is deleted here. The disconnect then drops the
    // titleChanged connection made in AddTab.
    delete view;
    disconnect(doc, nullptr, this, nullptr);
}

void CTabbedWindow::UpdateTitle(CSumvelleDoc* doc) {
    const int index = IndexOf(doc);
    if (index < 0) return;
    // A modified document titled "Tape" shows "Tape *" on its tab and, while current, "Tape * -
    // Sumvelle" in the window title.
    const QString title = doc->title() + (doc->IsModified() ? QStringLiteral(" *") : QString());
    tabs_->setTabText(index, title);
    tabs_->setTabToolTip(index, doc->pathName());
    if (index == tabs_->currentIndex()) setWindowTitle(title + QStringLiteral(" - Sumvelle"));
}

CSumvelleDoc* CTabbedWindow::activeDocument() const {
    QWidget* view = tabs_->currentWidget();
    return view ? qobject_cast<CSumvelleDoc*>(view->property("document").value<QObject*>()) : nullptr;
}

void CTabbedWindow::Activate(CSumvelleDoc* doc) {
    const int index = IndexOf(doc);
    if (index < 0) return;
    tabs_->setCurrentIndex(index);
    tabs_->widget(index)->setFocus();
    UpdateTitle(doc);
}

void CTabbedWindow::BringToFront() {
    // Only a minimized or hidden window is restored; showNormal on a visible maximized one would
    // shrink it.
    if (isMinimized() || isHidden()) showNormal();
    raise();
    activateWindow();
}

void CTabbedWindow::RebuildRecentMenu() {
    recentMenu_->clear();
    const QStringList files = docs_.recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // The number after "&" makes the first entries reachable by digit key, as in "&1 name".
        // The path is captured by value because the action runs long after this loop.
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), this,
                               [this, path] {
                                   if (CSumvelleDoc* doc = docs_.OpenDocumentFile(path)) Activate(doc);
                               });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

void CTabbedWindow::closeEvent(QCloseEvent* event) {
    // Once the documents are closed, a further close event is accepted without saving or calling
    // onClosing again.
    if (closing_) {
        event->accept();
        return;
    }
    // Saving comes before anything is closed, so a failed or cancelled save leaves all tabs in
    // place and the window open.
    if (!docs_.SaveAllModified()) {
        event->ignore();
        if (onCloseCancelled) onCloseCancelled();
        return;
    }
    // Set before the documents close, so a close event arriving during that step takes the short
    // way out above.
    closing_ = true;
    docs_.CloseAllDocuments();
    if (onClosing) onClosing();
    event->accept();
}
