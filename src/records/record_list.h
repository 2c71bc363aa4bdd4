#pragma once
// The rows of the records list: new entries go on top, and an entry that
// could not be stored faithfully is never added. Rows read from a file stay
// views into the file's bytes, so a long list costs two allocations.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/record_format.h"

namespace xinglan {

class RecordList {
public:
    RecordList() = default;
    RecordList(RecordList&&) = default;
    RecordList& operator=(RecordList&&) = default;
    RecordList(const RecordList&) = delete;  // rows view into storage_
    RecordList& operator=(const RecordList&) = delete;

    int Count() const { return static_cast<int>(rows_.size()); }
    bool Empty() const { return rows_.empty(); }
    // The fields at `row` (0-based, inside the list).
    RecordView At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The entry at `row`; none outside the list.
    std::optional<RecordEntry> EntryAt(int row) const;
    std::vector<RecordEntry> Entries() const;
    // The records file's bytes for the list.
    std::string Compose() const;

    // False (and nothing added) when the entry is not storable.
    bool AddAtTop(std::string name, std::string playAddress);
    // False when `row` is outside the list (-1: no selection).
    bool Remove(int row);
    void RemoveAll();
    // The entries of a records file's bytes go below the rows there, in
    // file order. Returns how many.
    int AppendFile(std::shared_ptr<const std::string> bytes);
    int AppendFile(std::string bytes) {
        return AppendFile(std::make_shared<const std::string>(std::move(bytes)));
    }

private:
    std::vector<RecordView> rows_;
    std::deque<std::string> storage_;                        // never moves its strings
    std::vector<std::shared_ptr<const std::string>> files_;  // the loaded bytes; RemoveAll keeps them
};

}  // namespace xinglan
