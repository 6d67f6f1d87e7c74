#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <cerrno>

#include "app/private_folder.h"

namespace {

QString PathIn(const QString& folder, const QString& identity, const char* suffix) {
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + identity + QLatin1String(suffix);
}

// Whether the process at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr fd) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           length == sizeof cred && cred.uid == ::geteuid();
}

// Refuses connections from other users before anything is read from them.
class PeerCheckedServer : public QLocalServer {
protected:
    void incomingConnection(quintptr fd) override {
        if (!PeerIsSameUser(static_cast<qintptr>(fd))) {
            ::close(static_cast<int>(fd));
            return;
        }
        QLocalServer::incomingConnection(fd);
    }
};

// UTF-16 little-endian with a terminating zero, as the receiver expects.
QByteArray Encode(const QString& text) {
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

// The text up to the first zero unit; false while incomplete.
bool Decode(const QByteArray& bytes, bool complete, QString* out) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) {
            *out = text;
            return true;
        }
        text.append(QChar(unit));
    }
    if (!complete) return false;
    *out = text;  // a sender that closed without the zero still said what it said
    return true;
}

long long ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    long long pid = 0;
    ssize_t i = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9' && pid < (1LL << 40); ++i) pid = pid * 10 + (text[i] - '0');
    return i > 0 && (i == n || text[i] == '\n') ? pid : 0;
}

unsigned long long InodeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return static_cast<unsigned long long>(st.st_ino);
}

}  // namespace

SingleInstance::SingleInstance(const QString& identity, QObject* parent)
    : QObject(parent), identity_(identity), folder_(RuntimeFolder()) {
    watch_.setInterval(kWatchIntervalMs);
    connect(&watch_, &QTimer::timeout, this, &SingleInstance::CheckServer);
}

SingleInstance::~SingleInstance() { Release(); }

QString SingleInstance::RuntimeFolder() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(xdg) && sv::EnsurePrivateFolder(xdg, sv::FolderMode::Existing)) return xdg;
    // Both fallbacks carry the user id: a name planted by someone else is refused,
    // not shared.
    const QString uid = QString::number(::geteuid());
    const QString temp = QDir::tempPath() + QStringLiteral("/sumvelle-") + uid;
    if (sv::EnsurePrivateFolder(temp, sv::FolderMode::Create)) return temp;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    QDir().mkpath(cache);
    const QString own = cache + QStringLiteral("/sumvelle-runtime-") + uid;
    if (sv::EnsurePrivateFolder(own, sv::FolderMode::Create)) return own;
    return {};
}

QString SingleInstance::lockPath() const { return PathIn(folder_, identity_, ".lock"); }
QString SingleInstance::serverPath() const { return PathIn(folder_, identity_, ".socket"); }

bool SingleInstance::TryLock() {
    if (ownsLock()) return true;
    holderPid_ = 0;
    lockState_ = LockState::Unavailable;
    const QString path = lockPath();
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Our own locks can always be opened; one that cannot (a symlink, no
            // rights) was put there by other means and holds nothing.
            if ((errno == EACCES || errno == EPERM || errno == ELOOP) && ::unlink(name.constData()) == 0) continue;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                lockState_ = LockState::Held;
                holderPid_ = ReadPid(fd);
            }
            ::close(fd);
            return false;
        }
        // The holder before us may have removed the file while we waited for it.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
            if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) < 0) {
                // the pid only serves messages; the flock is the lock
            }
            lockFd_ = fd;
            lockState_ = LockState::Owned;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool SingleInstance::Listen() {
    if (!ownsLock()) return false;
    if (isListening()) return true;
    server_.reset();
    auto server = std::make_unique<PeerCheckedServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(kMaxPeers);
    // We hold the lock, so a socket file left here is from a process that ended.
    QLocalServer::removeServer(serverPath());
    if (!server->listen(serverPath())) return false;
    server_ = std::move(server);
    serverInode_ = InodeOf(serverPath());
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::TakeConnections);
    watch_.start();
    return true;
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening() && serverInode_ != 0 && InodeOf(serverPath()) == serverInode_;
}

void SingleInstance::CheckServer() {
    // A failed accept() closes a QLocalServer for good, and a cleaner may remove its
    // file: either way later starts could no longer reach us.
    if (ownsLock() && !isListening()) Listen();
}

void SingleInstance::TakeConnections() {
    while (server_ && peers_ < kMaxPeers && server_->hasPendingConnections()) {
        if (QLocalSocket* socket = server_->nextPendingConnection()) Serve(socket);
    }
}

void SingleInstance::Serve(QLocalSocket* socket) {
    ++peers_;
    connect(socket, &QObject::destroyed, this, [this] {
        --peers_;
        QTimer::singleShot(0, this, &SingleInstance::TakeConnections);
    });
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->start(idleTimeoutMs_);
    auto drop = [socket, done] {
        *done = true;
        socket->abort();
        socket->deleteLater();
    };
    connect(idle, &QTimer::timeout, socket, drop);
    QPointer<SingleInstance> self(this);
    auto consume = [self, socket, buffer, done, idle, drop](bool complete) {
        if (*done) return;
        idle->start();
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxMessageBytes) {
            drop();  // not a message of ours
            return;
        }
        QString text;
        if (!Decode(*buffer, complete, &text)) return;
        *done = true;
        socket->disconnectFromServer();
        if (self) emit self->messageReceived(text);
    };
    connect(socket, &QLocalSocket::readyRead, socket, [consume] { consume(false); });
    connect(socket, &QLocalSocket::disconnected, socket, [consume, socket] {
        consume(true);
        socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) consume(false);
}

void SingleInstance::Release() {
    watch_.stop();
    server_.reset();  // closing removes the socket file
    if (lockFd_ >= 0) {
        // Removed while still held, so that nobody takes over a name about to vanish.
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
    lockState_ = LockState::None;
}

bool SingleInstance::Send(const QString& identity, const QString& text, int tries, int intervalMs) {
    const QString path = PathIn(RuntimeFolder(), identity, ".socket");
    if (path.isEmpty()) return false;
    const QByteArray bytes = Encode(text);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) QThread::msleep(static_cast<unsigned long>(intervalMs));
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(intervalMs)) continue;
        // Only our own user's instance may learn which files we open.
        if (!PeerIsSameUser(socket.socketDescriptor())) return false;
        socket.write(bytes);
        bool written = true;
        while (written && socket.bytesToWrite() > 0) written = socket.waitForBytesWritten(2000);
        if (!written) continue;
        // The receiver closes once it has the whole text.
        if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(2000);
        return true;
    }
    return false;
}
