/*
 * Decides where a record's address goes and shapes it for whatever receives it. OutsidePlayHandoff
 * cuts off any script remnant and surrounding space and unwraps a thunder link. It then sorts the
 * result by scheme: http, https and ftp go to an outside player as they are, magnet and ed2k links
 * go through HandlerLink, and a bare hash goes through MagnetLink to the desktop's handler.
 * OutsidePlayerArguments then builds the argument list for a player named in kOutsidePlayers.
 */
#include "playback/handoff.h"

#include "playback/play_link.h"
#include "playback/what_plays.h"
#include "text/text.h"

namespace xinglan {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsBase32Char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string_view TrimSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    // Text made only of spaces, tabs and line ends gives an empty view.
    if (first == std::string_view::npos) return {};
    // A non-space character exists here, so find_last_not_of cannot return npos.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool HasControlCharacter(std::string_view text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool IsInfoHash(std::string_view text) {
    // Forty characters must all be hexadecimal digits in either case.
    if (text.size() == 40) {
        for (const char c : text)
            if (!IsHexDigit(c)) return false;
        return true;
    }
    // Thirty-two characters must be letters or the digits 2 to 7, so '0', '1', '8' and '9' reject
    // a base32 hash.
    if (text.size() == 32) {
        for (const char c : text)
            if (!IsBase32Char(c)) return false;
        return true;
    }
    return false;
}

std::optional<std::string> MagnetLink(std::string_view infoHash, std::string_view name) {
    if (!IsInfoHash(infoHash)) return std::nullopt;
    std::string link = "magnet:?xt=urn:btih:";
    link += infoHash;
    if (!name.empty()) link += "&dn=" + PercentEncode(name, true, true);
    return link;
}

std::string HandlerLink(std::string_view link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "-._~:/?#[]@&=+,|";
    const std::string utf8 = GbkToUtf8(link);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // An existing "%XX" escape is copied through unchanged so it is not encoded twice: "%20"
        // stays "%20", while a lone "%" or "%2" at the end becomes "%25".
        const bool escape =
            c == '%' && i + 2 < utf8.size() && IsHexDigit(utf8[i + 1]) && IsHexDigit(utf8[i + 2]);
        if ((c < 0x80 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          kKept.find(static_cast<char>(c)) != std::string_view::npos)) ||
            escape) {
            out += static_cast<char>(c);
        } else {
            // Each byte is escaped on its own, so every byte of a multi-byte UTF-8 character gets
            // its own "%HH"; a space (0x20) becomes "%20".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Handoff OutsidePlayHandoff(std::string_view address) {
    std::string_view text = address;
    // Addresses cut out of a page script may still carry its closing remnant.
    if (const std::size_t marker = text.find(kScriptMarker); marker != std::string_view::npos)
        text = text.substr(0, marker);
    text = TrimSpace(text);
    std::optional<std::string> wrapped;
    if (StartsWithNoCase(text, "thunder://")) {
        // A thunder link that does not decode goes nowhere.
        wrapped = ThunderDecode(text);
        if (!wrapped) return {};
        // The wrapped address is trimmed again and then goes through the same control-character
        // and scheme checks as a plain one.
        text = TrimSpace(*wrapped);
    }
    // A line break or other control character belongs to no address.
    if (text.empty() || HasControlCharacter(text)) return {};
    for (const std::string_view scheme : {"http://", "https://", "ftp://"})
        if (StartsWithNoCase(text, scheme)) return {HandoffTo::OutsidePlayer, std::string(text)};
    if (StartsWithNoCase(text, "magnet:") || StartsWithNoCase(text, "ed2k://"))
        return {HandoffTo::DesktopHandler, HandlerLink(text)};
    // IsInfoHash has just passed, so MagnetLink always returns a value here. Its link holds only
    // letters, digits and the prefix's punctuation, so it needs no further escaping.
    if (IsInfoHash(text)) return {HandoffTo::DesktopHandler, *MagnetLink(text, {})};
    return {};
}

std::vector<std::string> OutsidePlayerArguments(std::string_view player, std::string_view address,
                                                const OutsidePlayOptions& options) {
    struct Names {
        std::string_view player, referer, userAgent, start;
    };
    static constexpr Names kNames[] = {
        {"mpv", "--referrer=", "--user-agent=", "--start="},
        {"vlc", "--http-referrer=", "--http-user-agent=", "--start-time="},
        {"celluloid", "--mpv-referrer=", "--mpv-user-agent=", "--mpv-start="},
    };
    std::vector<std::string> arguments;
    // Only the entry whose name equals `player` adds options. An unknown name gets no options,
    // only "--" and the address. A start below 1 second is left out, and any other start is
    // truncated to whole seconds after ClampSeconds: 90.7 gives "--start=90".
    for (const Names& names : kNames) {
        if (names.player != player) continue;
        // An option is one argument whatever it holds: no shell reads it.
        if (!options.referer.empty() && !HasControlCharacter(options.referer))
            arguments.push_back(std::string(names.referer) + options.referer);
        if (!options.userAgent.empty() && !HasControlCharacter(options.userAgent))
            arguments.push_back(std::string(names.userAgent) + options.userAgent);
        // The start a page reported may be any number: clamped before it is one.
        if (const double start = ClampSeconds(options.start); start >= 1)
            arguments.push_back(std::string(names.start) + std::to_string(static_cast<long>(start)));
    }
    // mpv and VLC end their options at "--"; Celluloid is not known to, and
    // an address here always starts with its scheme, never with "-".
    if (player != "celluloid") arguments.emplace_back("--");
    // The address is always the last argument, as a single argument.
    arguments.emplace_back(address);
    return arguments;
}

}  // namespace xinglan
