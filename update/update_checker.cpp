/*
 * Runs the update check from the startup question to an installer ready for exit.
 * OnDeferredStartup starts a worker when a check is due; its result comes back through the link to
 * OnCheckEnded, which stores the record, sets the next time and shows the bar. The bar's button
 * triggers the details command, and RunDownloadDialog remembers the signature of an accepted
 * installer by its path. VerifyInstaller depends on that entry and returns false for a path that
 * was not recorded.
 */
#include "update/update_checker.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QPushButton>

#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "update/about_dialog.h"
#include "update/download_dialog.h"
#include "update/signature.h"
#include "update/worker_link.h"

#ifndef SUMVELLE_UPDATE_SERVER
#define SUMVELLE_UPDATE_SERVER "updates.sumvelle.invalid"
#endif
#ifndef SUMVELLE_WEBSITE
#define SUMVELLE_WEBSITE "https://www.sumvelle.app/"
#endif

namespace sv::update {

namespace {
QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }
}  // namespace

CUpdateChecker::CUpdateChecker(QWidget* window, QFrame* messageBar, QAction* showDetails,
                               const Version& running, QObject* parent)
    : QObject(parent),
      window_(window),
      bar_(messageBar),
      showDetails_(showDetails),
      running_(running),
      server_(ConfiguredServer()),
      publicKey_(BuiltInPublicKey()) {}

CUpdateChecker::~CUpdateChecker() {
    // The worker's closures hold a pointer to this object, so the link is detached before the
    // members go. It is null if no check was started.
    if (link_) link_->Detach();
}

Endpoint CUpdateChecker::ConfiguredServer() {
    Endpoint e;
    const QByteArray env = qgetenv("SUMVELLE_UPDATE_SERVER");
    // A value that is set but does not parse is passed over in favour of the built-in server.
    if (!env.isEmpty() && ParseEndpoint(env.toStdString(), e)) return e;
    ParseEndpoint(SUMVELLE_UPDATE_SERVER, e);
    return e;
}

QString CUpdateChecker::Website() { return QStringLiteral(SUMVELLE_WEBSITE); }

std::string CUpdateChecker::LanguageCode() {
    return sv::Config().EffectiveLanguage() == 7 ? "de" : "en";
}

void CUpdateChecker::OnDeferredStartup() {
    // Without the network (tests, closed installations) nothing is asked or fetched.
    if (!qEnvironmentVariableIsEmpty("SUMVELLE_NO_NETWORK")) return;
    sv::CConfig& c = sv::Config();
    if (!c.CheckForUpdatesQueryShown) {
        const int answer = sv::CMsgBox::Show(
            sv::MB_YESNO | sv::MB_ICONQUESTION,
            sv::ButtonLabelList(sv::IDS_CHECK_FOR_UPDATES, sv::IDS_DONT_CHECK_FOR_UPDATES), kTextQuestion);
        // Set whatever the answer, so the question is not repeated; any answer but yes leaves the
        // checks off.
        c.CheckForUpdatesQueryShown = true;
        c.CheckForUpdates = answer == sv::IDYES;
    }
    const auto now = static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch());
    if (c.CheckForUpdates && now > c.NextUpdateCheckTime) StartCheck();
}

void CUpdateChecker::StartCheck() {
    if (checkRunning_) return;
    checkRunning_ = true;
    link_ = std::make_shared<WorkerLink>(this);
    // The worker gets its own copies of server and version, so a later setServer does not affect a
    // running check. It uses this only inside the posted closure.
    StartWorker([link = link_, server = server_, running = running_, this] {
        // Shared, because the posted closure may outlive the worker function that filled the
        // record.
        auto info = std::make_shared<UpdateInfo>();
        const bool newer = PadCheck(server, running, *info, &link->cancelled);
        link->Post([this, info, newer] { OnCheckEnded(*info, newer); });
    });
}

void CUpdateChecker::OnCheckEnded(const UpdateInfo& info, bool newer) {
    checkRunning_ = false;
    // Stored after a failure too. The addresses are then empty, and ShowDetails does nothing.
    info_ = info;
    // After a failure the time stays, so the next showing of the window tries again.
    if (info.error.empty())
        sv::Config().NextUpdateCheckTime =
            static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch() + kCheckInterval);
    if (newer) ShowBar();
    emit checkFinished(newer);
}

void CUpdateChecker::ShowBar() {
    if (!bar_) return;
    // The widgets are built on the first showing only; a second build would add them to the layout
    // again.
    if (!barBuilt_) {
        barBuilt_ = true;
        auto* layout = bar_->layout() ? bar_->layout() : new QHBoxLayout(bar_);
        auto* icon = new QLabel;
        const QIcon fallback = bar_->style()->standardIcon(QStyle::SP_MessageBoxInformation);
        icon->setPixmap(QIcon::fromTheme(QStringLiteral("software-update-available"), fallback).pixmap(16, 16));
        auto* text = new QLabel(Text(kTextBar));
        text->setTextFormat(Qt::PlainText);
        // The button runs the frame's command, so the bar and the command are one road.
        auto* button = new QPushButton(Text(kTextShowDetails));
        connect(button, &QPushButton::clicked, this, [this] {
            // The action is held by a QPointer, so a click after its deletion does nothing.
            if (showDetails_) showDetails_->trigger();
        });
        layout->addWidget(icon);
        layout->addWidget(text);
        layout->addWidget(button);
        // The stretch takes up the spare width, keeping icon, text and button together at the
        // start of the bar.
        if (auto* box = qobject_cast<QHBoxLayout*>(layout)) box->addStretch(1);
        bar_->setAccessibleName(Text(kTextBar));
    }
    bar_->show();
}

void CUpdateChecker::ShowDetails() {
    if (info_.primaryUrl.empty() || info_.detailsUrl.empty()) return;
    RunDownloadDialog(window_, info_);
}

void CUpdateChecker::ShowAbout() {
    CAboutDialog about(*this, window_);
    about.exec();
}

bool CUpdateChecker::RunDownloadDialog(QWidget* parent, const UpdateInfo& info) {
    // Runs before the dialog, so cancelling it leaves no earlier installer chosen.
    if (clearInstaller) clearInstaller();
    CDownloadUpdateDialog dialog(info, LanguageCode(), userAgent(), publicKey_, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.installerPath().isEmpty()) return false;
    // Recorded before installerReady is called, so that VerifyInstaller already knows the path if
    // the callback leads to closing the program.
    signatures_.insert(dialog.installerPath(), QByteArray::fromStdString(dialog.signature()));
    if (installerReady) installerReady(dialog.installerPath());
    return true;
}

bool CUpdateChecker::VerifyInstaller(const QString& path) const {
    const auto it = signatures_.find(path);
    if (it == signatures_.end()) return false;
    // Reads the file again with the remembered signature, so content changed since the download
    // fails here.
    return VerifyFileSignature(QFile::encodeName(path).toStdString(), it.value().toStdString(), publicKey_);
}

}  // namespace sv::update
