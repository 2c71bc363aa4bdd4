#pragma once
// GBK (code page 936) decoding shared by the conversions, the matcher and the
// script escape. The double-byte table is taken from ICU's windows-936
// converter once, so every decoder here agrees with ICU on valid text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xinglan::gbk {

// One decoded character: its code point (always in the BMP; U+FFFD for an
// invalid or unassigned sequence) and how many GBK bytes it took.
struct Char {
    char16_t unit;
    std::uint8_t length;
};

namespace detail {
struct Table {
    char16_t singles[256];      // 0 for a lead byte
    char16_t pairs[126 * 191];  // lead 0x81..0xFE, trail 0x40..0xFE; 0 when unassigned
};
const Table& GetTable();
}  // namespace detail

// The character starting at p; p < end.
inline Char DecodeAt(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x80) return {b, 1};
    const detail::Table& t = detail::GetTable();
    if (b >= 0x81 && b <= 0xFE) {
        if (end - p >= 2) {
            const unsigned char trail = p[1];
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                const char16_t u = t.pairs[(b - 0x81) * 191 + (trail - 0x40)];
                return {u ? u : char16_t{0xFFFD}, 2};
            }
        }
        return {0xFFFD, 1};
    }
    const char16_t u = t.singles[b];
    return {u ? u : char16_t{0xFFFD}, 1};
}

inline int Utf8Length(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

inline char* AppendUtf8(char16_t u, char* out) {
    if (u < 0x80) {
        *out++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *out++ = static_cast<char>(0xC0 | (u >> 6));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

inline bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Replaces every `from` that starts on a character boundary (a match never
// begins on the second byte of a double-byte character).
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// Appends the UTF-8 form of a GBK text; invalid bytes become U+FFFD (one
// byte can widen to three). Zero
// bytes are kept.
void AppendWidened(std::string_view gbk, std::string& utf8);

}  // namespace xinglan::gbk
