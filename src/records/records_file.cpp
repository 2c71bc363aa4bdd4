#include "records/records_file.h"

#include <cerrno>
#include <ctime>

namespace xinglan {
namespace {

namespace fs = std::filesystem;

bool Fail(std::error_code* why, std::error_code ec) {
    if (why) *why = ec ? ec : std::make_error_code(std::errc::io_error);
    return false;
}

// What the disk holds after a save that succeeded. kKept: a file this run
// did not write was left in place, so the baseline stays what this run last
// read or wrote and the next save still backs that file up.
enum class Outcome { kList, kNoFile, kOld, kKept };

// Puts `bytes` in place of the file, or removes it for no bytes (a list of
// one entry or more is never empty bytes), keeping every byte of the old
// file that did not load as an entry or that the baseline does not hold.
// On success `outcome` says what the disk holds now (`old` for kOld).
bool ReplaceRecordsFile(const fs::path& file, std::string_view bytes, const RecordsBaseline& baseline,
                        std::chrono::milliseconds lockPatience, std::error_code* why, Outcome& outcome,
                        std::optional<std::string>& old) {
    outcome = Outcome::kList;
    std::error_code ec;
    const fs::path target = LinkTarget(file);
    const fs::path dir = target.parent_path();
    // A folder that cannot be made fails the write below, not an empty list.
    CreatePrivateFolders(dir);
    const FileTurn turn(target, lockPatience);
    SweepLeftovers(target);
    if (target != file) SweepLeftovers(file);

    fs::perms mode = kPrivateFileMode;
    const fs::file_status st = fs::symlink_status(target, ec);
    const bool exists = st.type() != fs::file_type::not_found;
    if (ec && exists) return Fail(why, ec);
    if (exists) {
        if (!fs::is_regular_file(st)) return Fail(why, std::make_error_code(std::errc::is_a_directory));
        old = ReadRecordsFile(target);
        if (!old) return Fail(why, std::make_error_code(std::errc::permission_denied));
        if (*old == bytes) return true;
        outcome = Outcome::kOld;
        const bool changed = !baseline.Holds(old);
        if (!MayReplace(target, st)) {
            // A run that changed nothing loses nothing by leaving it be.
            if (!changed && ComposeRecords(ParseRecordViews(*old)) == bytes) return true;
            return Fail(why, std::make_error_code(std::errc::permission_denied));
        }
        // An empty list takes away only what this run loaded; a file
        // written since belongs to whoever wrote it.
        if (bytes.empty() && changed) {
            outcome = Outcome::kKept;
            return true;
        }
        // Nor did a list that got no entry from the file remove any.
        if (bytes.empty() && ParseRecordViews(*old).empty()) {
            outcome = Outcome::kKept;
            return true;
        }
        if (!old->empty() && (changed || !LoadsCompletely(*old))) {
            if (!KeepBackup(file, *old, st.permissions(), ec)) return Fail(why, ec);
        }
        mode = st.permissions();
    }
    if (bytes.empty()) {
        outcome = Outcome::kNoFile;
        if (!exists) return true;
        fs::remove(target, ec);
        if (ec) return Fail(why, ec);
        SyncDirectory(dir);
        return true;
    }
    outcome = Outcome::kList;
    if (std::error_code put = PutInPlace(target, bytes, mode)) return Fail(why, put);
    return true;
}

std::string FallbackStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    return stamp;
}

}  // namespace

std::optional<std::string> ReadRecordsFile(const fs::path& file) { return ReadWholeFile(file); }

std::vector<RecordEntry> LoadRecordsFile(const fs::path& file) {
    const std::optional<std::string> bytes = ReadRecordsFile(file);
    return bytes ? ParseRecords(*bytes) : std::vector<RecordEntry>{};
}

fs::path RecordsBackupPath(const fs::path& file, std::time_t when, int copy) {
    return DatedBackupPath(file, when, copy);
}

bool RecordsBaseline::Holds(const std::optional<std::string>& disk) const {
    switch (kind) {
        case Kind::kNoFile:
            return !disk;
        case Kind::kBytes:
            return disk && bytes && *disk == *bytes;
        case Kind::kUnreadable:
            return false;
    }
    return false;
}

bool SaveRecordsFile(const fs::path& file, std::shared_ptr<const std::string> list,
                     const RecordsBaseline& baseline, std::error_code* why, RecordsBaseline* after,
                     std::chrono::milliseconds lockPatience) {
    Outcome outcome = Outcome::kList;
    std::optional<std::string> old;
    if (!ReplaceRecordsFile(file, *list, baseline, lockPatience, why, outcome, old)) return false;
    if (after) {
        switch (outcome) {
            case Outcome::kList:
                *after = {RecordsBaseline::Kind::kBytes, std::move(list)};
                break;
            case Outcome::kNoFile:
                *after = {};
                break;
            case Outcome::kOld:
                *after = {RecordsBaseline::Kind::kBytes, std::move(*old)};
                break;
            case Outcome::kKept:
                *after = baseline;
                break;
        }
    }
    return true;
}

bool SaveRecordsFile(const fs::path& file, std::string_view list, const RecordsBaseline& baseline,
                     std::error_code* why) {
    Outcome outcome;
    std::optional<std::string> old;
    return ReplaceRecordsFile(file, list, baseline, kFileTurnPatience, why, outcome, old);
}

bool SaveRecordsFile(const fs::path& file, const std::vector<RecordEntry>& entries) {
    std::optional<std::string> now = ReadRecordsFile(file);
    RecordsBaseline disk;
    if (now) disk = {RecordsBaseline::Kind::kBytes, std::move(*now)};
    return SaveRecordsFile(file, ComposeRecords(entries), disk);
}

fs::path RecordsFallbackPath(const fs::path& folder, std::time_t when, int copy) {
    static constexpr char8_t kStem[] = u8"lanrec记录-未保存-";
    std::string name(reinterpret_cast<const char*>(kStem));
    name += FallbackStamp(when);
    if (copy > 0) name += "-" + std::to_string(copy + 1);
    name += ".dcb";
    return folder / fs::path(std::u8string(name.begin(), name.end()));
}

std::optional<fs::path> SaveRecordsFallback(const fs::path& folder, std::string_view listBytes,
                                            std::time_t when, std::error_code* why) {
    std::error_code ec;
    for (int copy = 0; copy < 100; ++copy) {
        const fs::path path = RecordsFallbackPath(folder, when, copy);
        ec.clear();
        const int fd = WriteNewFile(path, listBytes, kPrivateFileMode, ec);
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

}  // namespace xinglan
