#pragma once
// The weekly update check, the message bar that tells of a new version, and the way
// from there (or from the About box) to a downloaded, verified installer.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "update/pad_check.h"

class QAction;
class QFrame;
class QWidget;

namespace sv::update {

class WorkerLink;

class CUpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int kTextQuestion = 1033;  // check every week?
    static constexpr int kTextBar = 1045;       // "An update is available."
    static constexpr int kTextShowDetails = 1046;

    // window: owner of the dialogs; messageBar: the frame below the ribbon that the
    // bar is built into; showDetails: the command that opens the details (338).
    CUpdateChecker(QWidget* window, QFrame* messageBar, QAction* showDetails, const Version& running,
                   QObject* parent = nullptr);
    ~CUpdateChecker() override;

    // SUMVELLE_UPDATE_SERVER ("host[:port]") when set and valid, else the build's server.
    static Endpoint ConfiguredServer();
    // The website the About box links to.
    static QString Website();

    const Endpoint& server() const { return server_; }
    void setServer(const Endpoint& server) { server_ = server; }
    const std::string& publicKey() const { return publicKey_; }
    void setPublicKey(std::string key) { publicKey_ = std::move(key); }
    const Version& running() const { return running_; }
    std::string userAgent() const { return UserAgent(running_); }
    // "de" or "en", after the effective language.
    static std::string LanguageCode();

    // Each showing of the window: asks once whether to check, then checks when due.
    void OnDeferredStartup();
    // Starts the weekly worker unless one runs.
    void StartCheck();
    bool checkRunning() const { return checkRunning_; }
    const UpdateInfo& info() const { return info_; }

    // Command 338: the download dialog for the weekly check's version.
    void ShowDetails();
    void ShowAbout();
    // The download dialog for info; true when a verified installer is ready (the
    // program then closes and opens it at exit).
    bool RunDownloadDialog(QWidget* parent, const UpdateInfo& info);
    // At exit: the installer still carries the signature it was downloaded with.
    bool VerifyInstaller(const QString& path) const;

    // Opening the download dialog forgets an installer chosen before.
    std::function<void()> clearInstaller;
    // A verified installer: run it at exit and close the window.
    std::function<void(const QString& path)> installerReady;

signals:
    void checkFinished(bool newer);

private:
    void OnCheckEnded(const UpdateInfo& info, bool newer);
    void ShowBar();

    QPointer<QWidget> window_;
    QPointer<QFrame> bar_;
    QPointer<QAction> showDetails_;
    Version running_;
    Endpoint server_;
    std::string publicKey_;
    UpdateInfo info_;
    bool checkRunning_ = false;
    bool barBuilt_ = false;
    std::shared_ptr<WorkerLink> link_;
    QHash<QString, QByteArray> signatures_;  // verified installers and their signatures
};

}  // namespace sv::update
