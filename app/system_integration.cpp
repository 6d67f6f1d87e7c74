/*
 * Carries out the desktop registration and the autostart entry through sv::xdg and keeps the
 * RunAtStartup setting in step with the result. The switch actions turn a failure into a line on
 * standard error and exit code 1.
 */
#include "app/system_integration.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "platform/xdg_desktop.h"
#include "resources/string_table.h"
#include "settings/config.h"

namespace desktop {
namespace {

QString Program() {
    return QCoreApplication::applicationFilePath();
}

sv::xdg::Registration ForThisUser() {
    return geteuid() == 0 ? sv::xdg::SystemRegistration(Program())
                          : sv::xdg::UserRegistration(Program());
}

// Always returns 1, so a caller can report and set its exit code in one expression.
int Fail(int textId, const QString& what) {
    QString line = QString::fromStdU16String(sv::strings::Get(textId));
    line.replace(QLatin1String("%s"), what);
    std::fprintf(stderr, "sumvelle: %s\n", line.toLocal8Bit().constData());
    return 1;
}

}  // namespace

const char* AutostartArguments() {
    return sv::Config().ShowTrayIcon ? "/tray" : "";
}

bool SetRunAtStartup(bool on) {
    const bool ok = on ? sv::xdg::WriteAutostart(Program(), QLatin1String(AutostartArguments()))
                       : sv::xdg::RemoveAutostart(Program());
    // Changes the setting in memory only; unlike Uninstall, nothing is saved here.
    if (ok) sv::Config().RunAtStartup = on;
    return ok;
}

bool RewriteAutostart() {
    return !sv::Config().RunAtStartup || SetRunAtStartup(true);
}

int InstallAdmin() {
    QString failed;
    if (!sv::xdg::Register(ForThisUser(), &failed)) return Fail(kTextRegisterFailed, failed);
    return 0;
}

int Uninstall() {
    int code = 0;
    if (sv::xdg::RemoveAutostart(Program())) {
        if (sv::Config().RunAtStartup) {
            sv::Config().RunAtStartup = false;
            sv::Config().SaveAll();
        }
    } else {
        code = Fail(kTextUnregisterFailed, sv::xdg::AutostartPath(Program()));
    }
    QString failed;
    // Unregister stands first in the condition so that it runs even after the autostart step
    // failed; the code test only keeps a second message from being printed.
    if (!sv::xdg::Unregister(ForThisUser(), &failed) && code == 0)
        code = Fail(kTextUnregisterFailed, failed);
    return code;
}

}  // namespace desktop
