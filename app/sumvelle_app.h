#pragma once
// The application: start-up in a fixed order, one instance per user and version,
// the main window with its documents, and the orderly exit with its deferred
// actions (restart, installer).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/app_version.h"
#include "app/sumvelle_args.h"

class CAutosave;
class CDocManager;
class CMainFrame;
class InstanceInbox;
class SingleInstance;
namespace sv::update {
class CUpdateChecker;
}
class TerminationSignals;

class CSumvelleApp : public QObject {
    Q_OBJECT
public:
    static constexpr int kTextCrashReported = 60100;  // "%s" the dump path
    static constexpr int kTextNoAnswerPid = 62200;    // "%d" the running instance's process id
    static constexpr int kTextNoAnswer = 62201;

    CSumvelleApp();
    ~CSumvelleApp() override;
    static CSumvelleApp* Instance();

    // True when the event loop is to run; otherwise exitCode() is the process's code.
    bool InitInstance();
    // After the event loop: returns the process exit code.
    int ExitInstance();
    // InitInstance, the event loop, ExitInstance.
    int Run();
    int exitCode() const { return exitCode_; }

    AppVersion version;
    CSumvelleArgs args;
    // The command line after the program name (CSumvelleArgs::Decode); without it,
    // Qt's decoding of the arguments.
    std::optional<QStringList> commandLine;
    // The launcher's start-up id (DESKTOP_STARTUP_ID), read before Qt takes it
    // from the environment: a start that only hands its file over ends it.
    QByteArray startupId;
    bool ScratchpadEnabled = true;
    bool RestartOnExit = false;
    bool RunInstallerOnExit = false;
    QString InstallerPath;
    // Whether an installer may be started; without a verifier none is.
    std::function<bool(const QString& path)> verifyInstaller;

    CDocManager* docManager() const { return docs_.get(); }
    CMainFrame* mainWindow() const { return window_.get(); }
    SingleInstance* singleInstance() const { return instance_.get(); }
    sv::update::CUpdateChecker* updateChecker() const { return updates_.get(); }
    CAutosave* autosave() const { return autosave_.get(); }

    // SIGTERM, SIGHUP, SIGINT: everything typed goes to disk, nothing is asked, the
    // program ends.
    void OnTerminationSignal();

    // A cancelled close, a log-off: neither restart nor installer.
    void CancelExitActions();
    // What a later start sent: a path, an empty text, or the terminate request.
    void OnInstanceMessage(const QString& text);

    // "Sumvelle" + the three-letter name of a language (DEU for 7); empty for English
    // and languages without a table.
    static QString LanguageTableName(unsigned primaryLanguage);
    // Loads that table from the program's data folders; false when there is none.
    static bool LoadLanguageTable(unsigned primaryLanguage);

private:
    void ConnectUpdateChecker();
    void MarkRunning();
    // A live first instance that takes no message: told, never a silent exit. Returns the exit code.
    static int ReportNoAnswer(long long pid);
    void ClearRunning();

    int exitCode_ = 0;
    bool setInstanceRunning_ = false;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CDocManager> docs_;
    std::unique_ptr<CMainFrame> window_;
    std::unique_ptr<InstanceInbox> inbox_;
    std::unique_ptr<sv::update::CUpdateChecker> updates_;
    std::unique_ptr<CAutosave> autosave_;
    std::unique_ptr<TerminationSignals> signals_;
    bool endedBySignal_ = false;
};
