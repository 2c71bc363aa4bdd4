// Base64 (RFC 4648, padded, unbroken) and thunder links.

#include "text/text.h"

namespace xinglan {

// Each full group of three bytes becomes four characters of six bits each; one or two leftover
// bytes are padded with "==" or "=". For example, the byte 0x4D gives 0x4D >> 2 = 19 ('T') and
// (0x4D & 3) << 4 = 16 ('Q'), so "TQ==".
std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters per started group: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 3; n -= 3, p += 3) {
        out += kAlphabet[p[0] >> 2];
        out += kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
        out += kAlphabet[((p[1] & 15) << 2) | (p[2] >> 6)];
        out += kAlphabet[p[2] & 63];
    }
    if (n == 1) {
        out += kAlphabet[p[0] >> 2];
        out += kAlphabet[(p[0] & 3) << 4];
        out += "==";
    } else if (n == 2) {
        out += kAlphabet[p[0] >> 2];
        out += kAlphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
        out += kAlphabet[(p[1] & 15) << 2];
        out += '=';
    }
    return out;
}

// The text is already GBK, so "AA" + text + "ZZ" are the bytes to encode.
std::string ThunderEncode(std::string_view text) {
    std::string framed;
    framed.reserve(text.size() + 4);
    framed += "AA";
    framed += text;
    framed += "ZZ";
    return "thunder://" + Base64Encode(framed);
}

namespace {

// Anything outside the alphabet gives -1, '=' included, so Base64Decode rejects whitespace and
// padding left inside the text.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
    std::size_t padding = 0;
    // At most two trailing '=' are removed; a third stays and then fails as an invalid character.
    // Unpadded text passes too.
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    // One leftover character cannot carry a whole byte.
    if (text.size() % 4 == 1 || (padding && (text.size() + padding) % 4 != 0)) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char c : text) {
        const int value = Base64Value(c);
        if (value < 0) return std::nullopt;
        // Bits gather six at a time, and a byte leaves once eight are held. Fewer than eight
        // leftover bits are dropped: "TQ" gives 19 << 6 | 16 = 1232, and 1232 >> 4 = 0x4D.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::optional<std::string> ThunderDecode(std::string_view link) {
    constexpr std::string_view kScheme = "thunder://";
    if (link.size() < kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = link[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return std::nullopt;
    }
    std::string_view body = link.substr(kScheme.size());
    if (!body.empty() && body.back() == '/') body.remove_suffix(1);
    std::optional<std::string> framed = Base64Decode(body);
    // The size check keeps the substr length below from wrapping; "AAZZ" yields an empty text.
    if (!framed || framed->size() < 4 || !framed->starts_with("AA") || !framed->ends_with("ZZ"))
        return std::nullopt;
    return framed->substr(2, framed->size() - 4);
}

}  // namespace xinglan
