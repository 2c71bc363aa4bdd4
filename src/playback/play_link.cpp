/*
 * Rewrites the link box before it reaches a core. A box containing the torrent-page prefix becomes
 * one thunder link. When the script marker appears, only lines containing it are kept, each cut
 * just before the marker.
 */
#include "playback/play_link.h"

#include "text/text.h"

namespace xinglan {
namespace {

std::string_view TrimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

std::string RewriteLinkForPlay(std::string_view linkBox, std::string_view btPagePrefix) {
    std::string text(linkBox);
    // The whole box becomes one thunder link, whatever else it holds.
    if (!btPagePrefix.empty() && text.find(btPagePrefix) != std::string::npos) {
        // Only spaces at the ends are trimmed; the rest of the box, line breaks included, is
        // encoded as it is.
        text = ThunderEncode(TrimSpaces(text));
    }
    if (text.find(kScriptMarker) == std::string::npos) return text;

    std::string out;
    std::string_view rest(text);
    while (true) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        const auto marker = line.find(kScriptMarker);
        // Lines without the marker are dropped, and every kept line ends with CR LF, the last one
        // too; "a\";</script>" gives "a\r\n".
        if (marker != std::string_view::npos) out.append(line.substr(0, marker)).append("\r\n");
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return out;
}

}  // namespace xinglan
