/*
 * Writes a small text dump with a backtrace when the process gets a fatal signal, and finds the
 * newest dump on a later run. Install prepares the path prefix, the version text and the unwinder
 * while the program is healthy, and registers the handler last. OnFatalSignal then works only with
 * these global buffers and its own stack, and finally lets the signal end the process.
 * TakeUnreportedDump looks in the same folder and remembers in the settings which dump it handed
 * out.
 */
#include "app/crash_handler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstring>

#include "app/private_folder.h"

namespace crash {
namespace {

// Everything the handler needs is prepared before a fault: it may only call
// async-signal-safe functions.
char g_prefix[4096];  // "<dump folder>/SumvelleMiniDump-<version>-"
char g_version[64];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Appends at position at and returns the new end, so calls can be chained. Text that does not fit
// is cut off, and the buffer stays terminated as long as at is below size.
size_t AppendText(char* buf, size_t at, size_t size, const char* text) {
    while (*text && at + 1 < size) buf[at++] = *text++;
    buf[at] = '\0';
    return at;
}

// Digits come out lowest first and are copied in reverse: 507 is collected as 7, 0, 5 and written
// as "507". The do loop runs at least once, so 0 gives "0". Written by hand because snprintf is
// not on the list of functions allowed in a signal handler.
size_t AppendNumber(char* buf, size_t at, size_t size, unsigned long long n) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n && count < 24);
    while (count > 0 && at + 1 < size) buf[at++] = digits[--count];
    buf[at] = '\0';
    return at;
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        // write may take only part of the text, so the loop goes on with the rest. An error ends
        // the attempt, leaving a shorter dump.
        const ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void OnFatalSignal(int sig) {
    // Wall-clock time: unlike a tick count it does not repeat after a reboot.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec / 1000000);
    char stem[4200];
    // The inner call copies the prefix and returns its end, which is where the milliseconds are
    // appended.
    AppendNumber(stem, AppendText(stem, 0, sizeof stem, g_prefix), sizeof stem, ms);
    char path[4300];
    const int fd = CreateDumpFile(stem, path, sizeof path);
    if (fd >= 0) {
        char head[256];
        size_t h = AppendText(head, 0, sizeof head, "Sumvelle ");
        h = AppendText(head, h, sizeof head, g_version);
        h = AppendText(head, h, sizeof head, " signal ");
        h = AppendNumber(head, h, sizeof head, static_cast<unsigned long long>(sig));
        h = AppendText(head, h, sizeof head, " pid ");
        h = AppendNumber(head, h, sizeof head, static_cast<unsigned long long>(getpid()));
        h = AppendText(head, h, sizeof head, "\n");
        WriteAll(fd, head, h);
        void* frames[128];
        const int count = backtrace(frames, 128);
        // This variant writes straight to the file; backtrace_symbols would allocate memory, and
        // the heap may be damaged at this point.
        backtrace_symbols_fd(frames, count, fd);
        fsync(fd);
        close(fd);
    }
    // Let the process end as it would have without us.
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one stays pending and takes its
    // default action once the handler returns.
    raise(sig);
}

QString DumpPattern() { return QStringLiteral("SumvelleMiniDump-*.dmp"); }

}  // namespace

// Tries "stem.dmp", then "stem-1.dmp" up to "stem-99.dmp". O_EXCL makes open fail on a name that
// exists, so an earlier dump is not overwritten. Only that failure leads to the next name; any
// other ends the search with -1. The signal handler calls this, so it must keep to calls allowed
// there.
int CreateDumpFile(const char* stem, char* path, std::size_t size) {
    for (unsigned n = 0; n < 100; ++n) {
        size_t at = AppendText(path, 0, size, stem);
        if (n > 0) at = AppendNumber(path, AppendText(path, at, size, "-"), size, n);
        AppendText(path, at, size, ".dmp");
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

QString DumpFolder(bool create) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // An empty result means there is no usable folder. The data folder is only made when create is
    // set, so looking for dumps does not create it.
    if (data.isEmpty() || (create && !QDir().mkpath(data))) return {};
    const QString folder = data + QStringLiteral("/CrashDumps");
    return sv::EnsurePrivateFolder(folder, create ? sv::FolderMode::Create : sv::FolderMode::Existing) ? folder
                                                                                                       : QString();
}

void Install(const QString& versionText) {
    const QString folder = DumpFolder(true);
    if (folder.isEmpty()) return;
    const QString prefix = folder + QStringLiteral("/SumvelleMiniDump-%1-").arg(versionText);
    const QByteArray encoded = QFile::encodeName(prefix);
    // A prefix too long for the buffer leaves the handlers uninstalled, rather than having dumps
    // written under a path cut short.
    if (static_cast<size_t>(encoded.size()) + 64 >= sizeof g_prefix) return;
    std::memcpy(g_prefix, encoded.constData(), static_cast<size_t>(encoded.size()) + 1);
    const QByteArray version = versionText.toLatin1().left(sizeof g_version - 1);
    // One byte more than the size is copied to include the terminator, which left() above has made
    // room for.
    std::memcpy(g_version, version.constData(), static_cast<size_t>(version.size()) + 1);

    // backtrace loads its unwinder on first use; do that now, not inside the handler.
    void* warm[4];
    backtrace(warm, 4);

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // The default action is restored as the handler starts, so the same fault inside the handler
    // ends the process instead of running it again.
    action.sa_flags = SA_RESETHAND;
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

QString TakeUnreportedDump() {
    const QString folder = DumpFolder(false);
    if (folder.isEmpty()) return {};
    QString newest;
    QDateTime newestTime;
    for (const QString& name : QDir(folder).entryList({DumpPattern()}, QDir::Files | QDir::System | QDir::Hidden)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!sv::IsOwnRegularFile(path)) continue;
        const QDateTime time = QFileInfo(path).lastModified();
        if (newest.isEmpty() || time > newestTime) {
            newest = path;
            newestTime = time;
        }
    }
    if (newest.isEmpty()) return {};
    QSettings settings(QStringLiteral("QOR Software GmbH"), QStringLiteral("QOR Sumvelle"));
    settings.beginGroup(QStringLiteral("Settings"));
    const QString key = QStringLiteral("LastCrashDumpReported");
    const QString name = QFileInfo(newest).fileName();
    // Only the name of the last dump handed out is kept, and it is stored before returning. Each
    // new dump is therefore offered once, and when several have piled up only the newest of them
    // is.
    if (settings.value(key).toString() == name) return {};
    settings.setValue(key, name);
    return newest;
}

}  // namespace crash
