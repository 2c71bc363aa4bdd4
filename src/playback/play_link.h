#pragma once
// What the link box holds when it is handed to a core: the catalogue's
// torrent-page links become thunder links, and play addresses cut out of a
// page script lose the script's closing remnant.

#include <string>
#include <string_view>

namespace xinglan {

// A double quote followed by ";</script>".
inline constexpr std::string_view kScriptMarker = "\";</script>";

// The link box text (GBK, lines separated by CR LF) as the core receives it.
// `btPagePrefix` is the torrent-page host, scheme and host with a final "/".
std::string RewriteLinkForPlay(std::string_view linkBox, std::string_view btPagePrefix);

}  // namespace xinglan
