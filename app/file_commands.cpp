// The application menu's commands (new, open, save, close, recent files, print,
// about, exit), the options and language commands, closing the frame, and the
// variables tutorial.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QTimer>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/sumvelle_app.h"
#include "app/system_integration.h"
#include "app/tray_icon.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "settings/config.h"
#include "view/sumvelle_view.h"

using namespace cmd;

// Returns false for an id that is not handled here and also for a command that came to nothing,
// such as an open that gave no document; a caller cannot tell the two apart.
bool CMainFrame::OnFileCommand(int id) {
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
        const QStringList files = docs_.recentFiles();
        const int i = id - ID_FILE_MRU_FIRST;
        // The id range can be longer than the list: with 2 recent files, ID_FILE_MRU_FIRST + 2 is
        // refused.
        if (i >= files.size()) return false;
        CSumvelleDoc* doc = docs_.OpenDocumentFile(files[i]);
        if (doc) Activate(doc);
        return doc != nullptr;
    }
    switch (id) {
        case ID_FILE_NEW:
            return docs_.NewDocument() != nullptr;
        case ID_FILE_OPEN: {
            CSumvelleDoc* doc = docs_.FileOpen();
            if (doc) Activate(doc);
            return doc != nullptr;
        }
        case ID_FILE_SAVE:
            return docs_.Save(activeDocument());
        case ID_FILE_SAVE_AS:
            return docs_.SaveAs(activeDocument());
        case ID_FILE_CLOSE: {
            CSumvelleDoc* doc = activeDocument();
            return doc && !doc->isScratchpad() && docs_.CloseDocument(doc);
        }
        case ID_FILE_PRINT:
        case ID_FILE_PRINT_DIRECT:
        case ID_FILE_PRINT_PREVIEW:
        case ID_FILE_EXPORT_PDF:
            if (printHandler)
                printHandler(id);
            else
                ShowNotYetAvailable();
            return true;
        case ID_APP_ABOUT:
            if (aboutHandler)
                aboutHandler();
            else
                ShowNotYetAvailable();
            return true;
        case ID_APP_EXIT:
            // A close from code is not spontaneous, so closeEvent does not send it to the tray.
            // True is returned even when closeEvent refuses the close.
            close();
            return true;
        default:
            return false;
    }
}

void CMainFrame::ShowNotYetAvailable() {
    sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONINFORMATION, sv::ButtonLabelList(),
                      IDS_NOT_YET_AVAILABLE);
    FocusActiveView();
}

void CMainFrame::ToggleOption(int id) {
    sv::CConfig& c = sv::Config();
    switch (id) {
        case ID_OPTION_TRAY_ICON:
            tray_->ToggleShowTrayIcon();
            break;
        case ID_OPTION_RUN_AT_STARTUP:
            // The check mark follows only what was written or removed.
            desktop::SetRunAtStartup(!c.RunAtStartup);
            break;
        case ID_OPTION_CHECK_UPDATES:
            c.CheckForUpdates = !c.CheckForUpdates;
            break;
        default:
            break;
    }
    // The update details and the window list belong to later services; they follow
    // the command too.
    if (systemHandler) systemHandler(id);
}

// The choice is stored before the question, so declining the restart still keeps it. Choosing the
// current language again asks nothing.
void CMainFrame::ChooseLanguage(unsigned language) {
    sv::CConfig& c = sv::Config();
    if (c.Language == language) return;
    c.Language = language;
    const int answer = sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                                         sv::ButtonLabelList(sv::IDS_RESTART, sv::IDS_DONT_RESTART),
                                         IDS_LANGUAGE_RESTART);
    if (answer != sv::IDYES) return;
    if (CSumvelleApp* app = CSumvelleApp::Instance()) app->RestartOnExit = true;
    // Deferred to the event loop so that the command that led here returns before the frame starts
    // to close.
    QTimer::singleShot(0, this, &QWidget::close);
}

// Moves the focus to the next or previous stop: the active view, then the visible panes in the
// order listed. When the focus is in none of them, counting starts from the first stop.
void CMainFrame::CyclePane(bool forward) {
    QList<QWidget*> stops;
    if (CSumvelleView* view = activeView()) stops.append(view);
    for (QDockWidget* d : {numPad_, customButtons_, variables_})
        if (d->isVisible() && d->widget()) stops.append(d->widget());
    if (stops.size() < 2) return;
    int at = 0;
    for (int i = 0; i < stops.size(); ++i)
        if (stops[i]->isAncestorOf(QApplication::focusWidget()) ||
            stops[i] == QApplication::focusWidget())
            at = i;
    // A stop that cannot take the focus (a pane with nothing focusable shown) is passed by.
    for (int step = 1; step < stops.size(); ++step) {
        // Adding size minus step instead of subtracting keeps the remainder from going negative.
        // With 4 stops, backward from 0 gives (0 + 3) % 4 = 3 and forward from 3 gives (3 + 1) % 4
        // = 0.
        QWidget* stop = stops[(at + (forward ? step : stops.size() - step)) % stops.size()];
        stop->setFocus(Qt::OtherFocusReason);
        QWidget* now = QApplication::focusWidget();
        // A pane may hand the focus to a child, so focus anywhere inside the stop counts as
        // arrived.
        if (now && (now == stop || stop->isAncestorOf(now))) return;
    }
}

// Either hides to the tray, is cancelled, or goes through the whole shutdown once. No document is
// closed until SaveAllModified has agreed, so a cancelled close leaves the tabs in place.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // The close box (a close from the window system) goes to the notification area
    // while the icon is there; Quit, a later start's terminate and a restart close.
    if (event->spontaneous() && tray_ && tray_->IsAdded() && CTrayIcon::IsAvailable()) {
        event->ignore();
        tray_->CloseWindowToTray();
        return;
    }
    if (!docs_.SaveAllModified()) {
        event->ignore();
        if (onCloseCancelled) onCloseCancelled();
        return;
    }
    // From here there is no way back; a second close event that arrives during the steps below is
    // accepted at once and does not repeat them.
    closing_ = true;
    // The layout is taken while every pane and tab is still there.
    SaveLayout();
    docs_.CloseAllDocuments();
    sv::Config().SaveAll();
    if (onClosing) onClosing();
    if (tray_) tray_->OnFrameClosed();
    event->accept();
}

// Reads the text from the compiled-in resources and puts the separator in place of each mark, so a
// mark between 1 and 5 reads "1,5" with a comma. A null separator counts as ".", and a resource
// that cannot be opened gives an empty string.
QString CMainFrame::VariablesTutorialText(QChar decimalSeparator) {
    QFile file(QStringLiteral(":/sumvelle/text/variables_tutorial"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QStringLiteral("<DECIMALSEPARATOR>"),
                        QString(decimalSeparator.isNull() ? QChar(u'.') : decimalSeparator));
}

CSumvelleDoc* CMainFrame::OpenVariablesTutorial() {
    const QString text = VariablesTutorialText(sv::Config().DecimalSeparator());
    CSumvelleDoc* doc = docs_.NewDocument();
    if (!doc) return nullptr;
    doc->SetTitle(Text(IDS_VARIABLES_TUTORIAL));
    doc->LoadText(text);
    Activate(doc);
    UpdateCommandUI();
    return doc;
}
