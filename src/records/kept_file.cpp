/*
 * Runs the writes of one file on its own jthread. Write leaves only the latest bytes in pending_,
 * under mutex_. WriteLoop takes them and writes them with the lock released. Flush waits on the
 * same condition variable until nothing is pending or being written.
 */
#include "records/kept_file.h"

#include <utility>

#include "files/durable_file.h"

namespace xinglan {

KeptFile::KeptFile(std::filesystem::path file)
    : file_(std::move(file)), writer_([this](std::stop_token stop) { WriteLoop(stop); }) {}

// Flushing before the stop request means nothing handed over is dropped; the jthread then joins as
// it is destroyed.
KeptFile::~KeptFile() {
    Flush();
    writer_.request_stop();
    changed_.notify_all();
}

std::optional<std::string> KeptFile::Read() const {
    if (file_.empty()) return std::nullopt;
    return ReadWholeFile(file_);
}

void KeptFile::Write(std::string bytes) {
    if (file_.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        pending_ = std::move(bytes);
    }
    changed_.notify_all();
}

void KeptFile::Flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_ && !writing_; });
}

int KeptFile::WritesDone() const {
    const std::lock_guard lock(mutex_);
    return writesDone_;
}

void KeptFile::WriteLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [&] { return pending_.has_value(); });
        if (!pending_) return;  // stopped with nothing left
        std::string bytes = std::move(*pending_);
        pending_.reset();
        // pending_ is already empty here, so writing_ is what keeps Flush waiting through the
        // write.
        writing_ = true;
        lock.unlock();
        ReplaceFileDurably(file_, bytes);
        lock.lock();
        writing_ = false;
        ++writesDone_;
        changed_.notify_all();
    }
}

}  // namespace xinglan
