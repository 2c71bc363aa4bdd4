#pragma once
// Character-aware scanning of GBK text, so that a search never matches the
// trail byte of one character together with the lead byte of the next.

#include <cstddef>
#include <string_view>

namespace xinglan::gbk {

// Byte length of the character starting at `i`.
inline std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    return (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}

// The first occurrence of `needle` starting on a character boundary at or
// after byte `from`, or npos. Without `caseSensitive`, ASCII letters of
// single-byte characters compare equal in either case.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0,
                 bool caseSensitive = true);

// `text` without leading and trailing half-width and full-width spaces.
std::string_view TrimSpaces(std::string_view text);

}  // namespace xinglan::gbk
