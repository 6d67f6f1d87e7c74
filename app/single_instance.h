#pragma once
// One running instance per user and version: a lock file in the user's runtime
// folder decides which process is first; the first listens on a local socket that
// only the same user can reach, and later starts send it one UTF-16 text (a path,
// an empty text, or kTerminate) and exit.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char16_t* kTerminate = u"***TERMINATE***";
    static constexpr int kMaxMessageBytes = 65536;

    explicit SingleInstance(const QString& identity, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The per-user runtime folder (XDG_RUNTIME_DIR).
    static QString RuntimeFolder();
    QString lockPath() const;
    QString serverPath() const;

    // True when this process is the first instance (it then holds the lock until Release).
    bool TryLock();
    bool ownsLock() const { return ownsLock_; }
    // Opens the channel that later starts send to; false when it cannot listen.
    bool Listen();
    void Release();

    // Sends text to the first instance: up to tries attempts, intervalMs apart,
    // then gives up silently (false).
    static bool Send(const QString& identity, const QString& text, int tries = 50, int intervalMs = 100);

signals:
    void messageReceived(const QString& text);

private:
    void OnNewConnection();

    QString identity_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    bool ownsLock_ = false;
};
