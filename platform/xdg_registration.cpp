// The document type's registration: the application entry, the shared-mime-info
// type, the default handler and the icons, written per user or system-wide, and
// the desktop's caches refreshed afterwards. The texts are the ones the package
// installs, compiled in from packaging/.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/xdg_desktop.h"

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function where it is used, and
// inside a namespace that name would not be found. The static makes repeated calls cheap.
static void InitDesktopFilesOnce() {
    static const bool done = [] {
        Q_INIT_RESOURCE(desktop_files);
        return true;
    }();
    (void)done;
}

namespace sv::xdg {
namespace {

const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

// A resource that cannot be opened gives empty bytes, which WriteFile refuses, so in Register it
// shows up as a failure for the target file.
QByteArray Resource(const QString& name) {
    InitDesktopFilesOnce();
    QFile file(QStringLiteral(":/sumvelle/desktop/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    // Empty content counts as a failure, so a missing resource cannot replace a good file with an
    // empty one.
    if (bytes.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return false;
    // Leaving without commit drops the temporary file and keeps the old target as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

// True means nothing is left at the path. A dangling link is removed too, and a folder is refused.
bool RemoveFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    return !info.isDir() && QFile::remove(path);
}

// One icon's source in the compiled-in resources and its place in the theme.
struct IconFile {
    QString resource;  // below :/sumvelle/desktop/
    QString target;    // below the data folder
};

// Register and Unregister both go by this list, so what one writes the other removes. Two names
// with one SVG and eight PNGs each make 18 files.
QList<IconFile> IconFiles() {
    QList<IconFile> files;
    const QString theme = QStringLiteral("icons/hicolor/");
    for (const char* name : {kIconName, kDocumentIconName}) {
        // Comparing the pointers is enough, as name is taken from these same constants.
        const QString context =
            name == kIconName ? QStringLiteral("apps") : QStringLiteral("mimetypes");
        const QString icon = QLatin1String(name);
        files.append({QStringLiteral("icons/%1.svg").arg(icon),
                      theme + QStringLiteral("scalable/%1/%2.svg").arg(context, icon)});
        // The first arg fills both %1 marks with the size, so 48 gives 48x48/apps/ for the
        // application icon and 48x48/mimetypes/ for the document icon.
        for (int size : kIconSizes)
            files.append({QStringLiteral("icons/%1-%2.png").arg(icon).arg(size),
                          theme + QStringLiteral("%1x%1/%2/%3.png").arg(size).arg(context, icon)});
    }
    return files;
}

QString DesktopEntryPath(const Registration& r) {
    return r.dataDir + QStringLiteral("/applications/") + QLatin1String(kDesktopFile);
}
QString MimeXmlPath(const Registration& r) {
    return r.dataDir + QStringLiteral("/mime/packages/sumvelle.xml");
}

// Sets (or, with an empty handler, removes our own) line for our type in the
// default applications group, keeping every other line of the list as it was.
bool SetDefaultHandler(const QString& listPath, const QString& handler) {
    // A registration without a list, as SystemRegistration makes it, has nothing to do here and
    // succeeds.
    if (listPath.isEmpty()) return true;
    QStringList lines;
    QFile in(listPath);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) return false;
        lines = QString::fromUtf8(in.readAll()).split(u'\n');
        in.close();
        // Text ending in a newline splits into one empty string too many. It goes here because the
        // write adds one newline at the end.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    } else if (handler.isEmpty()) {
        // With no list there is nothing of ours to remove, and no file should be created for that.
        return true;
    }
    const QString key = QLatin1String(kMimeType) + u'=';
    bool inDefaults = false;
    int group = -1;
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i) {
        // The trimmed copy serves the comparisons; the line in the list keeps its blanks.
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            inDefaults = line == kDefaultsGroup;
            // The first group of this name gets the new line, while old lines are removed from
            // later groups of the same name too.
            if (inDefaults && group < 0) group = i;
        } else if (inDefaults && line.startsWith(key) &&
                   (!handler.isEmpty() || line.contains(QLatin1String(kDesktopFile)))) {
            // When a handler is set, any old line for our type goes, whichever program it names.
            // When it is cleared, only a line naming our desktop file goes, so another program
            // chosen by the user stays. Stepping i back keeps the line that moves up from being
            // skipped; group stays right because removed lines lie below it.
            lines.removeAt(i--);
            changed = true;
        }
    }
    if (!handler.isEmpty()) {
        if (group < 0) {
            // The list has no such group yet, so it is added at the end and the new line follows
            // it.
            lines.append(kDefaultsGroup);
            group = static_cast<int>(lines.size()) - 1;
        }
        lines.insert(group + 1, key + handler + u';');
        changed = true;
    }
    if (!changed) return true;
    return WriteFile(listPath, (lines.join(u'\n') + u'\n').toUtf8());
}

// The caches are the desktop's business; a missing tool only delays them.
void RefreshCaches(const Registration& r) {
    // update-mime-database is given the mime folder but reads packages below it, so that subfolder
    // is the one tested; the other tool has no such part.
    const struct {
        const char* tool;
        QString folder;
        QString source;
    } steps[] = {
        {"update-mime-database", r.dataDir + QStringLiteral("/mime"), QStringLiteral("/packages")},
        {"update-desktop-database", r.dataDir + QStringLiteral("/applications"), QString()}};
    for (const auto& step : steps) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(step.tool));
        if (program.isEmpty() || !QFileInfo(step.folder + step.source).isDir()) continue;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {step.folder});
        // Blocks for at most 60 seconds a tool. One still running then is killed as process goes
        // out of scope, and its result is not looked at.
        process.waitForFinished(60000);
    }
}

