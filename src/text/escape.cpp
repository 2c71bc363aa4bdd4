// Percent-encoding and the script-style escape() of request texts.

#include "text/gbk_codec.h"
#include "text/text.h"

namespace xinglan {
namespace {

// Upper-case hex digits, indexed by a 4-bit nibble.
constexpr char kHex[] = "0123456789ABCDEF";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Each output byte is either a kept ASCII character or "%" followed by two nibble digits, so 0xC4
// becomes "%C4".
std::string PercentEncode(std::string_view text, bool keepUnreserved, bool utf8) {
    // The UTF-8 copy is made only when asked for, and `bytes` points into it. It must stay alive
    // until the loop ends.
    const std::string converted = utf8 ? GbkToUtf8(text) : std::string();
    const std::string_view bytes = utf8 ? std::string_view(converted) : text;
    std::string out;
    // Three output bytes per input byte is the most any byte can need.
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (keepUnreserved && (IsAsciiAlnum(c) || c == '-' || c == '.')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ECMAScript escape() (ECMA-262 Annex B) over the GBK text read as UTF-16. The
// text is taken as it stands: a backslash or a line break is escaped like any
// other character rather than read as part of a script literal.
std::string ScriptEscape(std::string_view text, bool restoreBrackets, bool restorePunctuation,
                         std::string_view percentUReplacement) {
    static const std::string kRightQuote = Gbk("’");
    std::string src(text);
    // An apostrophe becomes the GBK right quote before decoding, so it is escaped as "%u2019".
    gbk::ReplaceAll(src, "'", kRightQuote);

    std::string out;
    out.reserve(src.size() * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(src.data());
    const auto* end = p + src.size();
    while (p < end) {
        // Bytes that do not decode come back as U+FFFD and are written as "%uFFFD".
        const gbk::Char c = gbk::DecodeAt(p, end);
        p += c.length;
        const char16_t u = c.unit;
        if (u < 0x80 && (IsAsciiAlnum(static_cast<unsigned char>(u)) || u == '@' || u == '*' || u == '_' ||
                         u == '+' || u == '-' || u == '.' || u == '/')) {
            out += static_cast<char>(u);
        } else if (u < 0x100) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            // A wider code point gets four hex digits, so U+4E2D becomes "%u4E2D".
            out += "%u";
            out += kHex[(u >> 12) & 15];
            out += kHex[(u >> 8) & 15];
            out += kHex[(u >> 4) & 15];
            out += kHex[u & 15];
        }
    }

    // The restorations run on the finished output, so they only replace the escaped forms.
    if (restoreBrackets) {
        gbk::ReplaceAll(out, "%7B", "{");
        gbk::ReplaceAll(out, "%7D", "}");
        gbk::ReplaceAll(out, "%5B", "[");
        gbk::ReplaceAll(out, "%5D", "]");
    }
    if (restorePunctuation) {
        gbk::ReplaceAll(out, "%3A", ":");
        gbk::ReplaceAll(out, "%2C", ",");
        gbk::ReplaceAll(out, "%22", "\"");
    }
    // The replacement is skipped when it is empty, all spaces, or "%u" itself.
    if (percentUReplacement != "%u" && percentUReplacement.find_first_not_of(' ') != std::string_view::npos)
        gbk::ReplaceAll(out, "%u", percentUReplacement);
    gbk::ReplaceAll(out, kRightQuote, "'");
    return out;
}

}  // namespace xinglan
