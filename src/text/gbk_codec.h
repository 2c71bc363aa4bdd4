#pragma once
// GBK (code page 936) decoding shared by the conversions, the matcher and the
// script escape. The double-byte table is taken from ICU's windows-936
// converter once, so every decoder here agrees with ICU on valid text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace xinglan::gbk {

// One decoded character: its code point (always in the BMP; U+FFFD for an
// invalid or unassigned sequence) and how many GBK bytes it took.
struct Char {
    char16_t unit;
    std::uint8_t length;
};

struct Table {
    char16_t singles[256];      // 0 for a lead byte or an unmapped byte
    char16_t pairs[126 * 191];  // lead 0x81..0xFE, trail 0x40..0xFE; 0 when unassigned
};
const Table& GetTable();

inline bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// How many bytes the character starting at p takes (p < end): two for a
// lead byte and a byte that can follow it, else one.
inline std::size_t CharLengthAt(const unsigned char* p, const unsigned char* end) {
    return IsLead(*p) && end - p >= 2 && IsTrail(p[1]) ? 2 : 1;
}

// The character starting at p; p < end. A lead byte pairs only with a byte
// that can follow it, so a byte below 0x40 always stands alone.
inline Char DecodeAt(const Table& t, const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x80) return {b, 1};
    if (IsLead(b)) {
        if (end - p >= 2 && IsTrail(p[1])) {
            const char16_t u = t.pairs[(b - 0x81) * 191 + (p[1] - 0x40)];
            return {u ? u : char16_t{0xFFFD}, 2};
        }
        return {0xFFFD, 1};
    }
    const char16_t u = t.singles[b];
    return {u ? u : char16_t{0xFFFD}, 1};
}

inline Char DecodeAt(const unsigned char* p, const unsigned char* end) {
    return DecodeAt(GetTable(), p, end);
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

// The most UTF-8 bytes a GBK text of n bytes can become (one stray byte can
// turn into a three-byte character).
inline std::size_t MaxWidened(std::size_t n) { return n * 3; }

// Copies ASCII from p to out eight bytes at a time while a whole word of it
// is left; both pointers move past what was copied.
inline void CopyAsciiWords(const unsigned char*& p, const unsigned char* end, char*& out) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull) return;
        std::memcpy(out, p, 8);
        p += 8;
        out += 8;
    }
}

// Writes the UTF-8 form of `text` to `out` (room for MaxWidened bytes) and
// returns its length. For every character that is not ASCII it calls
// onWide(utf8Offset, gbkOffset, utf8Length, gbkLength). ASCII runs go eight
// bytes at a time.
template <class OnWide>
std::size_t Widen(std::string_view text, char* out, OnWide&& onWide) {
    const Table& t = GetTable();
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    char* const outBegin = out;
    const auto* p = begin;
    while (p < end) {
        CopyAsciiWords(p, end, out);
        while (p < end && *p < 0x80) *out++ = static_cast<char>(*p++);
        while (p < end && *p >= 0x80) {
            const Char c = DecodeAt(t, p, end);
            char* const at = out;
            out = AppendUtf8(c.unit, out);
            onWide(static_cast<std::size_t>(at - outBegin), static_cast<std::size_t>(p - begin),
                   static_cast<std::size_t>(out - at), static_cast<std::size_t>(c.length));
            p += c.length;
        }
    }
    return static_cast<std::size_t>(out - outBegin);
}

// Replaces every `from` that starts on a character boundary (a match never
// begins on the second byte of a double-byte character).
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace xinglan::gbk
