#pragma once
// The records: pre-saved films and played addresses. During a run they are
// the rows of the Records window's list; between runs they are one GBK text
// file of lines "name----address" CR LF, top row first, and no file at all
// when there are none.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

struct RecordEntry {
    std::string name;         // GBK
    std::string playAddress;  // GBK
    bool operator==(const RecordEntry&) const = default;
};

inline constexpr std::string_view kRecordSeparator = "----";

// The entries of a records file's bytes, in file order. Pieces between
// CR LFs with other than exactly one separator are skipped; nothing is
// trimmed.
std::vector<RecordEntry> ParseRecords(std::string_view bytes);

// The file bytes for `entries`: one line each, every line ended by CR LF.
std::string ComposeRecords(const std::vector<RecordEntry>& entries);

// True when the entry's line reads back as the same entry: no separator
// and no line break in either field, and no name ending in '-' (which would
// merge into the separator).
bool IsStorableRecord(std::string_view name, std::string_view playAddress);

// The manual add's reading of a typed text: the name before the first
// separator, the address after it. None without a separator.
std::optional<RecordEntry> SplitManualRecord(std::string_view text);

// The entries of the records file; none when it does not exist or cannot
// be read.
std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file);

// Replaces the records file by `entries` so that it is always either the
// old or the new list, whatever happens meanwhile: a sibling temporary file
// is written, flushed to disk and renamed over it. An empty list removes
// the file. False when the file could not be replaced; it is then as before.
bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries);

// The rows of the records list: new entries go on top, and an entry that
// could not be stored faithfully is never added.
class RecordList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    // The entry at `row` (0-based); none outside the list.
    std::optional<RecordEntry> EntryAt(int row) const;
    const std::vector<RecordEntry>& Entries() const { return entries_; }

    // False (and nothing added) when the entry is not storable.
    bool AddAtTop(std::string name, std::string playAddress);
    // False when `row` is outside the list (-1: no selection).
    bool Remove(int row);
    void RemoveAll() { entries_.clear(); }
    // The load at start-up: `entries` go below the rows there, in order.
    void Append(std::vector<RecordEntry> entries);

private:
    std::vector<RecordEntry> entries_;
};

}  // namespace xinglan
