/*
 * Redirects the process to a throwaway folder during static initialization, then answers and
 * records a suite's message boxes and rejects stray modal dialogs. One function-local static owns
 * the folder, so the path helpers and Start share the same root. Start hooks CMsgBox and starts a
 * timer: boxes drain the answer queue and fill the message list, while dialogs found by the timer
 * collect in unexpectedDialogs until CheckNoDialogs turns them into a failure.
 */
#include "support/fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace sv::test {
namespace {

// Runs before main: the environment must be private before QApplication reads it.
struct PrivateEnvironment {
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/sumvelle-ui-XXXXXX")};

    PrivateEnvironment() {
        const QString base = root.path();
        for (const char* sub : {"config", "data", "cache", "state", "runtime", "settings"}) {
            QDir(base).mkpath(QString::fromLatin1(sub));
        }
        // Qt expects XDG_RUNTIME_DIR to be accessible to its owner alone (mode 0700).
        QFile::setPermissions(base + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto set = [&](const char* name, const char* sub) {
            qputenv(name, (base + QLatin1Char('/') + QLatin1String(sub)).toLocal8Bit());
        };
        qputenv("HOME", base.toLocal8Bit());
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("XDG_CACHE_HOME", "cache");
        set("XDG_STATE_HOME", "state");
        set("XDG_RUNTIME_DIR", "runtime");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Tests must never reach a server.
        qputenv("SUMVELLE_NO_NETWORK", "1");
        QStandardPaths::setTestModeEnabled(true);
        // setPath does not affect QSettings objects that already exist, so this has to come before
        // the first one is created.
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, base + QStringLiteral("/settings"));
            QSettings::setPath(format, QSettings::SystemScope, base + QStringLiteral("/settings"));
        }
    }
};

PrivateEnvironment& Environment() {
    static PrivateEnvironment environment;
    return environment;
}

[[maybe_unused]] const bool kEnvironmentReady = (Environment(), true);

// The local QSettings writes its values out when it is destroyed, so they are stored by the time
// this returns.
void WriteNoUpdateCheck() {
    QSettings settings(QStringLiteral("QOR Software GmbH"), QStringLiteral("QOR Sumvelle"));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("CheckForUpdates"), 0u);
    settings.setValue(QStringLiteral("CheckForUpdatesQueryShown"), 1u);
}

}  // namespace

QString TempRoot() {
    return Environment().root.path();
}
QString SettingsFolder() {
    return TempRoot() + QStringLiteral("/settings");
}

UiFixture::UiFixture() {
    // The timer also fires inside the nested event loop of a modal exec(), which is how a test
    // blocked there gets going again.
    watchdog_.setInterval(50);
    connect(&watchdog_, &QTimer::timeout, this, &UiFixture::Sweep);
}

UiFixture::~UiFixture() {
    // An active timer shows that Start ran; otherwise previousHook_ holds nothing to restore. The
    // installed hook captures this, so it must not outlive the fixture.
    if (watchdog_.isActive()) CMsgBox::SetHook(previousHook_);
}

void UiFixture::Start() {
    Environment();
    previousHook_ = CMsgBox::SetHook([this](const MsgBoxRequest& request) {
        messages_.append(request);
        if (!answers_.empty()) {
            int code = answers_.front();
            answers_.pop_front();
            return code;
        }
        return request.buttonCodes.empty() ? IDOK : request.buttonCodes.front();
    });
    WriteNoUpdateCheck();
    watchdog_.start();
}

void UiFixture::ClearSettings() {
    QDir folder(SettingsFolder());
    folder.removeRecursively();
    // removeRecursively deletes the folder itself too, so it is created again before the
    // update-check values are put back.
    folder.mkpath(QStringLiteral("."));
    WriteNoUpdateCheck();
}

void UiFixture::QueueAnswers(std::initializer_list<int> codes) {
    answers_.insert(answers_.end(), codes.begin(), codes.end());
}

QList<MsgBoxRequest> UiFixture::TakeMessages() {
    QList<MsgBoxRequest> taken;
    taken.swap(messages_);
    return taken;
}

void UiFixture::CheckNoDialogs() {
    // Catches a dialog that opened after the last timer tick.
    Sweep();
    if (unexpectedDialogs.isEmpty()) return;
    const QString list = unexpectedDialogs.join(QStringLiteral("; "));
    // Emptied before failing, so the next test does not inherit these titles.
    unexpectedDialogs.clear();
    QTest::qFail(qPrintable(QStringLiteral("unexpected modal dialog: ") + list), __FILE__,
                 __LINE__);
}

void UiFixture::Sweep() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        if (!dialog->isModal() && dialog->windowModality() == Qt::NonModal) continue;
        // A load's progress asks nothing; it closes when the load ends.
        if (qobject_cast<QProgressDialog*>(dialog)) continue;
        QString title = dialog->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            title += QStringLiteral(": ") + box->text();
        unexpectedDialogs.append(title.isEmpty() ? dialog->metaObject()->className() : title);
        // Ends the dialog's exec() as rejected and hides it, so later sweeps pass it over.
        dialog->reject();
    }
}

}  // namespace sv::test