// /opt/x/bin/tool gives /opt/x/share, while /usr/bin/tool and /opt/x/tool both give
// /usr/local/share.
QString ShareBesideProgram(const QString& executablePath) {
    const QString local = QStringLiteral("/usr/local/share");
    const QDir bin = QFileInfo(executablePath).absoluteDir();
    if (bin.dirName() != QLatin1String("bin")) return local;
    // cleanPath resolves the ".." in the text, which the comparison with /usr/share below depends
    // on.
    const QString share = QDir::cleanPath(bin.absolutePath() + QStringLiteral("/../share"));
    // /usr/share belongs to the package manager: the package's own entry, type
    // and icons are there, and removing ours must not take them away.
    return share == QLatin1String("/usr/share") ? local : share;
}

}  // namespace

// If the resource is missing the result is an empty string, and Register then fails at the entry.
QString ApplicationEntry(const QString& exec) {
    QString text = QString::fromUtf8(Resource(QLatin1String(kDesktopFile)));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.startsWith(QLatin1String("Exec="))) line = QStringLiteral("Exec=") + exec;
    return lines.join(u'\n');
}

QIcon ApplicationIcon() {
    InitDesktopFilesOnce();
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/sumvelle/desktop/icons/%1-%2.png")
                         .arg(QLatin1String(kIconName))
                         .arg(size),
                     QSize(size, size));
    return icon;
}

QString MimeTypeXml() {
    return QString::fromUtf8(Resource(QStringLiteral("sumvelle.xml")));
}

Registration UserRegistration(const QString& executablePath) {
    return {DataHome(), ConfigHome() + QStringLiteral("/mimeapps.list"), executablePath};
}

Registration SystemRegistration(const QString& executablePath) {
    // The package's type is the only handler of its own MIME type; no list needed.
    return {ShareBesideProgram(executablePath), QString(), executablePath};
}

// Stops at the first failure. Files written before it stay in place and the caches are not
// refreshed, so Unregister is the way to clear up.
bool Register(const Registration& r, QString* error) {
    auto fail = [&](const QString& path) {
        if (error) *error = QDir::toNativeSeparators(path);
        return false;
    };
    const QString entry = DesktopEntryPath(r);
    // %f is added after the quoting, which would have doubled its percent sign and turned the
    // field code into plain text.
    const QString exec = QuoteExecArgument(r.executablePath) + QStringLiteral(" %f");
    if (!WriteFile(entry, ApplicationEntry(exec).toUtf8())) return fail(entry);
    if (!WriteFile(MimeXmlPath(r), MimeTypeXml().toUtf8())) return fail(MimeXmlPath(r));
    if (!SetDefaultHandler(r.mimeAppsList, QLatin1String(kDesktopFile)))
        return fail(r.mimeAppsList);
    for (const IconFile& icon : IconFiles()) {
        const QString target = r.dataDir + u'/' + icon.target;
        if (!WriteFile(target, Resource(icon.resource))) return fail(target);
    }
    RefreshCaches(r);
    return true;
}

// Goes on after a failure to remove as much as it can, and reports the first path that failed.
bool Unregister(const Registration& r, QString* error) {
    QString failed;
    auto remove = [&](const QString& path) {
        if (!RemoveFile(path) && failed.isEmpty()) failed = path;
    };
    remove(DesktopEntryPath(r));
    remove(MimeXmlPath(r));
    if (!SetDefaultHandler(r.mimeAppsList, QString()) && failed.isEmpty()) failed = r.mimeAppsList;
    for (const IconFile& icon : IconFiles()) remove(r.dataDir + u'/' + icon.target);
    // Runs after a partial failure too, so the caches match whatever was removed.
    RefreshCaches(r);
    if (failed.isEmpty()) return true;
    if (error) *error = QDir::toNativeSeparators(failed);
    return false;
}

}  // namespace sv::xdg
