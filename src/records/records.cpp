#include "records/records.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace xinglan {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Where the next separator starts at or after `from`, or npos. Runs over
// the bytes with memchr: a records file of 100,000 lines is parsed on the
// UI thread when the Records window first loads.
std::size_t FindSeparator(std::string_view s, std::size_t from) {
    static_assert(kRecordSeparator == "----");
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin + from;
    while (end - p >= 4) {
        p = static_cast<const char*>(std::memchr(p, '-', static_cast<std::size_t>(end - p - 3)));
        if (!p) break;
        if (p[1] == '-' && p[2] == '-' && p[3] == '-') return static_cast<std::size_t>(p - begin);
        ++p;
    }
    return std::string_view::npos;
}

// Where the piece splits into name and address: the position of its only
// separator, or none when it holds none or several.
std::optional<std::size_t> OnlySeparator(std::string_view piece) {
    const auto first = FindSeparator(piece, 0);
    if (first == std::string_view::npos) return std::nullopt;
    if (FindSeparator(piece, first + kRecordSeparator.size()) != std::string_view::npos) return std::nullopt;
    return first;
}

std::FILE* CreateExclusive(const std::filesystem::path& file) {
#ifdef _WIN32
    return _wfopen(file.c_str(), L"wbx");
#else
    return std::fopen(file.c_str(), "wbx");
#endif
}

bool FlushToDisk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Makes a rename in `dir` durable; best effort.
void SyncDirectory([[maybe_unused]] const std::filesystem::path& dir) {
#ifndef _WIN32
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
#endif
}

std::filesystem::path SiblingTemporary(const std::filesystem::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
    std::filesystem::path tmp = file;
    tmp += suffix;
    return tmp;
}

template <typename RowAt>
std::string ComposeLines(std::size_t count, RowAt rowAt) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RecordView v = rowAt(i);
        size += v.name.size() + kRecordSeparator.size() + v.playAddress.size() + kLineEnd.size();
    }
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < count; ++i) {
        const RecordView v = rowAt(i);
        out.append(v.name).append(kRecordSeparator).append(v.playAddress).append(kLineEnd);
    }
    return out;
}

namespace fs = std::filesystem;

// The file a path names, symbolic links followed; a dangling link names the
// file it would point at. A loop of links stays a link.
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

// Removes the temporaries SiblingTemporary made for `file` that a save
// killed before its rename left behind.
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
    for (const fs::path& p : leftovers) fs::remove(p, ec);
}

// The user's say on whether the file may change: without write permission
// for its owner it is read-only, whoever runs the program (root included).
bool MayReplace([[maybe_unused]] const fs::path& file, const fs::file_status& st) {
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) return false;
#ifndef _WIN32
    if (access(file.c_str(), W_OK) != 0) return false;
#endif
    return true;
}

// Writes `bytes` to a new file beside `file` with the file's permissions;
// none when there was no name left to take or the write failed.
std::optional<fs::path> KeepBackup(const fs::path& file, std::string_view bytes, fs::perms mode) {
    const std::time_t now = std::time(nullptr);
    for (int copy = 0; copy < 100; ++copy) {
        const fs::path backup = RecordsBackupPath(file, now, copy);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(backup, ec))) continue;
        std::FILE* out = CreateExclusive(backup);
        if (!out) {
            if (fs::exists(fs::symlink_status(backup, ec))) continue;  // taken meanwhile
            return std::nullopt;
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        ok = FlushToDisk(out) && ok;
        ok = std::fclose(out) == 0 && ok;
        if (ok) fs::permissions(backup, mode, ec);
        if (!ok) {
            fs::remove(backup, ec);
            return std::nullopt;
        }
        SyncDirectory(backup.parent_path());
        return backup;
    }
    return std::nullopt;
}

// Puts `bytes` in place of the file, or removes it for no bytes (a list of
// one entry or more is never empty bytes), keeping every byte of the old
// file that did not load as an entry.
bool ReplaceRecordsFile(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    const fs::path target = LinkTarget(file);
    const fs::path dir = target.parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    RemoveLeftoverTemporaries(target);
    if (target != file) RemoveLeftoverTemporaries(file);

    std::optional<fs::perms> mode;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (st.type() != fs::file_type::not_found) {
        if (!fs::is_regular_file(st) || !MayReplace(target, st)) return false;
        const std::optional<std::string> old = ReadRecordsFile(target);
        if (!old) return false;
        if (*old == bytes) return true;
        if (!LoadsCompletely(*old)) {
            // An empty list has nothing to put beside what it could not read.
            if (bytes.empty()) return true;
            if (!KeepBackup(file, *old, st.permissions())) return false;
        }
        mode = st.permissions();
    }
    if (bytes.empty()) {
        fs::remove(target, ec);
        if (ec) return false;
        SyncDirectory(dir);
        return true;
    }

    fs::path tmp;
    std::FILE* out = nullptr;
    for (int attempt = 0; attempt < 8 && !out; ++attempt) {
        tmp = SiblingTemporary(target);
        out = CreateExclusive(tmp);
    }
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = FlushToDisk(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok && mode) {
        fs::permissions(tmp, *mode, ec);
        ok = !ec;
    }
    if (ok) {
        fs::rename(tmp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(tmp, ec);
        return false;
    }
    SyncDirectory(dir);
    return true;
}

// Calls `onLine` with each line of `bytes`, its CR LF or LF taken off; a
// last line without a line end counts too.
template <typename OnLine>
void ForEachLine(std::string_view bytes, OnLine onLine) {
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        onLine(line);
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
}

}  // namespace

