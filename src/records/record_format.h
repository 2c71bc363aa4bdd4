#pragma once
// The records file's text: GBK lines "name----address" CR LF, top row first.

// (How the file would grow a field: see record_store.h.)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

struct RecordEntry {
    std::string name;         // GBK
    std::string playAddress;  // GBK
    bool operator==(const RecordEntry&) const = default;
};

// One entry's fields, viewing the bytes they were read from or kept in.
struct RecordView {
    std::string_view name;
    std::string_view playAddress;
};

inline constexpr std::string_view kRecordSeparator = "----";

// The entries of a records file's bytes, in file order, as views into
// `bytes`. Lines end in CR LF or in LF alone (no entry can hold a line
// break, so both read the same); lines with other than exactly one
// separator are skipped; nothing is trimmed.
std::vector<RecordView> ParseRecordViews(std::string_view bytes);
// True when every line that is not empty loaded as an entry.
bool LoadsCompletely(std::string_view bytes);
// The same as entries of their own.
std::vector<RecordEntry> ParseRecords(std::string_view bytes);

// The file bytes for `entries`: one line each, every line ended by CR LF.
std::string ComposeRecords(const std::vector<RecordEntry>& entries);
std::string ComposeRecords(const std::vector<RecordView>& rows);

// True when the entry's line reads back as the same entry: no separator
// and no line break in either field, and no name ending in '-' (which would
// merge into the separator).
bool IsStorableRecord(std::string_view name, std::string_view playAddress);

// The manual add's reading of a typed text: the name before the first
// separator, the address after it. None without a separator.
std::optional<RecordEntry> SplitManualRecord(std::string_view text);

}  // namespace xinglan
