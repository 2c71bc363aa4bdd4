#include "net/site_store.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "files/durable_file.h"
#include "net/mirrors.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

// The choices of every run so far and the thread that writes them.
class MirrorChoiceWriter {
public:
    // The choices kept in `file`. Taken again (the sites changed), the same
    // file's choices are those in memory, which a write may not have
    // reached yet: nothing waits for the disk here.
    std::map<std::string, std::string> Open(const fs::path& file) {
        std::lock_guard lock(mutex_);
        if (opened_ && file == file_) return choices_;
        opened_ = true;
        file_ = file;
        choices_.clear();
        if (!file.empty())
            if (const auto text = ReadWholeFile(file))
                for (auto& [first, chosen] : ParseMirrorChoices(*text)) choices_[first] = chosen;
        return choices_;
    }

    void Keep(const std::string& first, const std::string& chosen) {
        std::lock_guard lock(mutex_);
        choices_[first] = chosen;
        if (file_.empty()) return;
        ++wanted_;
        if (!thread_.joinable()) thread_ = std::thread([this] { Write(); });
        woken_.notify_all();
    }

    void Flush() {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return done_ == wanted_; });
    }

private:
    void Write() {
        std::unique_lock lock(mutex_);
        for (;;) {
            woken_.wait(lock, [this] { return done_ != wanted_; });
            const unsigned long upTo = wanted_;
            const fs::path file = file_;
            const std::string text = MirrorChoicesText({choices_.begin(), choices_.end()});
            lock.unlock();
            ReplaceFileDurably(file, text);
            lock.lock();
            done_ = upTo;
            written_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_, written_;
    bool opened_ = false;
    fs::path file_;
    std::map<std::string, std::string> choices_;
    unsigned long wanted_ = 0;  // changes asked for
    unsigned long done_ = 0;    // changes on disk
    std::thread thread_;
};

// A request may report a choice at exit, after statics are gone: the writer
// lives as long as the process.
MirrorChoiceWriter& Writer() {
    static MirrorChoiceWriter* writer = new MirrorChoiceWriter;
    return *writer;
}

}  // namespace

std::optional<std::string> ReadKeptSiteTable(const fs::path& tableFile) {
    if (tableFile.empty()) return std::nullopt;
    return ReadWholeFile(tableFile);
}

bool KeepSiteTable(const fs::path& tableFile, std::string_view text) {
    return !tableFile.empty() && !ReplaceFileDurably(tableFile, text);
}

void DropKeptSiteTable(const fs::path& tableFile) {
    if (tableFile.empty()) return;
    std::error_code ec;
    if (fs::remove(tableFile, ec)) SyncDirectory(tableFile.parent_path());
}

void UseMirrors(const Sites& sites, const fs::path& mirrorsFile) {
    const std::map<std::string, std::string> kept = Writer().Open(mirrorsFile);
    std::vector<MirrorGroup> groups;
    for (const auto& [key, addresses] : sites.mirrors) {
        const auto choice = kept.find(addresses.front());
        groups.push_back({addresses, choice == kept.end() ? std::string() : choice->second});
    }
    SetMirrorGroups(std::move(groups));
    SetMirrorChoiceListener(
        [](const std::string& first, const std::string& chosen) { Writer().Keep(first, chosen); });
}

void FlushMirrorChoices() { Writer().Flush(); }

}  // namespace xinglan
