#pragma once
// Links handed to the tools the user already has: a torrent client through
// the desktop's magnet-link handler, an address to an outside player.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// 40 hexadecimal digits or 32 base32 characters (either case).
bool IsInfoHash(std::string_view text);

// "magnet:?xt=urn:btih:" + hash, then "&dn=" + the name (GBK) as UTF-8,
// percent-encoded; no "&dn=" for an empty name. Nothing when the hash is not
// an info hash, so a hash from a page can carry nothing else into the link.
std::optional<std::string> MagnetLink(std::string_view infoHash, std::string_view name);

// A link (GBK) for the desktop's handler: UTF-8, and every byte outside the
// letters, digits and URL punctuation percent-encoded, so a launcher that
// reads the link through a shell finds no quote, "$", space or "`" in it.
std::string HandlerLink(std::string_view link);

enum class HandoffTo { Nothing, OutsidePlayer, DesktopHandler };

struct Handoff {
    HandoffTo to = HandoffTo::Nothing;
    // For an outside player the address (GBK); for the handler a link made
    // by HandlerLink.
    std::string link;
};

// Where "外部播放器播放" sends a record's address: a thunder link is read
// for the address it wraps; http, https and ftp addresses go to an outside
// player as they are; magnet and ed2k links and a bare info hash go to the
// desktop's handler; anything else nowhere.
Handoff OutsidePlayHandoff(std::string_view address);

// The outside players, in the order they are looked for on PATH.
inline constexpr std::array<std::string_view, 3> kOutsidePlayers = {"mpv", "vlc", "celluloid"};

// What the outside player is told besides the address: the Referer and
// User-Agent the stream was fetched with (a stream host that checks them
// refuses a player without them), and where to start, in seconds.
struct OutsidePlayOptions {
    std::string referer;
    std::string userAgent;
    double start = 0;
};

// The arguments that start `player` on `address`: the options each player
// takes them in (mpv: --referrer=, --user-agent=, --start=; VLC:
// --http-referrer=, --http-user-agent=, --start-time=; Celluloid: mpv's
// options prefixed with --mpv-), empty ones left out, then the address
// alone, after "--" for the players that end their options there.
std::vector<std::string> OutsidePlayerArguments(std::string_view player, std::string_view address,
                                                const OutsidePlayOptions& options = {});

}  // namespace xinglan
