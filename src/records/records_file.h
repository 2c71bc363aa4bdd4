#pragma once
// The records file's rules. The file is the user's only copy, so a save
// never destroys bytes that did not load as entries, nor a file that some
// other run wrote: it compares the disk with what this run last read or
// wrote there (its baseline) and keeps anything else in a dated backup.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/durable_file.h"
#include "records/record_format.h"

namespace xinglan {

// The records file's bytes; none when it does not exist or cannot be read.
std::optional<std::string> ReadRecordsFile(const std::filesystem::path& file);
// Its entries; none when it does not exist or cannot be read.
std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file);

// Where a save keeps the old records file (see DatedBackupPath).
std::filesystem::path RecordsBackupPath(const std::filesystem::path& file, std::time_t when, int copy = 0);

// What the records path held when this run last read or wrote it. The save
// compares the disk with it: a file that changed since (another copy of the
// program, a backup restored by hand) is someone's records too.
struct RecordsBaseline {
    enum class Kind {
        kNoFile,      // nothing was there
        kBytes,       // `bytes` were there
        kUnreadable,  // a file was there but could not be read
    };
    RecordsBaseline() = default;
    RecordsBaseline(Kind k, std::shared_ptr<const std::string> b) : kind(k), bytes(std::move(b)) {}
    RecordsBaseline(Kind k, std::string b)
        : kind(k), bytes(std::make_shared<const std::string>(std::move(b))) {}

    Kind kind = Kind::kNoFile;
    std::shared_ptr<const std::string> bytes;  // with kBytes
    // True when `disk` (none: no file) is what the baseline says.
    bool Holds(const std::optional<std::string>& disk) const;
};

// Replaces the records file by `list` so that it is always either the old
// or the new list, whatever happens meanwhile (see ReplaceFileDurably).
// Through a symbolic link the file it names is replaced and the link stays;
// an existing file keeps its permissions, a new one is 0600 in a folder
// made 0700, and temporaries and backups have the file's permissions from
// their first byte. One save at a time takes the file's lock (FileTurn),
// waiting for it at most `lockPatience`.
// The old bytes are never lost. When the file on disk is not what
// `baseline` says, or some of its lines did not load as entries, it is
// first kept whole in a backup beside the records path (RecordsBackupPath).
// An empty list removes the file only when it still holds what the baseline
// says, after backing up any lines that did not load; a file that changed
// since stays. A file without write permission for its owner, or one that
// is not a regular file, is left untouched.
// False when the list could not be saved (a read-only or unreadable file, a
// failed write, a full disk; `why` tells); the file is then as before. On
// success `after` (when given) is the baseline for the next save: what the
// disk holds now.
bool SaveRecordsFile(const std::filesystem::path& file, std::shared_ptr<const std::string> list,
                     const RecordsBaseline& baseline, std::error_code* why = nullptr,
                     RecordsBaseline* after = nullptr,
                     std::chrono::milliseconds lockPatience = kFileTurnPatience);
bool SaveRecordsFile(const std::filesystem::path& file, std::string_view list,
                     const RecordsBaseline& baseline, std::error_code* why = nullptr);
// As if the file on disk now were the baseline: only lines that do not load
// are backed up.
bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries);

// Where a list that could not be saved at close goes instead: `folder` /
// "lanrec记录-未保存-YYYYMMDD-HHMM.dcb" (local time), "-2" and on before
// ".dcb" when that name is taken. Same format as the records file, 0600;
// never replaces a file. The path, or none (`why` tells).
std::optional<std::filesystem::path> SaveRecordsFallback(const std::filesystem::path& folder,
                                                         std::string_view listBytes, std::time_t when,
                                                         std::error_code* why = nullptr);
std::filesystem::path RecordsFallbackPath(const std::filesystem::path& folder, std::time_t when,
                                          int copy = 0);

}  // namespace xinglan
