#pragma once
// The records: pre-saved films and played addresses. During a run they are
// the rows of the Records window's list; between runs they are one GBK text
// file of lines "name----address" CR LF, top row first, and no file at all
// when there are none. The file is the user's only copy, so a save never
// destroys bytes that did not load as entries.

#include <ctime>
#include <deque>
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

// One entry's fields, viewing the bytes they were read from or kept in.
struct RecordView {
    std::string_view name;
    std::string_view playAddress;
};

inline constexpr std::string_view kRecordSeparator = "----";

// The entries of a records file's bytes, in file order, as views into
// `bytes`. Lines end in CR LF or in LF alone (no entry can hold a line
// break, so both read the same); lines with other than exactly one
// separator are skipped; nothing is trimmed.
std::vector<RecordView> ParseRecordViews(std::string_view bytes);
// True when every line that is not empty loaded as an entry.
bool LoadsCompletely(std::string_view bytes);
// The same as entries of their own.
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

// The records file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> ReadRecordsFile(const std::filesystem::path& file);
// Its entries; none when it does not exist or cannot be read.
std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file);

class RecordList;

// Where a save keeps the old records file: beside it, its name followed by
// the date and time ("lanrec记录.dcb.2026-12-13-0412.bak"); `copy` above 0
// tells a second backup of the same minute apart ("...-0412.2.bak").
std::filesystem::path RecordsBackupPath(const std::filesystem::path& file, std::time_t when, int copy = 0);

// Replaces the records file by `entries` so that it is always either the
// old or the new list, whatever happens meanwhile: a temporary file beside
// the file is written, flushed to disk and renamed over it. Through a
// symbolic link the file it names is replaced and the link stays; the
// file's permissions stay too. Temporaries left by a save that was killed
// are removed.
// The old bytes are never lost: when some of them did not load as entries,
// they are first kept in a backup beside the records path (see
// RecordsBackupPath); an empty list removes the file only when all of it
// loaded. A file without write permission for its owner, or one that is
// not a regular file, is left untouched.
// False when the list could not be saved (a read-only or unreadable file, a
// failed write); the file is then as before.
bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries);
bool SaveRecordsFile(const std::filesystem::path& file, const RecordList& list);

// The rows of the records list: new entries go on top, and an entry that
// could not be stored faithfully is never added. Rows read from a file stay
// views into the file's bytes, so a long list costs two allocations.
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
    // The load at start-up: the entries of a records file's bytes go below
    // the rows there, in file order. Returns how many.
    int AppendFile(std::string bytes);

private:
    std::vector<RecordView> rows_;
    std::deque<std::string> storage_;  // never moves its strings
};

}  // namespace xinglan
