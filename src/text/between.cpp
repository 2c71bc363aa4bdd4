// Cutting text between markers.

#include <cstring>

#include "text/gbk_codec.h"
#include "text/regex_detail.h"
#include "text/text.h"

namespace xinglan {
namespace {

const std::string& QuoteMarker() {
    static const std::string marker = Gbk("#引号");
    return marker;
}

std::string WithQuotes(std::string_view marker) {
    std::string s(marker);
    gbk::ReplaceAll(s, QuoteMarker(), "\"");
    return s;
}

inline unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The byte offset of `needle` in `text` at or after `from`, or npos. Only
// character starts are tried, so a marker never matches from the second byte
// of a double-byte character (a lead byte before a byte that cannot follow
// it stands alone); without case, only single-byte letters fold.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from, bool caseSensitive) {
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const std::size_t tn = text.size();
    const std::size_t nn = needle.size();
    // Which needle bytes are second bytes of a pair (never folded).
    std::string trail(nn, '\0');
    for (std::size_t i = 0; i < nn; ++i)
        if (gbk::IsLead(n[i]) && i + 1 < nn && gbk::IsTrail(n[i + 1])) trail[++i] = 1;
    auto equalAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < nn; ++k) {
            const unsigned char a = t[at + k];
            const unsigned char b = n[k];
            if (a == b) continue;
            if (caseSensitive || trail[k] || FoldAscii(a) != FoldAscii(b)) return false;
        }
        return true;
    };
    std::size_t i = from;
    while (i + nn <= tn) {
        if (equalAt(i)) return i;
        i += gbk::CharLengthAt(t + i, t + tn);
    }
    return std::string_view::npos;
}

}  // namespace

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                        bool caseSensitive) {
    const std::string l = WithQuotes(left);
    const std::string r = WithQuotes(right);
    const std::size_t from = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    if (from > text.size()) return {};
    const std::size_t p = FindText(text, l, from, caseSensitive);
    if (p == std::string_view::npos) return {};
    const std::size_t q = p + l.size();
    const std::size_t e = FindText(text, r, q, caseSensitive);
    if (e == std::string_view::npos) return {};
    return std::string(text.substr(q, e - q));
}

std::string EscapeMarker(std::string_view marker) {
    std::string s(marker);
    static constexpr std::string_view kRows[][2] = {
        {"?", "\\?"}, {"*", "\\*"}, {"+", "\\+"}, {"[", "\\["}, {"]", "\\]"},
        {"(", "\\("}, {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"},
    };
    for (const auto& row : kRows) gbk::ReplaceAll(s, row[0], row[1]);
    gbk::ReplaceAll(s, QuoteMarker(), "\"");
    gbk::ReplaceAll(s, "\r\n", "\\n");
    return s;
}

int AllTextBetween(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, int maxLength, std::string_view prefix,
                   std::string_view suffix, bool keepLeft, bool keepRight) {
    out.clear();
    const std::string pattern = EscapeMarker(left) + "([\\s\\S]*?)" + EscapeMarker(right);
    // Pieces are cut straight from the caller's text, which outlives the scan.
    detail::ForEachMatch(pattern, text, false, true, true, [&](const std::size_t* o, std::size_t pairs) {
        if (pairs < 2 || o[2] == std::string_view::npos || o[3] < o[2]) return;
        const std::string_view piece = text.substr(o[2], o[3] - o[2]);
        if (maxLength > 0 && piece.size() > static_cast<std::size_t>(maxLength)) return;
        std::string item;
        item.reserve((keepLeft ? left.size() : 0) + prefix.size() + piece.size() + suffix.size() +
                     (keepRight ? right.size() : 0));
        if (keepLeft) item += left;
        item += prefix;
        item += piece;
        item += suffix;
        if (keepRight) item += right;
        out.push_back(std::move(item));
    });
    return static_cast<int>(out.size());
}

}  // namespace xinglan
