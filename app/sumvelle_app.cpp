#include "app/sumvelle_app.h"

#include <QApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/commands.h"
#include "app/crash_handler.h"
#include "app/instance_inbox.h"
#include "app/single_instance.h"
#include "app/main_frame.h"
#include "app/print_controller.h"
#include "app/system_integration.h"
#include "app/tray_icon.h"
#include "app/termination_signals.h"
#include "document/qt/autosave.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/msgbox.h"
#include "platform/startup_feedback.h"
#include "platform/xdg_desktop.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "update/update_checker.h"

namespace {

CSumvelleApp* g_app = nullptr;

const QString kCompany = QStringLiteral("QOR Software GmbH");
const QString kProduct = QStringLiteral("QOR Sumvelle");
const QString kInstanceRunning = QStringLiteral("Settings/InstanceRunning");
constexpr int kTextUsage = 62527;
// Saved window layout; dropped after an unclean end.
const QString kWorkspace = QStringLiteral("Workspace");

}  // namespace

CSumvelleApp::CSumvelleApp() { g_app = this; }

CSumvelleApp::~CSumvelleApp() {
    inbox_.reset();
    signals_.reset();
    window_.reset();
    docs_.reset();
    instance_.reset();
    autosave_.reset();
    if (g_app == this) g_app = nullptr;
}

CSumvelleApp* CSumvelleApp::Instance() { return g_app; }

QString CSumvelleApp::LanguageTableName(unsigned primaryLanguage) {
    struct Name {
        unsigned id;
        const char* abbreviation;
    };
    static const Name kNames[] = {{0x05, "CSY"}, {0x06, "DAN"}, {0x07, "DEU"}, {0x0A, "ESP"}, {0x0B, "FIN"},
                                  {0x0C, "FRA"}, {0x0E, "HUN"}, {0x10, "ITA"}, {0x13, "NLD"}, {0x14, "NOR"},
                                  {0x15, "PLK"}, {0x16, "PTB"}, {0x19, "RUS"}, {0x1D, "SVE"}, {0x1F, "TRK"}};
    for (const Name& n : kNames)
        if (n.id == primaryLanguage) return QStringLiteral("Sumvelle") + QLatin1String(n.abbreviation);
    return {};
}

bool CSumvelleApp::LoadLanguageTable(unsigned primaryLanguage) {
    const QString name = LanguageTableName(primaryLanguage);
    if (name.isEmpty()) return false;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& folder : {dir, dir + QStringLiteral("/../share/sumvelle")}) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile() && sv::strings::LoadOverlay(QFile::encodeName(path).toStdString()))
            return true;
    }
    return false;
}

