#pragma once
// How a worker thread reaches a window: results are queued to the window's thread
// while the window lives; once it detaches (closed, destroyed, cancelled) they are
// dropped. The cancelled flag is read by the worker between waits.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sv::update {

class WorkerLink : public std::enable_shared_from_this<WorkerLink> {
public:
    explicit WorkerLink(QObject* receiver) : receiver_(receiver) {}

    std::atomic<bool> cancelled{false};

    // Main thread: the receiver goes away or gives up; later posts are dropped.
    void Detach() {
        cancelled = true;
        std::lock_guard<std::mutex> lock(mutex_);
        receiver_ = nullptr;
    }
    bool Attached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return receiver_ != nullptr;
    }

    // Worker thread: runs fn on the receiver's thread unless detached by then.
    void Post(std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!receiver_) return;
        auto self = shared_from_this();
        // Queued to the receiver: Qt drops the call if the receiver is deleted first.
        QMetaObject::invokeMethod(
            receiver_,
            [self, fn = std::move(fn)] {
                if (self->Attached()) fn();
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    QObject* receiver_;
};

// Starts work on a thread of its own that nobody waits for: a hanging server must
// never hold the program's exit.
inline void StartWorker(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace sv::update
