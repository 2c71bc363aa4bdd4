#include "files/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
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

int CreateLockedFile(const fs::path& path, mode_t mode) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
#ifdef O_TMPFILE
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (::flock(fd, LOCK_EX) == 0 && SetExactMode(fd, mode) &&
            ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error == EEXIST || error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES) {
            errno = error;
            return -1;
        }
        // No /proc, or a file system without links: named from the start.
    }
#endif
    const int named = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
    if (named < 0) return -1;
    if (::flock(named, LOCK_EX) != 0 || !SetExactMode(named, mode)) {
        const int error = errno;
        ::close(named);
        ::unlink(path.c_str());
        errno = error;
        return -1;
    }
    return named;
}

void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int WriteNewFile(const fs::path& path, std::string_view bytes, fs::perms mode, std::error_code& ec) {
    const int fd = CreateLockedFile(path, static_cast<mode_t>(mode & fs::perms::mask));
    if (fd < 0) {
        ec = LastError();
        return -1;
    }
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        ec = LastError();
        ::unlink(path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseNewFile(int fd) {
    if (fd >= 0) ::close(fd);
}

fs::path SiblingTemporary(const fs::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
    fs::path tmp = file;
    tmp += suffix;
    return tmp;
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

void RemoveLeftoverTemporaries(const fs::path& file) {
    fs::path::string_type prefix = file.filename().native();
    prefix += fs::path(".tmp-").native();
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path::string_type name = it->path().filename().native();
        if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool hex = true;
        for (std::size_t i = prefix.size(); i < name.size() && hex; ++i) {
            const auto c = name[i];
            hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }
        std::error_code kind;
        if (hex && fs::is_regular_file(it->symlink_status(kind))) leftovers.push_back(it->path());
    }
    for (const fs::path& p : leftovers) {
        // A save in progress holds its temporary locked until its rename;
        // a killed one let go of it with its process.
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove(p, ec);
        ::close(fd);
    }
}

FolderTurn::FolderTurn(const fs::path& dir) {
    fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderTurn::~FolderTurn() {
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

bool ReplaceFile(const fs::path& file, std::string_view bytes, fs::perms mode, std::error_code& ec) {
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = SiblingTemporary(file);
        ec.clear();
        fd = WriteNewFile(tmp, bytes, mode, ec);
        if (fd < 0 && ec != std::errc::file_exists) return false;
    }
    if (fd < 0) return false;
    fs::rename(tmp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        CloseNewFile(fd);
        return false;
    }
    // The lock goes only now: until the rename the temporary is ours.
    CloseNewFile(fd);
    SyncDirectory(file.parent_path());
    return true;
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