bool CSumvelleApp::InitInstance() {
    exitCode_ = 0;
    // 1, 2: version and the identity of this version's instance.
    version = AppVersion::Current();
    const QString identity = version.InstanceIdentity();
    // 3, 4: settings.
    QCoreApplication::setOrganizationName(kCompany);
    QCoreApplication::setApplicationName(kProduct);
    QGuiApplication::setWindowIcon(sv::xdg::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("sumvelle"));
    if (!sv::Config().Load()) {
        exitCode_ = sv::CConfig::ReportStoreFailure(sv::Config().StoreProblem());
        return false;
    }
    // 5: command line.
    args = CSumvelleArgs();
    args.Parse(commandLine ? *commandLine : QCoreApplication::arguments().mid(1));
    // 6: crash dumps.
    if (args.minidump) crash::Install(version.Text());
    // 8: language.
    const unsigned language = sv::Config().EffectiveLanguage();
    if (language != 9) LoadLanguageTable(language);
    // 12.
    ScratchpadEnabled = sv::Config().Scratchpad;
    // Command-line work without a window.
    if (args.help) {
        std::fputs(QString::fromStdU16String(sv::strings::Get(kTextUsage)).toLocal8Bit().constData(), stdout);
        return false;
    }
    if (args.exportPdf) {
        if (args.exportTape.isEmpty() || args.exportPdfPath.isEmpty()) {
            std::fputs(QString::fromStdU16String(sv::strings::Get(kTextUsage)).toLocal8Bit().constData(), stderr);
            exitCode_ = 2;
        } else {
            exitCode_ = CPrintController::ExportFromCommandLine(args.exportTape, args.exportPdfPath);
        }
        return false;
    }
    // 14: switch actions end the start-up.
    if (args.installAdmin) {
        exitCode_ = desktop::InstallAdmin();
        return false;
    }
    if (args.installUser) {
        sv::Config().ImportOlderSettings();
        return false;
    }
    if (args.uninstall) {
        exitCode_ = desktop::Uninstall();
        return false;
    }
    if (args.terminate) {
        SingleInstance::Send(identity, QString::fromUtf16(SingleInstance::kTerminate));
        return false;
    }
    // 15: one instance per user and version.
    instance_ = std::make_unique<SingleInstance>(identity);
    if (!instance_->TryLock()) {
        if (instance_->lockState() == SingleInstance::LockState::Held) {
            const QString path = args.fileName.isEmpty() ? QString() : QFileInfo(args.fileName).absoluteFilePath();
            if (SingleInstance::Send(identity, path)) sv::EndStartupFeedback(startupId);
            else exitCode_ = ReportNoAnswer(instance_->holderPid());
            instance_.reset();
            return false;
        }
        // No private folder or lock to be had: better a second window than none.
        instance_.reset();
    }
    // 16: an unclean previous end discards the saved layout.
    MarkRunning();
    // 17: the main window.
    docs_ = std::make_unique<CDocManager>();
    autosave_ = std::make_unique<CAutosave>(*docs_);
    signals_ = std::make_unique<TerminationSignals>();
    connect(signals_.get(), &TerminationSignals::received, this, &CSumvelleApp::OnTerminationSignal);
    // The frame restores its saved layout and writes it, with the settings, on close.
    window_ = std::make_unique<CMainFrame>(*docs_, args.tray);
    sv::CMsgBox::SetMainWindow(window_.get());
    window_->onCloseCancelled = [this] { CancelExitActions(); };
    new CPrintController(*window_);  // owned by the frame
    ConnectUpdateChecker();
    inbox_ = std::make_unique<InstanceInbox>(*docs_);
    inbox_->onTerminate = [this] { window_->close(); };
    inbox_->onBringToFront = [this] { window_->BringToFront(); };
    inbox_->onActivate = [this](CSumvelleDoc* doc) { window_->Activate(doc); };
    if (instance_) {
        connect(instance_.get(), &SingleInstance::messageReceived, this, &CSumvelleApp::OnInstanceMessage);
        // Published now rather than when first shown, so a hidden instance can be reached.
        instance_->Listen();
    }
    // 18: the Scratchpad first.
    if (ScratchpadEnabled) {
        docs_->NewDocument(true);
    }
    // 19: the file named on the command line.
    if (!args.fileName.isEmpty()) {
        // A load the user cancelled starts the program as if no file was named.
        if (!docs_->OpenDocumentFile(args.fileName) && !docs_->lastOpenCancelled()) {
            exitCode_ = 1;
            return false;
        }
        if (docs_->documents().isEmpty()) docs_->NewDocument();
    } else if (!ScratchpadEnabled) {
        docs_->NewDocument();
    }
    // 20: hidden only where the notification area can bring the window back.
    if (!args.tray || !window_->trayIcon()->IsAdded()) window_->show();
    // 21: the Scratchpad's content, once the window is there.
    if (CSumvelleDoc* pad = docs_->scratchpad()) pad->LoadScratchpad();
    // What a run that ended uncleanly left unsaved, once the window is up.
    QTimer::singleShot(0, this, [this] {
        if (autosave_ && !endedBySignal_) autosave_->OfferRecovery();
    });
    // A dump written by a crashed run is told once the program is up.
    const QString dump = crash::TakeUnreportedDump();
    if (!dump.isEmpty())
        QTimer::singleShot(0, this, [dump] {
            sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), kTextCrashReported,
                              QDir::toNativeSeparators(dump));
        });
    return true;
}

