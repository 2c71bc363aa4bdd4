/*
 * Holds the records as views. The bytes of added rows live in storage_, and those of loaded files
 * in files_. Compose writes the rows back through ComposeRecords, and EntryAt and Entries copy
 * views into owning entries.
 */
#include "records/record_list.h"

namespace xinglan {

std::optional<RecordEntry> RecordList::EntryAt(int row) const {
    if (row < 0 || row >= Count()) return std::nullopt;
    const RecordView v = At(row);
    return RecordEntry{std::string(v.name), std::string(v.playAddress)};
}

std::vector<RecordEntry> RecordList::Entries() const {
    std::vector<RecordEntry> entries;
    entries.reserve(rows_.size());
    for (const RecordView& v : rows_) entries.push_back({std::string(v.name), std::string(v.playAddress)});
    return entries;
}

std::string RecordList::Compose() const { return ComposeRecords(rows_); }

bool RecordList::AddAtTop(std::string name, std::string playAddress) {
    if (!IsStorableRecord(name, playAddress)) return false;
    // Kept as they came, never copied: a field may be megabytes long.
    const std::string& keptName = storage_.emplace_back(std::move(name));
    const std::string& keptAddress = storage_.emplace_back(std::move(playAddress));
    // The new row goes first, so row 0 is the most recent add.
    rows_.insert(rows_.begin(), RecordView{keptName, keptAddress});
    return true;
}

bool RecordList::Remove(int row) {
    if (row < 0 || row >= Count()) return false;
    // Only the view is erased; the bytes it pointed into are not freed here.
    rows_.erase(rows_.begin() + row);
    return true;
}

void RecordList::RemoveAll() {
    rows_.clear();
    storage_.clear();
}

int RecordList::AppendFile(std::shared_ptr<const std::string> bytes) {
    const std::string& kept = *files_.emplace_back(std::move(bytes));
    std::vector<RecordView> rows = ParseRecordViews(kept);
    const int added = static_cast<int>(rows.size());
    // An empty list takes the parsed views whole instead of copying them; otherwise they go below
    // the existing rows.
    if (rows_.empty()) {
        rows_ = std::move(rows);
    } else {
        rows_.insert(rows_.end(), rows.begin(), rows.end());
    }
    return added;
}

}  // namespace xinglan
