// The records file as found on disk: whatever loads must save back to bytes
// that load as the same entries.
#include <cstdlib>

#include "records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = xinglan::ParseRecords(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string saved = xinglan::ComposeRecords(entries);
    if (xinglan::ParseRecords(saved) != entries) std::abort();
    (void)xinglan::SplitManualRecord(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
