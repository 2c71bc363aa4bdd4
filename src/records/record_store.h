#pragma once
// The records: the one place the run keeps the user's pre-saved films and
// played addresses. The store holds the list, what the records file held
// when the run last read or wrote it (the baseline), and the save rules
// (records_file.h). Windows only show it; adding, loading and saving never
// need a window.
//
// Threads: the list is read and changed on its owner's thread (the UI
// thread); observers are told there. A save soon after a change runs on the
// store's own thread and takes the list's bytes under a lock the changes
// also take; saves never overlap.
//
// How the file would grow a field. A line is "name----address" CR LF; a new
// field would go after the address behind a separator of its own that no
// name or address may hold ("name----address\t~field"), and the reader
// would learn to split it off. An older build must keep the lines it cannot
// read: today it finds such a line (two separators, or an address it would
// take whole) and the rules already keep the whole old file in a dated
// backup before they replace it. Before a build writes a new field, the
// save must also carry the lines it does not read from the old file into the
// new one after its own, so that a file passed between a newer and an older
// build loses no line from the records file itself.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "records/record_format.h"
#include "records/record_list.h"
#include "records/records_file.h"

namespace xinglan {

// How soon after a change the program saves the records: a crash loses at
// most about this much.
inline constexpr std::chrono::milliseconds kRecordsSaveDelay{500};

class RecordStore {
public:
    explicit RecordStore(std::filesystem::path file);
    // Ends the saving thread after a save it is in; saves nothing itself.
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const std::filesystem::path& File() const { return file_; }

    // Told before and after each change of the rows, on the owner's thread.
    class Observer {
    public:
        enum class Change { kInsertedAtTop, kRemoved, kReset };
        virtual ~Observer() = default;
        virtual void RowsChanging(Change change, int row) = 0;
        virtual void RowsChanged(Change change, int row) = 0;
    };
    // One observer at a time; null: none.
    void SetObserver(Observer* observer) { observer_ = observer; }

    int Count() const { return list_.Count(); }
    bool Empty() const { return list_.Empty(); }
    RecordView At(int row) const { return list_.At(row); }
    std::optional<RecordEntry> EntryAt(int row) const { return list_.EntryAt(row); }
    std::vector<RecordEntry> Entries() const { return list_.Entries(); }
    // The records file's bytes for the list.
    std::string Compose() const { return list_.Compose(); }

    // False (nothing added) for an entry the records file cannot hold: a
    // name or address holding "----" or a line break, or a name ending '-'.
    bool AddAtTop(std::string name, std::string playAddress);
    // False when `row` is outside the list (-1: no selection).
    bool Remove(int row);
    void RemoveAll();

    // The records file into the list, once; rows added before stay on top.
    void Load();
    bool Loaded() const { return loaded_; }

    // The list into the records file now, on this thread, after any save
    // in progress; false (`why` tells) when it could not be saved. A list
    // whose file was never read is read first, so an early end cannot wipe
    // the file. The file's lock is waited for at most `lockPatience` all
    // told; then the save goes on without it.
    bool Save(std::error_code* why = nullptr, std::chrono::milliseconds lockPatience = kFileTurnPatience);

    // From now on a change is saved `delay` after it (once loaded), on the
    // store's own thread, by the rules of Save. A save that fails is tried
    // again at the next change and at Save.
    void SaveSoonAfterChanges(std::chrono::milliseconds delay);
    // True from a change until the save that covers it has run.
    bool SaveScheduled() const;
    // How many saves have written the file or found it as the list.
    int SavesDone() const { return savesDone_.load(); }

private:
    void Changed();
    void Schedule();
    bool SaveBytes(std::shared_ptr<const std::string> bytes, std::uint64_t change, std::error_code* why,
                   std::chrono::milliseconds lockPatience);
    void SaveLoop(std::stop_token stop);

    const std::filesystem::path file_;
    Observer* observer_ = nullptr;
    RecordList list_;
    bool loaded_ = false;
    // Taken by the changes and by the saving thread while it reads the list.
    mutable std::mutex listMutex_;

    // One save at a time; guards baseline_.
    std::timed_mutex saveMutex_;
    RecordsBaseline baseline_;

    // Counts changes; the last one a save covered.
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<std::uint64_t> saved_{0};
    std::atomic<int> savesDone_{0};

    mutable std::mutex dueMutex_;
    std::condition_variable_any dueChanged_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    bool saving_ = false;
    std::chrono::milliseconds delay_{0};
    std::jthread saver_;
};

}  // namespace xinglan
