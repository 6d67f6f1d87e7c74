// The autostart entry: one desktop entry in $XDG_CONFIG_HOME/autostart that the
// session starts at logon.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/xdg_desktop.h"

namespace sv::xdg {
namespace {

// An unset, empty or relative variable gives the fallback below the home folder. cleanPath also
// drops a trailing slash, so callers can append "/..." to the result.
QString HomeFolder(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    // Relative values are invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

}  // namespace

QString ConfigHome() {
    return HomeFolder("XDG_CONFIG_HOME", ".config");
}
QString DataHome() {
    return HomeFolder("XDG_DATA_HOME", ".local/share");
}

// Works in two passes whose order matters, because the second must also escape the backslashes the
// first put in. /a$b first becomes "/a\$b" and then "/a\\$b"; a backslash in the path ends up as
// four.
QString QuoteExecArgument(const QString& argument) {
    QString quoted;
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    // The entry's string escapes come on top of the quoting; % starts a field code.
    QString value;
    for (QChar c : quoted) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QString AutostartName(const QString& executablePath) {
    QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    const int dot = name.lastIndexOf(u'.');
    // Position 0 is left alone, so a name such as .tool does not become empty; my.tool.bin gives
    // my.tool.
    if (dot > 0) name.truncate(dot);
    return name;
}

QString AutostartPath(const QString& executablePath) {
    return ConfigHome() + QStringLiteral("/autostart/") + AutostartName(executablePath) +
           QStringLiteral(".desktop");
}

bool WriteAutostart(const QString& executablePath, const QString& arguments) {
    // A path that ends in a slash has no file name and would give an entry called just ".desktop".
    if (AutostartName(executablePath).isEmpty()) return false;
    const QString path = AutostartPath(executablePath);
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QString exec = QuoteExecArgument(executablePath);
    if (!arguments.isEmpty()) exec += u' ' + arguments;
    // Both values go in through one arg call. With chained calls a "%2" inside the path would be
    // taken for the icon's place mark.
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Sumvelle\n"
                             "Exec=%1\n"
                             "Icon=%2\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec, QLatin1String(kIconName));
    // The text goes to a temporary file that replaces the entry at commit, so a failed write
    // leaves the old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool RemoveAutostart(const QString& executablePath) {
    const QString path = AutostartPath(executablePath);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink catches that, so such a
    // link is removed as well.
    if (!info.exists() && !info.isSymLink()) return true;
    // Only our kind of entry goes; a folder of that name is not one.
    if (info.isDir()) return false;
    return QFile::remove(path);
}

QString AutostartExec(const QString& executablePath) {
    QFile file(AutostartPath(executablePath));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The first Exec line counts, and it is returned with its quoting and escapes still in place.
    // A caller that compares it needs the text in the same quoted form.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec=")) return QString::fromUtf8(line.mid(5));
    return {};
}

}  // namespace sv::xdg
