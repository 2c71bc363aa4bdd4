#pragma once
// Writing a private file so that nothing is lost: whatever happens during a
// write (a kill, a full disk, a power cut after the sync) the file holds
// either its old bytes or its new ones, never a part.
//
// For any file of the program's own, written as the records are:
// ReplaceFileDurably. The pieces below it are for a caller with rules of
// its own about the old bytes (the records keep what they did not load).
//
// Temporaries are named "<file>.tmp-<16 hex digits>". A temporary gets that
// name only once its bytes are written and synced, and it stays locked
// (flock) until it has been renamed over the file, so the clean-up of a
// later write knows a temporary nobody holds is complete: it is kept as a
// dated backup. Where the file system has no unnamed files (O_TMPFILE), the
// bytes are first written under "<file>.part-<16 hex digits>", which the
// clean-up removes when nobody holds it.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace xinglan {

inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Replaces `file` by `bytes`: a temporary beside it is written and synced,
// then renamed over it, then the folder is synced. Through a symbolic link
// the file it names is replaced and the link stays. A new file is 0600, a
// missing folder is made 0700; an existing file keeps its mode. Complete
// temporaries left by a write that was killed before its rename are kept as
// dated backups (see DatedBackupPath). A failed write leaves the file as it
// was and nothing beside it; the error says why.
std::error_code ReplaceFileDurably(const std::filesystem::path& file, std::string_view bytes);

std::error_code LastError();

// Writes all of `bytes` to `fd`; false (errno set) when it could not.
bool WriteAll(int fd, std::string_view bytes);

// Makes a rename in `dir` durable; best effort.
void SyncDirectory(const std::filesystem::path& dir);

// Makes the folders of `dir` that are missing, each 0700; folders already
// there are left as they are.
std::error_code CreatePrivateFolders(const std::filesystem::path& dir);

// An open descriptor, closed when this goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A new file at `path` holding `bytes`, synced, with exactly `mode`, locked
// until the returned handle is closed (CloseNewFile). Where the file system
// allows, it gets its name only once written and synced. -1 on failure (`ec`
// tells, file_exists when the name is taken); nothing stays of a failed
// write.
int WriteNewFile(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode,
                 std::error_code& ec);
// The same with the bytes written by `fill` into the open file; its error
// ends the write.
using FileFiller = std::function<std::error_code(int fd)>;
int WriteNewFile(const std::filesystem::path& path, const FileFiller& fill, std::filesystem::perms mode,
                 std::error_code& ec);
void CloseNewFile(int fd);

// 16 random hex digits, for a file name no other write picks.
std::string RandomSuffix();
// Whether `name` is `prefix` followed by a RandomSuffix.
bool HasRandomSuffix(std::string_view name, std::string_view prefix);

// Renames `from` to `to` unless something has that name (file_exists).
// Where the file system lacks the flag, a link and an unlink do it.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The file at `path` (no link followed) opened and locked, when no running
// write holds it: a write keeps its files locked until it is done, a killed
// one let go of them. -1 when it is held or cannot be opened.
int LockUnlessHeld(const std::filesystem::path& path);

// Puts `bytes` in place of `target` (no link is followed: pass LinkTarget's
// answer) through a complete, synced temporary with `mode`, then syncs the
// folder.
std::error_code PutInPlace(const std::filesystem::path& target, std::string_view bytes,
                           std::filesystem::perms mode);

// The file a path names, symbolic links followed; a dangling link names the
// file it would point at. A loop of links stays a link.
std::filesystem::path LinkTarget(const std::filesystem::path& file);

// The clean-up before a write of `file`: temporaries nobody holds are
// leftovers of a write that was killed. A complete one (".tmp-") is kept
// as a dated backup unless it holds what the file holds; a partial one
// (".part-") is removed. Ones a running write holds are left alone.
void SweepLeftovers(const std::filesystem::path& file);

// One writer of a file at a time, across processes: a lock file beside it
// ("<file>.lock", 0600, never through a link). The lock is tried without
// blocking until `patience` has passed; a writer that did not get it (a
// stuck process holds it, or the folder cannot hold a lock file) goes on
// without it rather than wait for ever.
class FileTurn {
public:
    FileTurn(const std::filesystem::path& file, std::chrono::milliseconds patience);
    ~FileTurn();
    FileTurn(const FileTurn&) = delete;
    FileTurn& operator=(const FileTurn&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
std::filesystem::path LockPath(const std::filesystem::path& file);
inline constexpr std::chrono::milliseconds kFileTurnPatience{3000};

// The user's say on whether the file may change: without write permission
// for its owner it is read-only, whoever runs the program (root included).
bool MayReplace(const std::filesystem::path& file, const std::filesystem::file_status& st);

// Where an old file is kept: beside it, its name followed by the date and
// time ("lanrec记录.dcb.2026-12-13-0412.bak"); `copy` above 0 tells a second
// backup of the same minute apart ("...-0412.2.bak").
std::filesystem::path DatedBackupPath(const std::filesystem::path& file, std::time_t when, int copy = 0);

// Writes `bytes` to a new file beside `file` with `mode`, at the first free
// DatedBackupPath of this minute; none (`ec` tells) when there was no name
// left to take or the write failed.
std::optional<std::filesystem::path> KeepBackup(const std::filesystem::path& file, std::string_view bytes,
                                                std::filesystem::perms mode, std::error_code& ec);

// A file's bytes; none when it is no regular file or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace xinglan
