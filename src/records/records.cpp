#include "records/records.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "files/durable_file.h"

namespace xinglan {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Two memchr passes: find_first_of compares byte by byte, which held the UI
// thread for tens of milliseconds on a 10 MB name.
bool HasLineBreak(std::string_view s) {
    return !s.empty() &&
           (std::memchr(s.data(), '\r', s.size()) != nullptr || std::memchr(s.data(), '\n', s.size()) != nullptr);
}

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

namespace fs = std::filesystem;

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
bool Fail(std::error_code* why, std::error_code ec) {
    if (why) *why = ec ? ec : std::make_error_code(std::errc::io_error);
    return false;
}

// Puts `bytes` in place of the file, or removes it for no bytes (a list of
// one entry or more is never empty bytes), keeping every byte of the old
// file that did not load as an entry or that this run did not load.
bool ReplaceRecordsFile(const fs::path& file, std::string_view bytes, const RecordsBaseline& loaded,
                        std::error_code* why) {
    std::error_code ec;
    const fs::path target = LinkTarget(file);
    const fs::path dir = target.parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    const FolderTurn turn(dir);
    RemoveLeftoverTemporaries(target);
    if (target != file) RemoveLeftoverTemporaries(file);

    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    const fs::file_status st = fs::symlink_status(target, ec);
    const bool exists = st.type() != fs::file_type::not_found;
    if (ec && exists) return Fail(why, ec);
    if (exists) {
        if (!fs::is_regular_file(st)) return Fail(why, std::make_error_code(std::errc::is_a_directory));
        const std::optional<std::string> old = ReadRecordsFile(target);
        if (!old) return Fail(why, std::make_error_code(std::errc::permission_denied));
        if (*old == bytes) return true;
        const bool changed = !loaded.Holds(old);
        if (!MayReplace(target, st)) {
            // A run that changed nothing loses nothing by leaving it be.
            const std::vector<RecordView> rows = ParseRecordViews(*old);
            if (!changed && ComposeLines(rows.size(), [&](std::size_t i) { return rows[i]; }) == bytes)
                return true;
            return Fail(why, std::make_error_code(std::errc::permission_denied));
        }
        // An empty list takes away only what this run loaded; a file
        // written since belongs to whoever wrote it.
        if (bytes.empty() && changed) return true;
        // Nor did a list that got no entry from the file remove any.
        if (bytes.empty() && ParseRecordViews(*old).empty()) return true;
        if (!old->empty() && (changed || !LoadsCompletely(*old))) {
            if (!KeepBackup(file, *old, st.permissions(), ec)) return Fail(why, ec);
        }
        mode = st.permissions();
    }
    if (bytes.empty()) {
        if (!exists) return true;
        fs::remove(target, ec);
        if (ec) return Fail(why, ec);
        SyncDirectory(dir);
        return true;
    }

    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = SiblingTemporary(target);
        ec.clear();
        fd = WriteNewFile(tmp, bytes, mode, ec);
        if (fd < 0 && ec != std::errc::file_exists) return Fail(why, ec);
    }
    if (fd < 0) return Fail(why, ec);
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        CloseNewFile(fd);
        return Fail(why, ec);
    }
    // The lock goes only now: until the rename the temporary is ours.
    CloseNewFile(fd);
    SyncDirectory(dir);
    return true;
}

std::string FallbackStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    return stamp;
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
    // The lines as ForEachLine and OnlySeparator read them, in one sweep:
    // the search for a second separator after a line's first goes on into
    // the lines below, and what it finds there is the next line's first.
    // (No separator spans a line break, which is no '-'.) Two byte searches
    // a line instead of three: the Records window parses its file on the UI
    // thread.
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    std::size_t nextSep = FindSeparator(bytes, 0);
    while (at < size) {
        const auto* lfAt = static_cast<const char*>(std::memchr(bytes.data() + at, '\n', size - at));
        const std::size_t lf = lfAt ? static_cast<std::size_t>(lfAt - bytes.data()) : size;
        std::size_t lineEnd = lf;
        if (lfAt && lineEnd > at && bytes[lineEnd - 1] == '\r') --lineEnd;
        if (nextSep < lineEnd) {
            const std::size_t sep = nextSep;
            nextSep = FindSeparator(bytes, sep + kRecordSeparator.size());
            if (nextSep >= lineEnd) {
                rows.push_back({bytes.substr(at, sep - at),
                                bytes.substr(sep + kRecordSeparator.size(), lineEnd - sep - kRecordSeparator.size())});
            }
        }
        at = lf == size ? size : lf + 1;
        if (nextSep != npos && nextSep < at) nextSep = FindSeparator(bytes, at);
    }
    return rows;
}

