// The records file as found on disk: whatever loads must save back to bytes
// that load as the same entries, through the parser and the window's list alike.
#include <cstdlib>

#include "records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = xinglan::ParseRecords(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string saved = xinglan::ComposeRecords(entries);
    if (xinglan::ParseRecords(saved) != entries) std::abort();
    // The window's list keeps its rows as views into the file's bytes; it
    // must hold and save the same entries.
    xinglan::RecordList list;
    list.AppendFile(std::string(reinterpret_cast<const char*>(data), size));
    if (list.Count() != static_cast<int>(entries.size()) || list.Compose() != saved) std::abort();
    (void)xinglan::SplitManualRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
