/*
 * Searches and trims GBK byte strings by walking whole characters with CharLength, so a match or a
 * trim boundary only falls where a character starts. Find first steps to the first boundary at or
 * after `from`, then tries MatchesAt at each boundary. MatchesAt walks the needle by its own
 * character lengths and folds case only for single-byte characters. TrimSpaces makes one pass that
 * records where the first and last non-space characters lie.
 */
#include "catalogue/gbk_scan.h"

namespace xinglan::gbk {
namespace {

// Only ASCII letters are folded; the bytes of double-byte characters are compared unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `needle` matches `text` at byte `at`, character by character.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view needle, bool caseSensitive) {
    // Written as a subtraction so that at plus the needle's size cannot overflow; Find only passes
    // an `at` below text.size().
    if (text.size() - at < needle.size()) return false;
    std::size_t i = 0;
    while (i < needle.size()) {
        const std::size_t len = CharLength(needle, i);
        if (len == 1) {
            const char a = text[at + i];
            const char b = needle[i];
            if (caseSensitive ? a != b : FoldAscii(a) != FoldAscii(b)) return false;
        } else if (text.compare(at + i, len, needle, i, len) != 0) {
            return false;
        }
        i += len;
    }
    return true;
}

bool IsFullWidthSpace(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xA1 &&
           static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

}  // namespace

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from, bool caseSensitive) {
    std::size_t i = 0;
    while (i < from && i < text.size()) i += CharLength(text, i);
    if (needle.empty()) return i <= text.size() ? i : std::string_view::npos;
    for (; i < text.size(); i += CharLength(text, i)) {
        if (MatchesAt(text, i, needle, caseSensitive)) return i;
    }
    return std::string_view::npos;
}

std::string_view TrimSpaces(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last character that is not a space
    bool leading = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i);
        const bool space = text[i] == ' ' || (len == 2 && IsFullWidthSpace(text, i));
        if (!space) {
            if (leading) begin = i;
            leading = false;
            end = i + len;
        }
        i += len;
    }
    return leading ? std::string_view{} : text.substr(begin, end - begin);
}

}  // namespace xinglan::gbk
