#pragma once
// Every HLS playlist the program's own player loads passes through here
// first: relative URIs are made absolute against the playlist's address, and
// advertisement groups between #EXT-X-DISCONTINUITY tags are taken out, by a
// configured rule or by their shape (another folder or host, or another
// file-name series than most of the playlist's segments, and at most 60 s).
// Removed segments are never requested because the player never sees them.

#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// Rules from a shared configuration.
struct AdRule {
    std::vector<std::string> hosts;    // the rule applies to playlists of these hosts (empty: every host)
    std::vector<std::string> regexes;  // text of the playlist matching one of these is removed
    // Remove every discontinuity group whose total duration, written out
    // as the playlist gives it (e.g. "15.0"), starts with one of these.
    std::vector<std::string> durations;
};

struct CleanedPlaylist {
    std::string text;             // what the player is given
    double removedSeconds = 0;    // total duration of what was removed
    int removedGroups = 0;
    bool master = false;          // a master playlist (variants, no segments)
};

// `address` is where the playlist was read from (after redirects).
CleanedPlaylist CleanPlaylist(std::string_view playlist, std::string_view address,
                              const std::vector<AdRule>& rules = {});

// The note shown when something was removed (GBK): "已跳过广告 15 秒",
// whole seconds, at least 1.
std::string AdSkipNote(double removedSeconds);

}  // namespace xinglan