void CSumvelleApp::OnInstanceMessage(const QString& text) {
    if (window_ && inbox_) inbox_->Post(text);
}

int CSumvelleApp::ReportNoAnswer(long long pid) {
    if (pid > 0)
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), kTextNoAnswerPid, pid);
    else
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), kTextNoAnswer);
    return 1;
}

void CSumvelleApp::ConnectUpdateChecker() {
    using sv::update::CUpdateChecker;
    updates_ = std::make_unique<CUpdateChecker>(
        window_.get(), window_->messageBar(), window_->action(cmd::ID_SHOW_UPDATE_DETAILS),
        sv::update::Version{version.major, version.minor, version.build});
    CUpdateChecker* updates = updates_.get();
    window_->aboutHandler = [updates] { updates->ShowAbout(); };
    auto previous = window_->systemHandler;
    window_->systemHandler = [updates, previous](int id) {
        if (id == cmd::ID_SHOW_UPDATE_DETAILS) updates->ShowDetails();
        else if (previous) previous(id);
    };
    connect(window_.get(), &CMainFrame::deferredStartup, updates, &CUpdateChecker::OnDeferredStartup);
    updates->clearInstaller = [this] {
        RunInstallerOnExit = false;
        InstallerPath.clear();
    };
    updates->installerReady = [this](const QString& path) {
        RunInstallerOnExit = true;
        InstallerPath = path;
        QTimer::singleShot(0, window_.get(), &QWidget::close);
    };
    verifyInstaller = [updates](const QString& path) { return updates->VerifyInstaller(path); };
}

void CSumvelleApp::OnTerminationSignal() {
    if (endedBySignal_) return;
    endedBySignal_ = true;
    if (autosave_) autosave_->FlushAll();
    if (docs_) docs_->endingSession = true;
    // Like a log-off: neither restart nor installer, and no box that nobody answers.
    CancelExitActions();
    sv::CMsgBox::SetHook([](const sv::MsgBoxRequest& request) {
        qWarning("%s", qPrintable(request.text));
        return sv::IDCANCEL;
    });
    // An open dialog gives up its question; its caller sees a cancel.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    }
    QCoreApplication::exit(0);
}

void CSumvelleApp::CancelExitActions() {
    RestartOnExit = false;
    RunInstallerOnExit = false;
    InstallerPath.clear();
}

void CSumvelleApp::MarkRunning() {
    QSettings settings(kCompany, kProduct);
    if (settings.value(kInstanceRunning).toUInt() == 1) {
        settings.remove(kWorkspace);
        settings.setValue(kInstanceRunning, 0u);
    } else {
        settings.setValue(kInstanceRunning, 1u);
        setInstanceRunning_ = true;
    }
}

void CSumvelleApp::ClearRunning() {
    if (!setInstanceRunning_) return;
    QSettings settings(kCompany, kProduct);
    settings.setValue(kInstanceRunning, 0u);
    setInstanceRunning_ = false;
}

int CSumvelleApp::ExitInstance() {
    // Ended by a signal: the window closes without a question (layout, settings).
    if (endedBySignal_ && window_) window_->close();
    // A window closed by other means (a session end) still saves what is open.
    if (docs_) docs_->CloseAllDocuments();
    inbox_.reset();
    signals_.reset();
    autosave_.reset();  // the last writes reach the disk
    window_.reset();
    sv::CMsgBox::SetMainWindow(nullptr);
    // The lock goes before a restart, so that the new process becomes the first.
    if (instance_) instance_->Release();
    if (RestartOnExit) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    } else if (RunInstallerOnExit && QFileInfo::exists(InstallerPath) && verifyInstaller &&
               verifyInstaller(InstallerPath)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(InstallerPath));
    }
    ClearRunning();
    return exitCode_;
}

int CSumvelleApp::Run() {
    if (!InitInstance()) {
        ClearRunning();
        if (instance_) instance_->Release();
        return exitCode_;
    }
    exitCode_ = QApplication::exec();
    return ExitInstance();
}
