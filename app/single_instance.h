#pragma once
// One running instance per user and version: a lock file in the user's private
// runtime folder decides which process is first; the first listens on a local socket
// that only the same user can reach, and later starts send it one UTF-16 text (a
// path, an empty text, or kTerminate) and exit. Both ends check that the other side
// runs as the same user.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char16_t* kTerminate = u"***TERMINATE***";
    static constexpr int kMaxMessageBytes = 65536;
    // Peers served at once; further ones wait in the socket's backlog.
    static constexpr int kMaxPeers = 16;
    // A peer that sends nothing for this long is dropped.
    static constexpr int kIdleTimeoutMs = 5000;
    // How often the server checks that it still listens (and listens again if not).
    static constexpr int kWatchIntervalMs = 1000;

    enum class LockState { None, Owned, Held, Unavailable };

    explicit SingleInstance(const QString& identity, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's private runtime folder: XDG_RUNTIME_DIR when it is the user's own
    // with mode 700, else "<temp>/sumvelle-<uid>", else "<cache>/sumvelle-runtime-<uid>",
    // each created with mode 700 when missing and refused when it belongs to someone
    // else or grants more rights. Empty when none of them can be used.
    static QString RuntimeFolder();
    QString lockPath() const;
    QString serverPath() const;

    // True when this process is the first instance (it then holds the lock until
    // Release). The lock is an flock on the file, so whatever a file left by an ended
    // process holds (nothing, garbage) does not count. Otherwise lockState() tells
    // whether a live process holds it (Held) or no lock can be had at all (Unavailable).
    bool TryLock();
    bool ownsLock() const { return lockState_ == LockState::Owned; }
    LockState lockState() const { return lockState_; }
    // The process id the holder wrote into the lock file; 0 when unknown.
    long long holderPid() const { return holderPid_; }

    // Opens the channel that later starts send to; false when it cannot listen.
    // Once open it keeps itself open: after a server error or a lost socket file it
    // listens again.
    bool Listen();
    bool isListening() const;
    void Release();
    // For tests: how long a silent peer is kept.
    void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }

    // Sends text to the first instance: up to tries attempts, intervalMs apart,
    // then gives up silently (false). Never talks to a server of another user.
    static bool Send(const QString& identity, const QString& text, int tries = 50, int intervalMs = 100);

signals:
    void messageReceived(const QString& text);

private:
    void TakeConnections();
    void Serve(class QLocalSocket* socket);
    void CheckServer();

    QString identity_;
    QString folder_;  // fixed at construction: the lock and the socket stay together
    int lockFd_ = -1;
    LockState lockState_ = LockState::None;
    long long holderPid_ = 0;
    std::unique_ptr<QLocalServer> server_;
    unsigned long long serverInode_ = 0;
    int peers_ = 0;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QTimer watch_;
};
