#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace {

QString PathIn(const QString& identity, const char* suffix) {
    return SingleInstance::RuntimeFolder() + QLatin1Char('/') + identity + QLatin1String(suffix);
}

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

// The text up to the first zero unit; nullopt-like false while incomplete.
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

}  // namespace

SingleInstance::SingleInstance(const QString& identity, QObject* parent)
    : QObject(parent), identity_(identity) {}

SingleInstance::~SingleInstance() { Release(); }

QString SingleInstance::RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

QString SingleInstance::lockPath() const { return PathIn(identity_, ".lock"); }
QString SingleInstance::serverPath() const { return PathIn(identity_, ".socket"); }

bool SingleInstance::TryLock() {
    if (ownsLock_) return true;
    QDir().mkpath(RuntimeFolder());
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone counts as stale, never an old one.
    lock_->setStaleLockTime(0);
    ownsLock_ = lock_->tryLock(0);
    if (!ownsLock_) lock_.reset();
    return ownsLock_;
}

bool SingleInstance::Listen() {
    if (!ownsLock_) return false;
    if (server_ && server_->isListening()) return true;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here is from a process that ended.
    QLocalServer::removeServer(serverPath());
    if (!server_->listen(serverPath())) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        QPointer<SingleInstance> self(this);
        auto consume = [self, socket, buffer, done](bool complete) {
            if (*done) return;
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxMessageBytes) {
                *done = true;  // not a message of ours
                socket->abort();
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
}

void SingleInstance::Release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    ownsLock_ = false;
}

bool SingleInstance::Send(const QString& identity, const QString& text, int tries, int intervalMs) {
    const QString path = PathIn(identity, ".socket");
    const QByteArray bytes = Encode(text);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) QThread::msleep(static_cast<unsigned long>(intervalMs));
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(intervalMs)) continue;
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
