#include "app/sumvelle_app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "app/crash_handler.h"
#include "app/single_instance.h"
#include "app/main_frame.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"

namespace {

CSumvelleApp* g_app = nullptr;

const QString kCompany = QStringLiteral("QOR Software GmbH");
const QString kProduct = QStringLiteral("QOR Sumvelle");
const QString kInstanceRunning = QStringLiteral("Settings/InstanceRunning");
// Saved window layout; dropped after an unclean end.
const QString kWorkspace = QStringLiteral("Workspace");

}  // namespace

CSumvelleApp::CSumvelleApp() { g_app = this; }

CSumvelleApp::~CSumvelleApp() {
    window_.reset();
    docs_.reset();
    instance_.reset();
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
    if (!sv::Config().Load()) {
        exitCode_ = sv::CConfig::ReportStoreFailure();
        return false;
    }
    // 5: command line.
    args = CSumvelleArgs();
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    args.Parse(arguments);
    // 6: crash dumps.
    if (args.minidump) crash::Install(version.Text());
    // 8: language.
    const unsigned language = sv::Config().EffectiveLanguage();
    if (language != 9) LoadLanguageTable(language);
    // 12.
    ScratchpadEnabled = sv::Config().Scratchpad;
    // 14: switch actions end the start-up.
    if (args.installAdmin || args.uninstall) return false;  // system registration lives elsewhere
    if (args.installUser) {
        sv::Config().ImportOlderSettings();
        return false;
    }
    if (args.terminate) {
        SingleInstance::Send(identity, QString::fromUtf16(SingleInstance::kTerminate));
        return false;
    }
    // 15: one instance per user and version.
    instance_ = std::make_unique<SingleInstance>(identity);
    if (!instance_->TryLock()) {
        const QString path = args.fileName.isEmpty() ? QString() : QFileInfo(args.fileName).absoluteFilePath();
        SingleInstance::Send(identity, path);
        instance_.reset();
        return false;
    }
    // 16: an unclean previous end discards the saved layout.
    MarkRunning();
    // 17: the main window.
    docs_ = std::make_unique<CDocManager>();
    // The frame restores its saved layout and writes it, with the settings, on close.
    window_ = std::make_unique<CMainFrame>(*docs_, args.tray);
    sv::CMsgBox::SetMainWindow(window_.get());
    window_->onCloseCancelled = [this] { CancelExitActions(); };
    connect(instance_.get(), &SingleInstance::messageReceived, this, &CSumvelleApp::OnInstanceMessage);
    // Published now rather than when first shown, so a hidden instance can be reached.
    instance_->Listen();
    // 18: the Scratchpad first.
    if (ScratchpadEnabled) {
        docs_->NewDocument(true);
    }
    // 19: the file named on the command line.
    if (!args.fileName.isEmpty()) {
        if (!docs_->OpenDocumentFile(args.fileName)) {
            exitCode_ = 1;
            return false;
        }
    } else if (!ScratchpadEnabled) {
        docs_->NewDocument();
    }
    // 20.
    if (!args.tray) window_->show();
    // 21: the Scratchpad's content, once the window is there.
    if (CSumvelleDoc* pad = docs_->scratchpad()) pad->LoadScratchpad();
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
    if (!window_) return;
    if (text == QString::fromUtf16(SingleInstance::kTerminate)) {
        window_->close();
        return;
    }
    window_->BringToFront();
    if (text.isEmpty()) {
        if (docs_->documents().isEmpty()) window_->Activate(docs_->NewDocument());
        return;
    }
    if (!QFileInfo::exists(text)) return;
    QTimer::singleShot(0, this, [this, text] {
        if (CSumvelleDoc* doc = docs_->OpenDocumentFile(text)) window_->Activate(doc);
    });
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
    // A window closed by other means (a session end) still saves what is open.
    if (docs_) docs_->CloseAllDocuments();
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
