#include "records/record_format.h"

#include <cstring>

namespace xinglan {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Two memchr passes: find_first_of compares byte by byte, which held the UI
// thread for tens of milliseconds on a 10 MB name.
bool HasLineBreak(std::string_view s) {
    return !s.empty() && (std::memchr(s.data(), '\r', s.size()) != nullptr ||
                          std::memchr(s.data(), '\n', s.size()) != nullptr);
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
                rows.push_back(
                    {bytes.substr(at, sep - at),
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

std::string ComposeRecords(const std::vector<RecordView>& rows) {
    return ComposeLines(rows.size(), [&](std::size_t i) { return rows[i]; });
}

}  // namespace xinglan
