#pragma once
// Writes files on a worker thread so that typing never waits for the disk. Each
// file has at most one write in flight; a newer request for a file replaces the
// older one that has not started yet, so the latest text always wins. Writes go
// through WriteFileAtomically (temporary file, flush, rename).

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sv {

class BackgroundWriter {
public:
    // Called on the worker thread after each write or removal: the path, whether
    // it succeeded and why not.
    using Done = std::function<void(const std::string& path, bool ok, const std::string& error)>;

    explicit BackgroundWriter(Done done = {});
    // Finishes what is queued, then stops the worker.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues bytes for path; mode, when not 0, is given to the file after it was
    // written (the folder should already keep others out).
    void Write(const std::string& path, std::string bytes, unsigned mode = 0);
    // The same with bytes made on the worker (a big text is encoded off the
    // caller's thread); a make that runs out of memory fails the write.
    void Write(const std::string& path, std::function<std::string()> make, unsigned mode = 0);
    // Queues the removal of path (a missing file counts as removed).
    void Remove(const std::string& path);
    // Drops what is queued for path and waits until no write of it is in flight,
    // so that the caller may write it itself.
    void Cancel(const std::string& path);
    // Waits until everything queued so far is on the disk.
    void Flush();

private:
    struct Job {
        bool remove = false;
        std::string bytes;
        unsigned mode = 0;
        std::function<std::string()> make;  // when set, makes bytes
    };
    void Queue(const std::string& path, Job job);
    void Run();

    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::string, Job> pending_;
    std::deque<std::string> order_;
    std::string current_;  // the file being written, empty when none
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace sv
