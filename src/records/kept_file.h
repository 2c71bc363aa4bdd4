#pragma once
// A small file kept beside the records (where films were left; later the
// intro and outro marks), written as the records are: a private temporary,
// synced, renamed over the old file. Writes run on a thread of the file's
// own, never on its owner's: the owner hands over the whole new bytes and
// goes on. Only the latest bytes handed over are written; a failed write
// leaves the old file, and the next bytes try again.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace xinglan {

class KeptFile {
public:
    explicit KeptFile(std::filesystem::path file);
    // Writes what was handed over and not yet written, then ends its thread.
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    const std::filesystem::path& File() const { return file_; }
    // The file's bytes now; nothing when it is missing or unreadable.
    std::optional<std::string> Read() const;
    // `bytes` become the file's, soon, on the file's own thread.
    void Write(std::string bytes);
    // Returns once everything handed over so far has been written (or has
    // failed to be).
    void Flush();
    // How many writes have ended, well or not.
    int WritesDone() const;

private:
    void WriteLoop(std::stop_token stop);

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    int writesDone_ = 0;
    std::jthread writer_;  // last: it starts once the rest is made
};

}  // namespace xinglan
