#pragma once
// Where the new program is downloaded, and how it reaches the run directory
// so that what starts is exactly what was verified.

#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <vector>

#include "update/manifest.h"

namespace xinglan {

// A directory made afresh that only this user can enter, holding the
// download open for reading and writing. Nothing of it stays once destroyed.
class StagingDirectory {
public:
    // Inside `parent` (the user's temporary directory when empty); nothing
    // when it cannot be made.
    static std::unique_ptr<StagingDirectory> Create(const std::filesystem::path& parent = {});
    ~StagingDirectory();
    StagingDirectory(const StagingDirectory&) = delete;
    StagingDirectory& operator=(const StagingDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }

private:
    StagingDirectory(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

// Whether mode bits grant write and search to this user, as they would to
// an unprivileged one: owner bits for the owner, group bits for a member,
// others' bits otherwise.
bool ModeGrantsWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const std::vector<unsigned>& gids);

// Whether this user may put files into the run directory: its mode bits say
// so (even for root, whose privilege would otherwise hide a package's
// read-only folder) and the file system takes writes.
bool RunDirectoryWritable(const std::filesystem::path& runDirectory);

// Whether the update may be installed under `gbkName` next to `program`: a
// plain name that names no file of the run directory other than the
// program itself.
bool MayInstallUnder(const std::filesystem::path& program, std::string_view gbkName);

// Copies the verified bytes of `fd` (from its start) into the run directory
// as `newProgram`, executable like `oldProgram` but writable by its owner
// only, checking on the way that they still hash to `digest`. Never
// replaces a file other than `oldProgram`; a `newProgram` that already
// holds exactly these bytes (an install ended after its rename) counts as
// installed. A stop requested before the rename cancels it
// (operation_canceled) and leaves nothing; after the rename it is done.
std::error_code InstallVerified(int fd, const Sha256Digest& digest, const std::filesystem::path& newProgram,
                                const std::filesystem::path& oldProgram, const std::stop_token& stop = {});

// A hard link of `program` under a hidden name in its directory, which the
// leftover clean-up removes once nobody holds it; empty when it cannot be
// made.
std::filesystem::path KeepOldProgram(const std::filesystem::path& program);
// Puts the kept file back under the program's name; false when it cannot.
bool PutBackOldProgram(const std::filesystem::path& kept, const std::filesystem::path& program);

// Whether the file system of `directory` has room for `size` more bytes.
bool HasRoomFor(const std::filesystem::path& directory, std::uint64_t size);

// Removes what killed installs left: ".xinglan-update-*" temporaries in the
// run directory and this user's "xinglan-update-*" folders in `tempParent`
// (the temporary directory when empty). A running install keeps its files
// locked; those stay.
void RemoveUpdateLeftovers(const std::filesystem::path& runDirectory,
                           const std::filesystem::path& tempParent = {});

// SHA-256 of a file opened without following a link; nothing when it
// cannot be read or is not a regular file.
std::optional<Sha256Digest> HashFileNoFollow(const std::filesystem::path& path);

// A program started by StartVerifiedProgram. It stays this program's
// child, unreaped, so its process id names it until EndStartedProgram.
class StartedProgram {
public:
    StartedProgram() = default;
    explicit StartedProgram(int pid) : pid_(pid) {}
    explicit operator bool() const { return pid_ > 0; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
};

// Starts `program` in a session of its own, in its own directory, from the
// very descriptor whose bytes were just hashed to `digest` (nothing is
// looked up by path after the check); none when they differ or it cannot
// start. Only descriptors 0 to 2 reach it (a script also gets its own file,
// which its interpreter reads).
StartedProgram StartVerifiedProgram(const std::filesystem::path& program, const Sha256Digest& digest);

// Ends a started program that did not take over: asked to end (SIGTERM, so
// it closes what it opened), killed with everything of its session after
// `grace`, and reaped. Returns once it is gone.
void EndStartedProgram(StartedProgram program, std::chrono::milliseconds grace = std::chrono::seconds(5));

}  // namespace xinglan
