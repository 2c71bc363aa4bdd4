// Base64 (RFC 4648, padded, unbroken) and thunder links.

#include "text/text.h"

namespace xinglan {

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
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

}  // namespace xinglan
