#include "files/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace xinglan {
namespace fs = std::filesystem;

namespace {

// Gives the file exactly `mode`. The file was created with it, so the umask
// could only have taken bits away: nobody else ever had more access.
bool SetExactMode(int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return (st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0;
}

}  // namespace

std::error_code LastError() { return {errno, std::generic_category()}; }

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::error_code CreatePrivateFolders(const fs::path& dir) {
    if (dir.empty()) return {};
    fs::path at;
    for (const fs::path& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0) {
            // The umask may take bits away; nobody else gets any.
            ::chmod(at.c_str(), 0700);
        } else if (errno != EEXIST) {
            return LastError();
        }
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    return {};
}

namespace {

// Errors that a named file would meet as well: no point in trying one.
bool Final(int error) {
    return error == EEXIST || error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES ||
           error == EPERM || error == EIO;
}

// Writes, syncs and gives exactly `mode` to the open file `fd`, which it
// locks first. `filled` tells whether an error came from `fill`: that one
// a named file would meet as well.
std::error_code Fill(int fd, const FileFiller& fill, mode_t mode, bool& filled) {
    filled = false;
    if (::flock(fd, LOCK_EX) != 0 || !SetExactMode(fd, mode)) return LastError();
    if (std::error_code ec = fill(fd)) {
        filled = true;
        return ec;
    }
    return ::fsync(fd) == 0 ? std::error_code() : LastError();
}

// A new locked file `path` filled by `fill`, synced, that gets its name only
// once complete. Where the file system has no unnamed files it is written
// under `part` (or under its own name when `part` is empty) and renamed.
int WriteNewFileVia(const fs::path& path, const fs::path& part, const FileFiller& fill, mode_t mode,
                    std::error_code& ec) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    bool filled = false;
#ifdef O_TMPFILE
    if (const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); fd >= 0) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        ec = Fill(fd, fill, mode, filled);
        if (!ec && ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
        if (!ec) ec = LastError();
        ::close(fd);
        if (filled || Final(ec.value())) return -1;
        // No /proc, or a file system without links: named from the start.
        ec.clear();
    }
#endif
    const fs::path& first = part.empty() ? path : part;
    const int fd = ::open(first.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        ec = LastError();
        return -1;
    }
    ec = Fill(fd, fill, mode, filled);
    if (!ec && !part.empty()) {
        bool ok = ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
        // File systems without the flag: the name is random and fresh.
        if (!ok && errno == EINVAL) ok = ::rename(part.c_str(), path.c_str()) == 0;
        if (!ok) ec = LastError();
    }
    if (ec) {
        ::unlink(first.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

fs::path WithSuffix(const fs::path& file, std::string_view kind, const std::string& hex) {
    fs::path named = file;
    named += std::string(kind) + hex;
    return named;
}

constexpr std::string_view kTemporary = ".tmp-";
constexpr std::string_view kPart = ".part-";

}  // namespace

void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

FileFiller Writing(std::string_view bytes) {
    return [bytes](int fd) { return WriteAll(fd, bytes) ? std::error_code() : LastError(); };
}

}  // namespace

int WriteNewFile(const fs::path& path, std::string_view bytes, fs::perms mode, std::error_code& ec) {
    return WriteNewFile(path, Writing(bytes), mode, ec);
}

int WriteNewFile(const fs::path& path, const FileFiller& fill, fs::perms mode, std::error_code& ec) {
    return WriteNewFileVia(path, {}, fill, static_cast<mode_t>(mode & fs::perms::mask), ec);
}

void CloseNewFile(int fd) {
    if (fd >= 0) ::close(fd);
}

std::string RandomSuffix() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    return hex;
}

bool HasRandomSuffix(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 16 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::error_code RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return LastError();
    // File systems without the flag: link() never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0 || ::unlink(from.c_str()) != 0) return LastError();
    return {};
}

int LockUnlessHeld(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

std::error_code PutInPlace(const fs::path& target, std::string_view bytes, fs::perms mode) {
    std::error_code ec;
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        const std::string hex = RandomSuffix();
        tmp = WithSuffix(target, kTemporary, hex);
        ec.clear();
        fd = WriteNewFileVia(tmp, WithSuffix(target, kPart, hex), Writing(bytes),
                             static_cast<mode_t>(mode & fs::perms::mask), ec);
        if (fd < 0 && ec != std::errc::file_exists) return ec;
    }
    if (fd < 0) return ec;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        ec = LastError();
        ::unlink(tmp.c_str());
        ::close(fd);
        return ec;
    }
    // The lock goes only now: until the rename the temporary is ours.
    ::close(fd);
    SyncDirectory(target.parent_path());
    return {};
}