bool LoadsCompletely(std::string_view bytes) {
    bool complete = true;
    ForEachLine(bytes,
                [&](std::string_view line) { complete = complete && (line.empty() || OnlySeparator(line)); });
    return complete;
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
    if (FindSeparator(name, 0) != std::string_view::npos) return false;
    if (FindSeparator(playAddress, 0) != std::string_view::npos) return false;
    return name.empty() || name.back() != '-';
}

std::optional<RecordEntry> SplitManualRecord(std::string_view text) {
    const auto sep = text.find(kRecordSeparator);
    if (sep == std::string_view::npos) return std::nullopt;
    return RecordEntry{std::string(text.substr(0, sep)),
                       std::string(text.substr(sep + kRecordSeparator.size()))};
}

std::filesystem::path RecordsBackupPath(const std::filesystem::path& file, std::time_t when, int copy) {
    return DatedBackupPath(file, when, copy);
}

std::optional<std::string> ReadRecordsFile(const std::filesystem::path& file) { return ReadWholeFile(file); }

std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = ReadRecordsFile(file);
    return bytes ? ParseRecords(*bytes) : std::vector<RecordEntry>{};
}

bool RecordsBaseline::Holds(const std::optional<std::string>& disk) const {
    switch (kind) {
        case Kind::kNoFile:
            return !disk;
        case Kind::kBytes:
            return disk && *disk == bytes;
        case Kind::kUnreadable:
            return false;
    }
    return false;
}

bool SaveRecordsFile(const std::filesystem::path& file, std::string_view listBytes, const RecordsBaseline& loaded,
                     std::error_code* why) {
    return ReplaceRecordsFile(file, listBytes, loaded, why);
}

bool SaveRecordsFile(const std::filesystem::path& file, const RecordList& list, std::error_code* why) {
    return ReplaceRecordsFile(file, list.Compose(), list.Baseline(), why);
}

bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries) {
    const std::optional<std::string> now = ReadRecordsFile(file);
    RecordsBaseline loaded;
    if (now) {
        loaded.kind = RecordsBaseline::Kind::kBytes;
        loaded.bytes = *now;
    }
    return ReplaceRecordsFile(file, ComposeRecords(entries), loaded, nullptr);
}

std::filesystem::path RecordsFallbackPath(const std::filesystem::path& folder, std::time_t when, int copy) {
    static constexpr char8_t kStem[] = u8"lanrec记录-未保存-";
    std::string name(reinterpret_cast<const char*>(kStem));
    name += FallbackStamp(when);
    if (copy > 0) name += "-" + std::to_string(copy + 1);
    name += ".dcb";
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::optional<std::filesystem::path> SaveRecordsFallback(const std::filesystem::path& folder,
                                                         std::string_view listBytes, std::time_t when,
                                                         std::error_code* why) {
    std::error_code ec;
    // Private: the records are nobody else's business.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
    for (int copy = 0; copy < 100; ++copy) {
        const fs::path path = RecordsFallbackPath(folder, when, copy);
        ec.clear();
        const int fd = WriteNewFile(path, listBytes, mode, ec);
        if (fd >= 0) {
            CloseNewFile(fd);
            SyncDirectory(folder);
            return path;
        }
        if (ec != std::errc::file_exists) break;
    }
    if (why) *why = ec ? ec : std::make_error_code(std::errc::file_exists);
    return std::nullopt;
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
    // Kept as they came, never copied: a field may be megabytes long.
    const std::string& keptName = storage_.emplace_back(std::move(name));
    const std::string& keptAddress = storage_.emplace_back(std::move(playAddress));
    rows_.insert(rows_.begin(), RecordView{keptName, keptAddress});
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
    const std::string& kept = files_.emplace_back(std::move(bytes));
    baseline_.kind = RecordsBaseline::Kind::kBytes;
    baseline_.bytes = kept;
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
