#pragma once
// What later starts hand over (paths, an empty text, the terminate request), done one
// at a time from the event loop. However many arrive, nothing recurses and no box
// lands on top of another: while any modal window is up the queue waits, and the
// errors of all files opened in one run of the queue are shown in a single box.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class CDocManager;
class CSumvelleDoc;

class InstanceInbox : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 256;       // further requests are dropped and counted
    static constexpr int kMaxPathLength = 4096;  // longer texts name no file
    static constexpr int kMaxErrorsShown = 5;
    static constexpr int kTextMoreErrors = 62202;  // "%d" further failures
    static constexpr int kTextDropped = 62203;     // "%d" dropped requests

    explicit InstanceInbox(CDocManager& docs, QObject* parent = nullptr);

    std::function<void()> onTerminate;  // close through the normal path (save prompts)
    std::function<void()> onBringToFront;
    std::function<void(CSumvelleDoc*)> onActivate;

    void Post(const QString& text);
    int queued() const { return static_cast<int>(queue_.size()); }

private:
    void Drain();
    void Handle(const QString& text);
    void ShowErrors();

    CDocManager& docs_;
    QStringList queue_;
    QStringList errors_;
    int dropped_ = 0;
    bool busy_ = false;
    QTimer timer_;
};