std::vector<RecordView> ParseRecordViews(std::string_view bytes) {
    std::vector<RecordView> rows;
    // Room for lines of 48 bytes or more without a second pass to count
    // them; shorter lines grow the list as usual.
    rows.reserve(bytes.size() / 48 + 1);
    ForEachLine(bytes, [&](std::string_view line) {
        if (const auto sep = OnlySeparator(line)) {
            rows.push_back({line.substr(0, *sep), line.substr(*sep + kRecordSeparator.size())});
        }
    });
    return rows;
}

bool LoadsCompletely(std::string_view bytes) {
    bool complete = true;
    ForEachLine(bytes,
                [&](std::string_view line) { complete = complete && (line.empty() || OnlySeparator(line)); });
    return complete;
}

std::filesystem::path RecordsBackupPath(const std::filesystem::path& file, std::time_t when, int copy) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
    std::string suffix = std::string(".") + stamp;
    if (copy > 0) suffix += "." + std::to_string(copy);
    suffix += ".bak";
    std::filesystem::path backup = file;
    backup += suffix;
    return backup;
}

std::vector<RecordEntry> ParseRecords(std::string_view bytes) {
    std::vector<RecordEntry> entries;
    for (const RecordView& v : ParseRecordViews(bytes)) {
        entries.push_back({std::string(v.name), std::string(v.playAddress)});
    }
    return entries;
}

std::string ComposeRecords(const std::vector<RecordEntry>& entries) {
    return ComposeLines(entries.size(), [&](std::size_t i) {
        return RecordView{entries[i].name, entries[i].playAddress};
    });
}

bool IsStorableRecord(std::string_view name, std::string_view playAddress) {
    if (HasLineBreak(name) || HasLineBreak(playAddress)) return false;
    if (name.find(kRecordSeparator) != std::string_view::npos) return false;
    if (playAddress.find(kRecordSeparator) != std::string_view::npos) return false;
    return name.empty() || name.back() != '-';
}

std::optional<RecordEntry> SplitManualRecord(std::string_view text) {
    const auto sep = text.find(kRecordSeparator);
    if (sep == std::string_view::npos) return std::nullopt;
    return RecordEntry{std::string(text.substr(0, sep)),
                       std::string(text.substr(sep + kRecordSeparator.size()))};
}

std::optional<std::string> ReadRecordsFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        // Straight into place at the size the file has now; a file that
        // grows meanwhile is read on to its end.
        const auto size = std::filesystem::file_size(file, ec);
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

std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = ReadRecordsFile(file);
    return bytes ? ParseRecords(*bytes) : std::vector<RecordEntry>{};
}

bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries) {
    return ReplaceRecordsFile(file, ComposeRecords(entries));
}

bool SaveRecordsFile(const std::filesystem::path& file, const RecordList& list) {
    return ReplaceRecordsFile(file, list.Compose());
}

std::optional<RecordEntry> RecordList::EntryAt(int row) const {
    if (row < 0 || row >= Count()) return std::nullopt;
    const RecordView v = At(row);
    return RecordEntry{std::string(v.name), std::string(v.playAddress)};
}

std::vector<RecordEntry> RecordList::Entries() const {
    std::vector<RecordEntry> entries;
    entries.reserve(rows_.size());
    for (const RecordView& v : rows_) entries.push_back({std::string(v.name), std::string(v.playAddress)});
    return entries;
}

std::string RecordList::Compose() const {
    return ComposeLines(rows_.size(), [&](std::size_t i) { return rows_[i]; });
}

bool RecordList::AddAtTop(std::string name, std::string playAddress) {
    if (!IsStorableRecord(name, playAddress)) return false;
    // One string holds both fields; the row views its two parts.
    const std::string& kept = storage_.emplace_back(name + playAddress);
    const std::string_view both(kept);
    rows_.insert(rows_.begin(), RecordView{both.substr(0, name.size()), both.substr(name.size())});
    return true;
}

bool RecordList::Remove(int row) {
    if (row < 0 || row >= Count()) return false;
    rows_.erase(rows_.begin() + row);
    return true;
}

void RecordList::RemoveAll() {
    rows_.clear();
    storage_.clear();
}

int RecordList::AppendFile(std::string bytes) {
    const std::string& kept = storage_.emplace_back(std::move(bytes));
    std::vector<RecordView> rows = ParseRecordViews(kept);
    const int added = static_cast<int>(rows.size());
    if (rows_.empty()) {
        rows_ = std::move(rows);
    } else {
        rows_.insert(rows_.end(), rows.begin(), rows.end());
    }
    return added;
}

}  // namespace xinglan
