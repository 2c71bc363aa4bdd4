#include "update/install.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "update/replace.h"

extern char** environ;

namespace xinglan {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kCopyBlock = 65536;

std::error_code LastError() { return {errno, std::generic_category()}; }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Feeds the whole content of `fd` from offset 0 to `sink`; false on a read
// error or when the sink refuses.
template <typename Sink>
bool ReadFromStart(int fd, Sink&& sink) {
    std::string block(kCopyBlock, '\0');
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!sink(std::string_view(block.data(), static_cast<std::size_t>(n)))) return false;
        offset += n;
    }
}

std::string RandomHex() {
    unsigned char raw[8];
    if (sodium_init() < 0) return {};
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

mode_t ProgramMode(const fs::path& oldProgram) {
    struct stat st {};
    mode_t mode = 0755;
    if (::stat(oldProgram.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // Never set-id: a copy of those bits onto fetched code is not wanted.
    return (mode & 0777) | S_IRUSR | S_IXUSR;
}

// Puts `from` in place as `to` unless something by that name exists.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: link() never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::unique_ptr<StagingDirectory> StagingDirectory::Create(const fs::path& parent) {
    std::error_code ec;
    const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
    if (ec) return nullptr;
    std::string pattern = (base / "xinglan-update-XXXXXX").string();
    // mkdtemp makes the directory 0700 and fails rather than reuse one.
    if (!::mkdtemp(pattern.data())) return nullptr;
    const fs::path dir = pattern;
    const int fd = ::open((dir / "download").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::rmdir(dir.c_str());
        return nullptr;
    }
    return std::unique_ptr<StagingDirectory>(new StagingDirectory(dir, fd));
}

StagingDirectory::~StagingDirectory() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

bool ModeGrantsWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const std::vector<unsigned>& gids) {
    unsigned need = S_IWOTH | S_IXOTH;
    if (uid == ownerUid) {
        need = S_IWUSR | S_IXUSR;
    } else {
        for (const unsigned gid : gids) {
            if (gid == ownerGid) {
                need = S_IWGRP | S_IXGRP;
                break;
            }
        }
    }
    return (mode & need) == need;
}

bool RunDirectoryWritable(const fs::path& runDirectory) {
    struct stat st {};
    if (::stat(runDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<unsigned> gids{static_cast<unsigned>(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i) gids.push_back(static_cast<unsigned>(groups[static_cast<std::size_t>(i)]));
    }
    if (!ModeGrantsWrite(st.st_mode, st.st_uid, st.st_gid, static_cast<unsigned>(::geteuid()), gids))
        return false;
    // A read-only mount refuses even root.
    return ::faccessat(AT_FDCWD, runDirectory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MayInstallUnder(const fs::path& program, std::string_view gbkName) {
    if (!IsPlainFileName(gbkName)) return false;
    const fs::path target = NewProgramPath(program.parent_path(), gbkName);
    if (target.filename() == program.filename()) return true;
    struct stat st {};
    // A dangling link is a file of the run directory too.
    return ::lstat(target.c_str(), &st) != 0 && errno == ENOENT;
}

std::error_code InstallVerified(int fd, const Sha256Digest& digest, const fs::path& newProgram,
                                const fs::path& oldProgram) {
    const std::string suffix = RandomHex();
    if (suffix.empty()) return std::make_error_code(std::errc::io_error);
    const fs::path staging = newProgram.parent_path() / (".xinglan-update-" + suffix);
    Fd out(::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (out.get() < 0) return LastError();

    Sha256Stream hash;
    std::error_code ec;
    const bool copied = ReadFromStart(fd, [&](std::string_view block) {
        hash.Add(block);
        return WriteAll(out.get(), block.data(), block.size());
    });
    if (!copied) ec = LastError();
    if (!ec && hash.Finish() != digest) ec = std::make_error_code(std::errc::io_error);
    if (!ec && (::fchmod(out.get(), ProgramMode(oldProgram)) != 0 || ::fsync(out.get()) != 0)) ec = LastError();
    if (!ec && ::close(out.release()) != 0) ec = LastError();
    if (!ec) {
        // The program's own name replaces it; any other name only takes a
        // free place.
        const int moved = newProgram.filename() == oldProgram.filename()
                              ? ::rename(staging.c_str(), newProgram.c_str())
                              : RenameNoReplace(staging, newProgram);
        if (moved != 0) ec = LastError();
    }
    if (ec) ::unlink(staging.c_str());
    return ec;
}

std::optional<Sha256Digest> HashFileNoFollow(const fs::path& path) {
    Fd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Sha256Stream hash;
    if (!ReadFromStart(in.get(), [&](std::string_view block) {
            hash.Add(block);
            return true;
        }))
        return std::nullopt;
    return hash.Finish();
}

bool StartVerifiedProgram(const fs::path& program, const Sha256Digest& digest) {
    const auto now = HashFileNoFollow(program);
    if (!now || *now != digest) return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
    // Its own session: the new program outlives this one.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    // Reaped in the background, for when this program does not end at once.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace xinglan
