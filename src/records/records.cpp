#include "records/records.h"

#include <cstdio>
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

// Where the piece splits into name and address: the position of its only
// separator, or none when it holds none or several.
std::optional<std::size_t> OnlySeparator(std::string_view piece) {
    const auto first = piece.find(kRecordSeparator);
    if (first == std::string_view::npos) return std::nullopt;
    if (piece.find(kRecordSeparator, first + kRecordSeparator.size()) != std::string_view::npos) {
        return std::nullopt;
    }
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

}  // namespace

std::vector<RecordEntry> ParseRecords(std::string_view bytes) {
    std::vector<RecordEntry> entries;
    while (!bytes.empty()) {
        const auto end = bytes.find(kLineEnd);
        const std::string_view piece = bytes.substr(0, end);
        if (const auto sep = OnlySeparator(piece)) {
            entries.push_back({std::string(piece.substr(0, *sep)),
                               std::string(piece.substr(*sep + kRecordSeparator.size()))});
        }
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + kLineEnd.size());
    }
    return entries;
}

std::string ComposeRecords(const std::vector<RecordEntry>& entries) {
    std::size_t size = 0;
    for (const auto& e : entries) size += e.name.size() + e.playAddress.size() + 6;
    std::string out;
    out.reserve(size);
    for (const auto& e : entries) {
        out.append(e.name).append(kRecordSeparator).append(e.playAddress).append(kLineEnd);
    }
    return out;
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

std::vector<RecordEntry> LoadRecordsFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return {};
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
    } catch (const std::exception&) {
        return {};
    }
    return ParseRecords(bytes);
}

bool SaveRecordsFile(const std::filesystem::path& file, const std::vector<RecordEntry>& entries) {
    std::error_code ec;
    if (entries.empty()) {
        std::filesystem::remove(file, ec);
        if (ec) return false;
        SyncDirectory(file.parent_path());
        return true;
    }
    const std::filesystem::path dir = file.parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);

    const std::string bytes = ComposeRecords(entries);
    std::filesystem::path tmp;
    std::FILE* out = nullptr;
    for (int attempt = 0; attempt < 8 && !out; ++attempt) {
        tmp = SiblingTemporary(file);
        out = CreateExclusive(tmp);
    }
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = FlushToDisk(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok) {
        std::filesystem::rename(tmp, file, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    SyncDirectory(dir);
    return true;
}

std::optional<RecordEntry> RecordList::EntryAt(int row) const {
    if (row < 0 || row >= Count()) return std::nullopt;
    return entries_[static_cast<std::size_t>(row)];
}

bool RecordList::AddAtTop(std::string name, std::string playAddress) {
    if (!IsStorableRecord(name, playAddress)) return false;
    entries_.insert(entries_.begin(), RecordEntry{std::move(name), std::move(playAddress)});
    return true;
}

void RecordList::Append(std::vector<RecordEntry> entries) {
    if (entries_.empty()) {
        entries_ = std::move(entries);
        return;
    }
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
}

bool RecordList::Remove(int row) {
    if (row < 0 || row >= Count()) return false;
    entries_.erase(entries_.begin() + row);
    return true;
}

}  // namespace xinglan
