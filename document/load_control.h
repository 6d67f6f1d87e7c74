#pragma once
// A load watched from another thread: how far it has come, and a request to stop.
// The loading thread reports; any thread reads the progress or cancels.

#include <atomic>
#include <cstddef>

namespace sv {

class LoadControl {
public:
    // The load stops at its next check and fails; its tape is to be thrown away.
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // How far the whole load is, 0..1000.
    int Permille() const { return permille_.load(std::memory_order_relaxed); }

    // The loading thread: the next stage covers [from, to) of the whole, in 1/1000.
    void Stage(int from, int to) {
        from_ = from;
        to_ = to;
        permille_.store(from, std::memory_order_relaxed);
    }
    // The loading thread, within a stage: done of total. False once cancelled.
    bool Report(size_t done, size_t total) {
        if (total > 0 && done <= total)
            permille_.store(from_ + static_cast<int>(static_cast<double>(to_ - from_) * static_cast<double>(done) /
                                                     static_cast<double>(total)),
                            std::memory_order_relaxed);
        return !Cancelled();
    }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> permille_{0};
    int from_ = 0;
    int to_ = 1000;
};

}  // namespace sv
