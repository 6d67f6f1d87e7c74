/*
 * Writes and deletes files on one worker thread, so that callers need not wait for the disk. A
 * queued job sits in pending_ under its path while order_ holds the turn of that path; both change
 * together under mutex_. Run takes one job at a time and does the file work with the mutex
 * released. wake_ announces work or the stop, and idle_ tells Cancel and Flush that a job has
 * ended.
 */
#include "document/background_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "document/text_codec.h"

namespace sv {

// The thread starts during initialisation, which follows the order of declaration, so worker_ has
// to be declared after the members that Run uses.
BackgroundWriter::BackgroundWriter(Done done)
    : done_(std::move(done)), worker_([this] { Run(); }) {}

// Run leaves only once the queue is empty, so jobs still waiting are carried out and the join may
// take a while.
BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void BackgroundWriter::Queue(const std::string& path, Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A newer job for a waiting path replaces the older one and keeps its turn: a write
        // followed by a removal leaves just the removal.
        if (pending_.find(path) == pending_.end()) order_.push_back(path);
        pending_[path] = std::move(job);
    }
    wake_.notify_all();
}

void BackgroundWriter::Write(const std::string& path, std::string bytes, unsigned mode) {
    Queue(path, Job{false, std::move(bytes), mode, {}});
}

// make is called on the worker thread without the mutex, so whatever it captures must still be
// alive and usable there.
void BackgroundWriter::Write(const std::string& path, std::function<std::string()> make, unsigned mode) {
    Queue(path, Job{false, {}, mode, std::move(make)});
}

void BackgroundWriter::Remove(const std::string& path) {
    Queue(path, Job{true, {}, 0, {}});
}

void BackgroundWriter::Cancel(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pending_.erase(path) > 0) std::erase(order_, path);
    // A job already under way cannot be recalled, so this waits for it to end; other paths are not
    // waited for.
    idle_.wait(lock, [&] { return !busy_ || current_ != path; });
}

void BackgroundWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return order_.empty() && !busy_; });
}

void BackgroundWriter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !order_.empty(); });
        if (order_.empty()) return;  // stopping with nothing left
        current_ = order_.front();
        order_.pop_front();
        Job job = std::move(pending_[current_]);
        pending_.erase(current_);
        busy_ = true;
        const std::string path = current_;
        lock.unlock();

        bool ok = true;
        std::string error;
        if (job.remove) {
            // A file that is already gone counts as removed.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                ok = false;
                error = std::strerror(errno);
            }
        } else {
            if (job.make) {
                try {
                    job.bytes = job.make();
                } catch (const std::bad_alloc&) {
                    ok = false;
                    error = "not enough memory to write the file";
                }
                job.make = nullptr;  // what it holds goes now, not with the next job
            }
            if (ok) ok = WriteFileAtomically(path, job.bytes, &error);
            // Mode 0 leaves the permissions alone; a failed chmod does not make the write count as
            // failed.
            if (ok && job.mode != 0) (void)::chmod(path.c_str(), job.mode);
        }
        // Runs on the worker thread while busy_ is still set, so the callback must not call Flush,
        // or Cancel for this path: it would wait for itself.
        if (done_) done_(path, ok, error);

        lock.lock();
        busy_ = false;
        current_.clear();
        idle_.notify_all();
    }
}

}  // namespace sv