fs::path LinkTarget(const fs::path& file) {
    fs::path at = file;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

namespace {

// Whether `name` is `prefix` followed by `kind` and a RandomSuffix.
bool NamedLike(const std::string& name, const std::string& prefix, std::string_view kind) {
    return name.starts_with(prefix) && HasRandomSuffix(std::string_view(name).substr(prefix.size()), kind);
}

// Renames `from` to the first free dated backup name of `file`.
bool RenameToBackup(const fs::path& from, const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    for (int copy = 0; copy < 100; ++copy) {
        const std::error_code ec = RenameNoReplace(from, DatedBackupPath(file, now, copy));
        if (ec != std::errc::file_exists) return !ec;
    }
    return false;
}

}  // namespace

void SweepLeftovers(const fs::path& file) {
    const fs::path::string_type prefix = file.filename().native();
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::vector<std::pair<fs::path, bool>> leftovers;  // the path, complete
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path::string_type name = it->path().filename().native();
        const bool complete = NamedLike(name, prefix, kTemporary);
        if (!complete && !NamedLike(name, prefix, kPart)) continue;
        std::error_code kind;
        if (fs::is_regular_file(it->symlink_status(kind))) leftovers.emplace_back(it->path(), complete);
    }
    if (leftovers.empty()) return;
    std::optional<std::string> current;
    bool readCurrent = false;
    for (const auto& [path, complete] : leftovers) {
        // A write in progress holds its temporary locked until its rename.
        const FileDescriptor taken(LockUnlessHeld(path));
        if (taken.get() < 0) continue;
        bool keep = false;
        if (complete) {
            // Written and synced before it got its name: a whole file that
            // never reached its place.
            if (!readCurrent) current = ReadWholeFile(file), readCurrent = true;
            keep = !current || ReadWholeFile(path) != current;
        }
        if (!keep || !RenameToBackup(path, file)) fs::remove(path, ec);
    }
    SyncDirectory(dir);
}

fs::path LockPath(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

FileTurn::FileTurn(const fs::path& file, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Never through a link, never blocking on something that is no file.
    fd_ = ::open(LockPath(file).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileTurn::~FileTurn() {
    if (fd_ >= 0) ::close(fd_);
}

bool MayReplace(const fs::path& file, const fs::file_status& st) {
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) return false;
    return ::access(file.c_str(), W_OK) == 0;
}

fs::path DatedBackupPath(const fs::path& file, std::time_t when, int copy) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
    std::string suffix = std::string(".") + stamp;
    if (copy > 0) suffix += "." + std::to_string(copy);
    suffix += ".bak";
    fs::path backup = file;
    backup += suffix;
    return backup;
}

std::optional<fs::path> KeepBackup(const fs::path& file, std::string_view bytes, fs::perms mode,
                                   std::error_code& ec) {
    const std::time_t now = std::time(nullptr);
    for (int copy = 0; copy < 100; ++copy) {
        const fs::path backup = DatedBackupPath(file, now, copy);
        ec.clear();
        const int fd = WriteNewFile(backup, bytes, mode, ec);
        if (fd < 0) {
            if (ec == std::errc::file_exists) continue;
            return std::nullopt;
        }
        CloseNewFile(fd);
        SyncDirectory(backup.parent_path());
        return backup;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

std::error_code ReplaceFileDurably(const fs::path& file, std::string_view bytes) {
    const fs::path target = LinkTarget(file);
    if (std::error_code ec = CreatePrivateFolders(target.parent_path())) return ec;
    const FileTurn turn(target, kFileTurnPatience);
    SweepLeftovers(target);
    fs::perms mode = kPrivateFileMode;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (st.type() != fs::file_type::not_found) {
        if (ec) return ec;
        if (!fs::is_regular_file(st)) return std::make_error_code(std::errc::is_a_directory);
        mode = st.permissions();
    }
    return PutInPlace(target, bytes, mode);
}

std::optional<std::string> ReadWholeFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        // Straight into place at the size the file has now; a file that
        // grows meanwhile is read on to its end.
        const auto size = fs::file_size(file, ec);
        bytes.resize(ec ? 0 : static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        char chunk[64 * 1024];
        while (in && (in.read(chunk, sizeof chunk) || in.gcount() > 0)) {
            bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace xinglan
