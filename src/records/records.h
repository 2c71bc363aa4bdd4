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
#include <system_error>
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

// What the records path held when this run loaded it. The save compares the
// disk with it: a file that changed since (another copy of the program, a
// backup restored by hand) is someone's records too.
struct RecordsBaseline {
    enum class Kind {
        kNoFile,      // nothing was there
        kBytes,       // `bytes` were read
        kUnreadable,  // a file was there but could not be read
    };
    Kind kind = Kind::kNoFile;
    std::string_view bytes;
    // True when `disk` (none: no file) is what was loaded.
    bool Holds(const std::optional<std::string>& disk) const;
};

// Replaces the records file by `entries` so that it is always either the
// old or the new list, whatever happens meanwhile: a temporary file beside
// the file is written, flushed to disk and renamed over it. Through a
// symbolic link the file it names is replaced and the link stays; the
// file's permissions stay too, and temporaries and backups have them from
// their first byte. Temporaries left by a save that was killed are removed;
// one that a running save still holds (it stays locked while written) is
// left alone.
// The old bytes are never lost. When the file on disk is not what the run
// loaded (`loaded`), or some of its lines did not load as entries, it is
// first kept whole in a backup beside the records path (see
// RecordsBackupPath). An empty list removes the file only when it still
// holds what was loaded, after backing up any lines that did not load; a
// file that changed since the load stays. A file without write permission
// for its owner, or one that is not a regular file, is left untouched.
// False when the list could not be saved (a read-only or unreadable file, a
// failed write, a full disk; `why` tells); the file is then as before.
bool SaveRecordsFile(const std::filesystem::path& file, std::string_view listBytes, const RecordsBaseline& loaded,
                     std::error_code* why = nullptr);
// The list's own baseline: what its AppendFile took in.
bool SaveRecordsFile(const std::filesystem::path& file, const RecordList& list, std::error_code* why = nullptr);
// As if the file on disk now were what the run loaded: only lines that do
// not load are backed up.
bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries);

// Where a list that could not be saved at close goes instead: `folder` /
// "lanrec记录-未保存-YYYYMMDD-HHMM.dcb" (local time), "-2" and on before
// ".dcb" when that name is taken. Same format as the records file; never
// replaces a file. The path, or none (`why` tells).
std::optional<std::filesystem::path> SaveRecordsFallback(const std::filesystem::path& folder,
                                                         std::string_view listBytes, std::time_t when,
                                                         std::error_code* why = nullptr);
std::filesystem::path RecordsFallbackPath(const std::filesystem::path& folder, std::time_t when, int copy = 0);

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
    // the rows there, in file order, and the bytes become the baseline the
    // save compares the disk with. Returns how many.
    int AppendFile(std::string bytes);
    // The load found a file it could not read.
    void LoadedUnreadableFile() { baseline_.kind = RecordsBaseline::Kind::kUnreadable; }
    // What the records path held at the load; no file until AppendFile.
    const RecordsBaseline& Baseline() const { return baseline_; }

private:
    std::vector<RecordView> rows_;
    std::deque<std::string> storage_;  // never moves its strings
    std::deque<std::string> files_;    // the loaded bytes; RemoveAll keeps them
    RecordsBaseline baseline_;
};

}  // namespace xinglan
