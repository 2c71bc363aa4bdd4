#pragma once
// Writing a file so that nothing is lost: whatever happens during a write
// (a kill, a full disk, a power cut after the sync) the file holds either
// its old bytes or its new ones, never a part.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace xinglan {

std::error_code LastError();

// Writes all of `bytes` to `fd`; false (errno set) when it could not.
bool WriteAll(int fd, std::string_view bytes);

// Creates `path` as a new file with `mode`, locked (flock) from its first
// moment: a save holds the lock on its temporary until the rename, and the
// clean-up of leftovers takes only files nobody holds. Where the file system
// allows, the file is made unnamed, given its mode and lock, and only then
// linked in. -1 (errno set; EEXIST when the name is taken) on failure.
int CreateLockedFile(const std::filesystem::path& path, mode_t mode);

// Makes a rename in `dir` durable; best effort.
void SyncDirectory(const std::filesystem::path& dir);

// A new file at `path` holding `bytes`, flushed to disk, created with `mode`
// and locked until the returned handle goes (-1 on failure; `ec` tells,
// file_exists when the name is taken). Nothing stays of a failed write.
int WriteNewFile(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode,
                 std::error_code& ec);
void CloseNewFile(int fd);

// A fresh name beside `file` for its temporary: its name, ".tmp-" and 16
// hex digits.
std::filesystem::path SiblingTemporary(const std::filesystem::path& file);

// The file a path names, symbolic links followed; a dangling link names the
// file it would point at. A loop of links stays a link.
std::filesystem::path LinkTarget(const std::filesystem::path& file);

// Removes the temporaries SiblingTemporary made for `file` that a save
// killed before its rename left behind.
void RemoveLeftoverTemporaries(const std::filesystem::path& file);

// Holds the records file's folder for one save, from reading what is on
// disk to the rename: two copies of the program saving at the same moment
// take turns, and the later one finds the earlier one's file (and keeps it).
// Another copy's save takes milliseconds, so waiting for it is waiting for a
// moment. Without a lock (a folder that cannot be opened) the save goes on
// as it would alone.
class FolderTurn {
public:
    explicit FolderTurn(const std::filesystem::path& dir);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    int fd_ = -1;
};

// The user's say on whether the file may change: without write permission
// for its owner it is read-only, whoever runs the program (root included).
bool MayReplace(const std::filesystem::path& file, const std::filesystem::file_status& st);

// Where an old file is kept: beside it, its name followed by the date and
// time ("lanrec记录.dcb.2026-12-13-0412.bak"); `copy` above 0 tells a second
// backup of the same minute apart ("...-0412.2.bak").
std::filesystem::path DatedBackupPath(const std::filesystem::path& file, std::time_t when, int copy = 0);

// Writes `bytes` to a new file beside `file` with the file's permissions;
// none (`ec` tells) when there was no name left to take or the write failed.
std::optional<std::filesystem::path> KeepBackup(const std::filesystem::path& file, std::string_view bytes,
                                                std::filesystem::perms mode, std::error_code& ec);

// Replaces `file` by one holding `bytes`, made with `mode`: a synced
// temporary beside it renamed over it, the folder synced after. The file
// holds its old bytes or its new ones whatever happens; false (`ec` tells)
// when the new ones could not be put in place.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::filesystem::perms mode,
                 std::error_code& ec);

// A file's bytes; none when it is no regular file or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace xinglan
