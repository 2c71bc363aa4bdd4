// The positions file: whatever it holds, what is written back reads back as
// the same list.
#include <cstdint>
#include <string_view>

#include "records/positions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    xinglan::Positions positions = xinglan::Positions::Parse(bytes);
    const std::string once = positions.Serialize();
    if (xinglan::Positions::Parse(once).Serialize() != once) __builtin_trap();
    if (positions.size() > xinglan::kMaxPositions) __builtin_trap();
    positions.Remember(bytes.substr(0, 64), 12.5);
    (void)positions.Find(bytes.substr(0, 64));
    return 0;
}
