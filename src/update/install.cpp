#include "update/install.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "files/durable_file.h"
#include "update/replace.h"

extern char** environ;

namespace xinglan {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kCopyBlock = 65536;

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

mode_t ProgramMode(const fs::path& oldProgram) {
    struct stat st {};
    mode_t mode = 0755;
    if (::stat(oldProgram.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // Never set-id, and nobody else may change it: a copy of those bits
    // onto fetched code is not wanted.
    return (mode & 0755) | S_IRUSR | S_IXUSR;
}

// Whether `name` is `prefix` followed by mkdtemp's six letters or digits.
bool StagingNamed(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// True when no running install holds `path` (it keeps its files locked).
bool NobodyHolds(const fs::path& path) { return FileDescriptor(LockUnlessHeld(path)).get() >= 0; }

constexpr std::string_view kInstallPrefix = ".xinglan-update-";
constexpr std::string_view kStagingPrefix = "xinglan-update-";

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
    // Held while this program lives: the clean-up at start leaves it alone.
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        ::unlink((dir / "download").c_str());
        ::rmdir(dir.c_str());
        return nullptr;
    }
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
                                const fs::path& oldProgram, const std::stop_token& stop) {
    const fs::path staging = newProgram.parent_path() / (std::string(kInstallPrefix) + RandomSuffix());
    std::error_code ec;
    // Locked until the rename, so a start meanwhile does not take it for the
    // leftover of a killed install.
    const FileDescriptor out(WriteNewFile(
        staging,
        [&](int to) -> std::error_code {
            Sha256Stream hash;
            if (!ReadFromStart(fd, [&](std::string_view block) {
                    hash.Add(block);
                    return WriteAll(to, block);
                }))
                return LastError();
            if (hash.Finish() != digest) return std::make_error_code(std::errc::io_error);
            return {};
        },
        static_cast<fs::perms>(ProgramMode(oldProgram)), ec));
    if (out.get() < 0) return ec;
    // The last moment a quit is honoured: after the rename the install is
    // finished rather than left half done.
    if (stop.stop_requested()) ec = std::make_error_code(std::errc::operation_canceled);
    if (!ec) {
        // The program's own name replaces it; any other name only takes a
        // free place.
        if (newProgram.filename() == oldProgram.filename())
            ec = ::rename(staging.c_str(), newProgram.c_str()) == 0 ? std::error_code() : LastError();
        else
            ec = RenameNoReplace(staging, newProgram);
        // An install that was ended after its rename left exactly these
        // bytes there: it is finished now.
        if (ec == std::errc::file_exists && HashFileNoFollow(newProgram) == digest) {
            ec.clear();
            ::unlink(staging.c_str());
        }
    }
    if (ec) {
        ::unlink(staging.c_str());
        return ec;
    }
    SyncDirectory(newProgram.parent_path());
    return {};
}

fs::path KeepOldProgram(const fs::path& program) {
    const fs::path kept = program.parent_path() / (std::string(kInstallPrefix) + RandomSuffix());
    if (::link(program.c_str(), kept.c_str()) != 0) return {};
    return kept;
}

bool PutBackOldProgram(const fs::path& kept, const fs::path& program) {
    return ::rename(kept.c_str(), program.c_str()) == 0;
}

bool HasRoomFor(const fs::path& directory, std::uint64_t size) {
    struct statvfs st {};
    if (::statvfs(directory.c_str(), &st) != 0) return false;
    // Counted in blocks: free blocks times their size can overflow 64 bits.
    if (st.f_frsize == 0) return size == 0;
    return st.f_bavail >= size / st.f_frsize + (size % st.f_frsize != 0);
}

void RemoveUpdateLeftovers(const fs::path& runDirectory, const fs::path& tempParent) {
    std::error_code ec;
    for (fs::directory_iterator it(runDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (HasRandomSuffix(name, kInstallPrefix) && fs::is_regular_file(it->symlink_status(kind)) &&
            NobodyHolds(it->path()))
            ::unlink(it->path().c_str());
    }
    ec.clear();
    const fs::path base = tempParent.empty() ? fs::temp_directory_path(ec) : tempParent;
    if (ec) return;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!StagingNamed(name, kStagingPrefix)) continue;
        // Only this user's own folders, never through a link.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (!NobodyHolds(it->path() / "download")) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

std::optional<Sha256Digest> HashFileNoFollow(const fs::path& path) {
    const FileDescriptor in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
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

StartedProgram StartVerifiedProgram(const fs::path& program, const Sha256Digest& digest) {
    const FileDescriptor in(::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    Sha256Stream hash;
    char head[2] = {};
    if (::pread(in.get(), head, sizeof head, 0) < 0) return {};
    if (!ReadFromStart(in.get(), [&](std::string_view block) {
            hash.Add(block);
            return true;
        }) ||
        hash.Finish() != digest)
        return {};
    // A script's interpreter opens the script through the descriptor.
    const bool script = head[0] == '#' && head[1] == '!';

    // Everything the child needs is ready before the fork: after it only
    // calls that are safe in a copy of a threaded process are made.
    const std::string path = program.string();
    const std::string directory = program.parent_path().string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastFd = openMax > 0 && openMax < (1 << 20) ? static_cast<int>(openMax) : (1 << 20);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return {};
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();  // the new program outlives this one
        int error = ::chdir(directory.c_str()) == 0 ? 0 : errno;
        // No descriptor of this program but 0 to 2 goes on: not the
        // download connection, not libcurl's wake-up pair.
        if (error == 0 && ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < lastFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (error == 0 && script) ::fcntl(in.get(), F_SETFD, 0);
        if (error == 0) {
            ::fexecve(in.get(), argv, environ);
            error = errno;
        }
        while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {}
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (got != 0) {
        ::waitpid(pid, nullptr, 0);
        return {};
    }
    // Not reaped: until it is ended, its id cannot name another process.
    return StartedProgram(pid);
}

void EndStartedProgram(StartedProgram program, std::chrono::milliseconds grace) {
    if (!program) return;
    const pid_t pid = program.pid();
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Looked at without reaping: until it is reaped its id names its
    // session's group and nothing else.
    const auto ended = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // What it started goes with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace xinglan
