/*
 * Changes take listMutex_ around the list edit, tell the observer before and after, and count
 * themselves in changes_. Schedule sets a due time that SaveLoop waits for on the store's thread;
 * it then composes the list under listMutex_ and writes under saveMutex_, as Save does on the
 * caller's thread, so saves never overlap. saved_ holds the highest change count a save covered,
 * so changes_ != saved_ means unsaved rows. Nothing is scheduled until Load has run.
 */
#include "records/record_store.h"

#include <algorithm>

namespace xinglan {

namespace {

// How long Save waits for a save of the store's own thread to end; such a
// save waits for the lock at most kFileTurnPatience itself.
constexpr std::chrono::seconds kOtherSaveWait{10};

}  // namespace

RecordStore::RecordStore(std::filesystem::path file) : file_(std::move(file)) {}

RecordStore::~RecordStore() = default;

bool RecordStore::AddAtTop(std::string name, std::string playAddress) {
    if (!IsStorableRecord(name, playAddress)) return false;
    if (observer_) observer_->RowsChanging(Observer::Change::kInsertedAtTop, 0);
    {
        const std::lock_guard lock(listMutex_);
        list_.AddAtTop(std::move(name), std::move(playAddress));
    }
    if (observer_) observer_->RowsChanged(Observer::Change::kInsertedAtTop, 0);
    Changed();
    return true;
}

bool RecordStore::Remove(int row) {
    // Checked here so the observer is never told of a removal that will not happen.
    if (row < 0 || row >= list_.Count()) return false;
    if (observer_) observer_->RowsChanging(Observer::Change::kRemoved, row);
    {
        const std::lock_guard lock(listMutex_);
        list_.Remove(row);
    }
    if (observer_) observer_->RowsChanged(Observer::Change::kRemoved, row);
    Changed();
    return true;
}

void RecordStore::RemoveAll() {
    // An empty list sends no notification, counts no change and schedules no save.
    if (list_.Empty()) return;
    if (observer_) observer_->RowsChanging(Observer::Change::kReset, 0);
    {
        const std::lock_guard lock(listMutex_);
        list_.RemoveAll();
    }
    if (observer_) observer_->RowsChanged(Observer::Change::kReset, 0);
    Changed();
}

void RecordStore::Load() {
    if (loaded_) return;
    std::optional<std::string> bytes = ReadRecordsFile(file_);
    RecordsBaseline found;
    if (bytes) {
        auto shared = std::make_shared<const std::string>(std::move(*bytes));
        found = {RecordsBaseline::Kind::kBytes, shared};
        if (observer_) observer_->RowsChanging(Observer::Change::kReset, 0);
        {
            const std::lock_guard lock(listMutex_);
            // File rows go below any rows added before the load, so those stay on top.
            list_.AppendFile(std::move(shared));
        }
        if (observer_) observer_->RowsChanged(Observer::Change::kReset, 0);
    } else {
        // A file that is there but could not be read is kept whole by the
        // save.
        std::error_code ec;
        // A failed existence check counts as a file that is there.
        if (std::filesystem::exists(file_, ec) || ec) found.kind = RecordsBaseline::Kind::kUnreadable;
    }
    {
        const std::lock_guard lock(saveMutex_);
        baseline_ = std::move(found);
    }
    loaded_ = true;
    // Rows added before the load are a change the file has not seen.
    if (changes_ != saved_) Schedule();
}

bool RecordStore::SaveBytes(std::shared_ptr<const std::string> bytes, std::uint64_t change,
                            std::error_code* why, std::chrono::milliseconds lockPatience) {
    RecordsBaseline after;
    // `after` is what the disk holds once the save succeeds, and it becomes the baseline the next
    // save compares against.
    if (!SaveRecordsFile(file_, std::move(bytes), baseline_, why, &after, lockPatience)) return false;
    baseline_ = std::move(after);
    // saved_ only rises. A Save that read change 3 before the loop saved change 5 leaves it at 5.
    std::uint64_t covered = saved_.load();
    while (covered < change && !saved_.compare_exchange_weak(covered, change)) {
    }
    ++savesDone_;
    return true;
}

bool RecordStore::Save(std::error_code* why, std::chrono::milliseconds lockPatience) {
    const auto start = std::chrono::steady_clock::now();
    Load();
    // Read before composing, so the count never claims changes the bytes lack.
    const std::uint64_t change = changes_.load();
    auto bytes = std::make_shared<const std::string>(list_.Compose());
    std::unique_lock lock(saveMutex_, std::defer_lock);
    if (!lock.try_lock_for(kOtherSaveWait)) {
        if (why) *why = std::make_error_code(std::errc::timed_out);
        return false;
    }
    // Time spent waiting for another save comes off the lock patience: 3000 ms with 1200 waited
    // leaves 1800; 4000 waited leaves 0.
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return SaveBytes(std::move(bytes), change, why,
                     std::max(std::chrono::milliseconds(0), lockPatience - waited));
}

void RecordStore::Changed() {
    ++changes_;
    Schedule();
}

void RecordStore::Schedule() {
    // Before the load, or with no saving thread, nothing is due; Load and SaveSoonAfterChanges
    // schedule later.
    if (!loaded_ || !saver_.joinable()) return;
    const std::lock_guard lock(dueMutex_);
    // A due time already set is kept, so steady changes cannot keep postponing the save.
    if (!due_) due_ = std::chrono::steady_clock::now() + delay_;
    dueChanged_.notify_all();
}

void RecordStore::SaveSoonAfterChanges(std::chrono::milliseconds delay) {
    delay_ = delay;
    if (!saver_.joinable()) saver_ = std::jthread([this](std::stop_token stop) { SaveLoop(stop); });
    if (changes_ != saved_) Schedule();
}

bool RecordStore::SaveScheduled() const {
    const std::lock_guard lock(dueMutex_);
    // saving_ keeps this true while the loop is writing, after due_ is cleared.
    return due_.has_value() || saving_;
}

void RecordStore::SaveLoop(std::stop_token stop) {
    std::unique_lock lock(dueMutex_);
    while (!stop.stop_requested()) {
        if (!due_) {
            dueChanged_.wait(lock, stop, [&] { return due_.has_value(); });
            continue;
        }
        const auto due = *due_;
        // True when due_ was cleared or moved, so the loop waits again; false on timeout or stop.
        if (dueChanged_.wait_until(lock, stop, due, [&] { return !due_ || *due_ != due; })) continue;
        if (stop.stop_requested()) break;
        due_.reset();
        saving_ = true;
        // Released so Schedule and SaveScheduled are not held up by the write.
        lock.unlock();
        const std::uint64_t change = changes_.load();
        // Saved since (by Save): nothing to do.
        if (saved_.load() < change) {
            std::shared_ptr<const std::string> bytes;
            {
                const std::lock_guard listLock(listMutex_);
                bytes = std::make_shared<const std::string>(list_.Compose());
            }
            // Waits for a Save on the owner's thread to finish first.
            const std::lock_guard saveLock(saveMutex_);
            // Save may have covered it meanwhile.
            if (saved_.load() < change) SaveBytes(std::move(bytes), change, nullptr, kFileTurnPatience);
        }
        lock.lock();
        saving_ = false;
    }
}

}  // namespace xinglan
