/*
 * Removes advertisement segments from an HLS playlist and makes its relative addresses absolute.
 * CleanPlaylist first deletes the text that the regex rules for the playlist's host match. It then
 * splits the text into lines, classifies each line, writes resolved URIs into an arena, and
 * assigns each non-header line to a segment, with segments grouped by discontinuities. In a media
 * playlist, a group is dropped when it is short and shares neither the majority folder nor the
 * majority name series, or when its total duration matches a duration rule, unless dropping it
 * would remove every segment. The lines are then written out again, with keys and maps of removed
 * groups carried forward. AdSkipNote phrases the removed time.
 */
#include "playback/hls_clean.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "net/address_resolve.h"
#include "text/text.h"
#include "text/regex_detail.h"

namespace xinglan {
namespace {

// Durations are kept as integer microseconds, so sums never collect rounding error.
constexpr std::int64_t kMicros = 1'000'000;
// A group longer than this is the film's own, whatever its shape.
constexpr std::int64_t kLongestAdMicros = 60 * kMicros;
// Bounds on what a configuration may make the cleaning do.
constexpr std::size_t kMostRegexes = 64;
constexpr std::size_t kMostRules = 256;

// substr clamps, so text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only spaces and tabs are trimmed; line ends are dealt with when lines are split.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host of an address, lower case, without user or port.
std::string HostOf(std::string_view address) {
    const auto sep = address.find("://");
    if (sep != std::string_view::npos) address.remove_prefix(sep + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    const auto at = address.rfind('@');
    if (at != std::string_view::npos) address.remove_prefix(at + 1);
    // A host that starts with '[' keeps everything up to the path, its port included.
    if (!address.empty() && address.front() != '[') address = address.substr(0, address.find(':'));
    return Lower(address);
}

// "#EXTINF:" durations in micro-seconds, read as decimals so that sums are
// exact and written out as the playlist's own numbers add up.
std::int64_t ParseDuration(std::string_view value) {
    // Once the whole part reaches 100,000,000, further digits are ignored, so huge values cannot
    // overflow when scaled to microseconds.
    std::int64_t whole = 0;
    std::size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    // Reading stops at the first non-digit: "10.0,title" gives 10,000,000.
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        if (whole < 100'000'000) whole = whole * 10 + (value[i] - '0');
    }
    std::int64_t fraction = 0;
    std::int64_t scale = kMicros;
    if (i < value.size() && value[i] == '.') {
        for (++i; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
            // Only six fractional digits count: "9.1234567" gives 9,123,456 microseconds.
            if (scale > 1) {
                scale /= 10;
                fraction += (value[i] - '0') * scale;
            }
        }
    }
    return whole * kMicros + fraction;
}

// Prints microseconds as seconds with six decimals: 15,500,000 becomes "15.500000".
std::string WriteDuration(std::int64_t micros) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(micros / kMicros),
                  static_cast<long long>(micros % kMicros));
    return buf;
}

// "15" matches 15.x but not 150: a prefix without a point stands for whole
// seconds.
bool DurationStartsWith(const std::string& written, std::string_view prefix) {
    prefix = TrimSpaces(prefix);
    if (prefix.empty()) return false;
    // The prefix "15" matches "15.500000" but not "150.000000", because the character after "15"
    // must be the point.
    if (prefix.find('.') == std::string_view::npos) {
        return StartsWith(written, prefix) && written.size() > prefix.size() && written[prefix.size()] == '.';
    }
    // A prefix with a point is a plain prefix: "15.5" matches "15.500000".
    return StartsWith(written, prefix);
}

// Sums every "#EXTINF:" duration in a span, reading at most 32 characters after each tag.
std::int64_t DurationsIn(std::string_view text) {
    std::int64_t sum = 0;
    for (auto at = text.find("#EXTINF:"); at != std::string_view::npos; at = text.find("#EXTINF:", at + 8)) {
        sum += ParseDuration(text.substr(at + 8, 32));
    }
    return sum;
}

// A rule without hosts applies everywhere. Matching is by substring, so "example.com" also matches
// "cdn.example.com". Entries may be full addresses, because HostOf reduces them first.
bool RuleApplies(const AdRule& rule, const std::string& host) {
    if (rule.hosts.empty()) return true;
    for (const std::string& h : rule.hosts) {
        std::string want = HostOf(TrimSpaces(h));
        // A blank entry reduces to an empty host and matches nothing.
        if (!want.empty() && host.find(want) != std::string::npos) return true;
    }
    return false;
}

// FNV-1a, for grouping segments by folder and by name series.
struct Hash {
    std::uint64_t value = 1469598103934665603ull;
    void Add(unsigned char c) {
        value ^= c;
        value *= 1099511628211ull;
    }
    void Add(std::string_view s) {
        for (char c : s) Add(static_cast<unsigned char>(c));
    }
};

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Host and folder of a resolved segment address.
std::uint64_t FolderKey(std::string_view uri) {
    const auto sep = uri.find("://");
    if (sep != std::string_view::npos) uri.remove_prefix(sep + 3);
    uri = uri.substr(0, uri.find_first_of("?#"));
    const auto slash = uri.rfind('/');
    Hash h;
    h.Add(slash == std::string_view::npos ? std::string_view() : uri.substr(0, slash));
    return h.value;
}

// The file-name series: the name with every run of digits as one mark, so
// that "c1a2b3000017.ts" and "c1a2b3000018.ts" are one series; a long name
// of hex digits (a hash per segment) counts by its length.
std::uint64_t SeriesKey(std::string_view uri) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    const auto slash = uri.rfind('/');
    if (slash != std::string_view::npos) uri.remove_prefix(slash + 1);
    const auto dot = uri.rfind('.');
    // A name without a dot is all stem and has an empty extension.
    const std::string_view stem = uri.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : uri.substr(dot);
    Hash h;
    // The extension is lower-cased, so ".TS" and ".ts" fall in one series.
    for (char c : ext) h.Add(static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))));
    // The separator keeps extension characters from running into stem characters.
    h.Add('|');
    // A name of 16 or more hex digits, all-digit names included, is keyed only by its length.
    if (stem.size() >= 16 && std::all_of(stem.begin(), stem.end(), IsHex)) {
        h.Add("hex");
        h.Add(static_cast<unsigned char>(stem.size()));
        return h.value;
    }
    bool inDigits = false;
    for (char c : stem) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (digit) {
            // Each run of digits adds a single '#': "seg12a7" hashes as "seg#a#".
            if (!inDigits) h.Add('#');
        } else {
            h.Add(static_cast<unsigned char>(c));
        }
        inDigits = digit;
    }
    return h.value;
}

// The value most keys share when more than half do.
std::optional<std::uint64_t> Majority(const std::vector<std::uint64_t>& keys) {
    // A one-pass majority vote leaves the only value that could hold a majority. The count below
    // confirms it: for {A,A,B}, A has 2 of 3 and wins, while {A,B} gives none.
    std::uint64_t candidate = 0;
    std::size_t votes = 0;
    for (std::uint64_t k : keys) {
        if (votes == 0) {
            candidate = k;
            votes = 1;
        } else {
            votes = k == candidate ? votes + 1 : votes - 1;
        }
    }
    const auto count = static_cast<std::size_t>(std::count(keys.begin(), keys.end(), candidate));
    // An empty list has no majority.
    if (keys.empty() || count * 2 <= keys.size()) return std::nullopt;
    return candidate;
}

// Header lines never join a segment. Tag is the kind left on every other line that is not
// classified, #EXTINF and blank lines included.
enum class Kind : std::uint8_t { Header, Tag, Discontinuity, Key, Map, Uri };

struct Line {
    std::size_t begin = 0, end = 0, next = 0;  // content [begin, end); the next line starts at `next`
    Kind kind = Kind::Tag;
    int segment = -1;           // the segment the line belongs to; -1: the playlist's own
    std::size_t replaced = 0;   // 1 + offset of the line's rewritten text in the arena; 0: as it stands
    std::size_t replacedLength = 0;
};

struct Segment {
    // Index in `lines` of the segment's URI line. `micros` comes from its #EXTINF (0 without one),
    // and `group` counts the discontinuities that came before it.
    std::size_t uriLine = 0;
    std::int64_t micros = 0;
    int group = 0;
    std::string_view uri;  // resolved
};

// Tags that describe the whole playlist, never a segment.
bool IsPlaylistTag(std::string_view line) {
    static constexpr std::string_view kTags[] = {
        "#EXTM3U", "#EXT-X-VERSION", "#EXT-X-TARGETDURATION", "#EXT-X-MEDIA-SEQUENCE",
        "#EXT-X-DISCONTINUITY-SEQUENCE", "#EXT-X-PLAYLIST-TYPE", "#EXT-X-ENDLIST", "#EXT-X-I-FRAMES-ONLY",
        "#EXT-X-INDEPENDENT-SEGMENTS", "#EXT-X-START", "#EXT-X-ALLOW-CACHE", "#EXT-X-SERVER-CONTROL",
        "#EXT-X-PART-INF", "#EXT-X-SKIP", "#EXT-X-DEFINE", "#EXT-X-SESSION-KEY", "#EXT-X-SESSION-DATA",
        "#EXT-X-CONTENT-STEERING",
    };
    for (std::string_view tag : kTags) {
        if (StartsWith(line, tag)) {
            const std::string_view rest = line.substr(tag.size());
            // The tag name must end at ':', a space, a tab or the line's end: "#EXT-X-VERSION:3"
            // matches.
            if (rest.empty() || rest.front() == ':' || rest.front() == ' ' || rest.front() == '\t') return true;
        }
    }
    return false;
}

// Appends a tag line with its URI="..." attribute made absolute; false when
// there is none or it is absolute already.
bool RewriteTagUri(std::string_view line, const BaseAddress& base, std::string& out) {
    // Attributes are scanned from the first colon, pair by pair, up to the commas.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t i = colon + 1;
    while (i < line.size()) {
        const std::size_t nameStart = i;
        while (i < line.size() && line[i] != '=' && line[i] != ',') ++i;
        // A piece with no '=' is skipped up to the next comma.
        if (i >= line.size() || line[i] == ',') {
            ++i;
            continue;
        }
        const std::string_view name = TrimSpaces(line.substr(nameStart, i - nameStart));
        ++i;  // '='
        // Only quoted values are read whole, so a comma inside quotes does not split a pair.
        // Unquoted values are skipped to the next comma.
        if (i < line.size() && line[i] == '"') {
            const std::size_t valueStart = i + 1;
            const auto close = line.find('"', valueStart);
            // An unterminated quote leaves the line as it stands.
            if (close == std::string_view::npos) return false;
            const std::string_view value = line.substr(valueStart, close - valueStart);
            if (name == "URI") {
                // An empty or already absolute URI appends nothing, and the line keeps its own
                // text.
                if (value.empty() || HasScheme(value)) return false;
                // The text up to and including the opening quote is written, then the URI resolved
                // against the playlist's address, then everything from the closing quote on.
                out.append(line.substr(0, valueStart));
                base.AppendResolved(out, value);
                out.append(line.substr(close));
                return true;
            }
            i = close + 1;
        }
        while (i < line.size() && line[i] != ',') ++i;
        ++i;
    }
    return false;
}

// Regular-expression rules: the matching text goes. Returns the durations
// of the segments it held; `groups` counts the matches that held any.
std::int64_t RemoveMatches(std::string& text, const std::vector<std::string>& patterns, int& groups) {
    // Each pattern runs on the text the previous patterns left.
    std::int64_t removed = 0;
    for (const std::string& pattern : patterns) {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        detail::ForEachMatch(pattern, text, true, false, true, [&](const std::size_t* offsets, std::size_t) {
            // Empty matches and spans running past the end are dropped, so every removal shortens
            // the text.
            if (offsets[1] > offsets[0] && offsets[1] <= text.size()) spans.emplace_back(offsets[0], offsets[1]);
        });
        if (spans.empty()) continue;
        std::string kept;
        kept.reserve(text.size());
        std::size_t from = 0;
        for (const auto& [start, end] : spans) {
            // A match that starts inside an earlier removed span is skipped.
            if (start < from) continue;
            kept.append(text, from, start - from);
            // The removed time is the sum of the #EXTINF durations inside the span.
            const std::int64_t micros = DurationsIn(std::string_view(text).substr(start, end - start));
            if (micros > 0) ++groups;
            removed += micros;
            from = end;
        }
        kept.append(text, from, std::string::npos);
        text = std::move(kept);
    }
    return removed;
}

}  // namespace

CleanedPlaylist CleanPlaylist(std::string_view playlist, std::string_view address, const std::vector<AdRule>& rules) {
    CleanedPlaylist result;
    // Anything else (an error page, a media file) is not the cleaning's.
    std::string_view first = playlist.substr(0, 16);
    // A UTF-8 byte-order mark and leading white space may come before #EXTM3U.
    if (StartsWith(first, "\xEF\xBB\xBF")) first.remove_prefix(3);
    while (!first.empty() && std::isspace(static_cast<unsigned char>(first.front()))) first.remove_prefix(1);
    // Text that is not a playlist comes back unchanged, with nothing counted as removed.
    if (!StartsWith(first, "#EXTM3U")) {
        result.text.assign(playlist);
        return result;
    }
    const std::string host = HostOf(address);

    std::vector<std::string> patterns;
    std::vector<std::string_view> durationRules;
    // Only the first 256 rules are looked at, and at most 64 non-empty patterns are kept in all;
    // duration rules have no cap.
    for (std::size_t r = 0; r < rules.size() && r < kMostRules; ++r) {
        if (!RuleApplies(rules[r], host)) continue;
        for (const std::string& p : rules[r].regexes) {
            if (!p.empty() && patterns.size() < kMostRegexes) patterns.push_back(p);
        }
        for (const std::string& d : rules[r].durations) durationRules.push_back(d);
    }

    // Regular expressions work on the text as the site wrote it.
    std::string edited;
    std::int64_t removedMicros = 0;
    if (!patterns.empty()) {
        edited.assign(playlist);
        removedMicros = RemoveMatches(edited, patterns, result.removedGroups);
        // `playlist` now views `edited`, which lives until the function returns. Matches are never
        // empty, so an unchanged size means nothing was removed.
        if (edited.size() != playlist.size()) playlist = edited;
    }

    // Lines, each with its own line end.
    std::vector<Line> lines;
    lines.reserve(std::count(playlist.begin(), playlist.end(), '\n') + 1);
    for (std::size_t at = 0; at < playlist.size();) {
        const void* nl = std::memchr(playlist.data() + at, '\n', playlist.size() - at);
        const std::size_t lineEnd = nl ? static_cast<const char*>(nl) - playlist.data() : playlist.size();
        Line line;
        line.begin = at;
        // A '\r' before the '\n' is kept out of the content but stays in [end, next), so the line
        // end is written back as it was.
        line.end = lineEnd > at && playlist[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
        // A last line without '\n' ends at the text's end.
        line.next = nl ? lineEnd + 1 : lineEnd;
        lines.push_back(line);
        at = line.next;
    }

    const BaseAddress base(address);
    // An empty address turns off all rewriting.
    const bool resolve = !TrimSpaces(address).empty();
    std::string arena;  // rewritten lines
    std::vector<Segment> segments;
    // The first line of the segment now being collected.
    std::size_t pendingStart = 0;
    std::int64_t pendingMicros = 0;
    bool pendingDiscontinuity = false;
    int group = 0;
    bool rewritten = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        std::string_view content = playlist.substr(line.begin, line.end - line.begin);
        // Only the first line can carry the byte-order mark.
        if (i == 0 && StartsWith(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
        content = TrimSpaces(content);
        // Blank lines remain Tag lines and are assigned to a segment like any other.
        if (content.empty()) continue;
        if (content.front() == '#') {
            if (IsPlaylistTag(content)) {
                line.kind = Kind::Header;
            } else if (StartsWith(content, "#EXT-X-STREAM-INF") || StartsWith(content, "#EXT-X-MEDIA:") ||
                       StartsWith(content, "#EXT-X-I-FRAME-STREAM-INF")) {
                // A master playlist is never cleaned of groups; its addresses are still rewritten.
                result.master = true;
                line.kind = Kind::Header;
            } else if (content == "#EXT-X-DISCONTINUITY") {
                line.kind = Kind::Discontinuity;
                pendingDiscontinuity = true;
            } else if (StartsWith(content, "#EXTINF:")) {
                // A later #EXTINF before the same URI replaces an earlier one.
                pendingMicros = ParseDuration(content.substr(8));
            } else if (StartsWith(content, "#EXT-X-KEY:")) {
                line.kind = Kind::Key;
            } else if (StartsWith(content, "#EXT-X-MAP:")) {
                line.kind = Kind::Map;
            }
            // Any #EXT-X- tag with URI=, header or not, gets its URI made absolute.
            if (resolve && StartsWith(content, "#EXT-X-") && content.find("URI=") != std::string_view::npos) {
                const std::size_t from = arena.size();
                const std::string_view whole = playlist.substr(line.begin, line.end - line.begin);
                if (RewriteTagUri(whole, base, arena)) {
                    // The offset is stored plus one, so 0 can mean "not replaced".
                    line.replaced = from + 1;
                    line.replacedLength = arena.size() - from;
                    rewritten = true;
                }
            }
            continue;
        }
        line.kind = Kind::Uri;
        // Lines that already carry a scheme are kept as written.
        if (resolve && !HasScheme(content)) {
            const std::size_t from = arena.size();
            base.AppendResolved(arena, content);
            line.replaced = from + 1;
            line.replacedLength = arena.size() - from;
            rewritten = true;
        }
        // Several discontinuities in a row still start only one new group.
        if (pendingDiscontinuity) ++group;
        const int index = static_cast<int>(segments.size());
        // Every non-header line from the end of the last segment through this URI, its tags, blank
        // lines and discontinuity included, belongs to this segment.
        for (std::size_t j = pendingStart; j <= i; ++j) {
            if (lines[j].kind != Kind::Header) lines[j].segment = index;
        }
        segments.push_back(Segment{i, pendingMicros, group, {}});
        pendingStart = i + 1;
        pendingMicros = 0;
        pendingDiscontinuity = false;
    }
    // Lines after the last segment stay, whatever they are.
    for (std::size_t j = pendingStart; j < lines.size(); ++j) lines[j].segment = -1;

    std::vector<bool> removedSegment(segments.size(), false);
    bool removedAny = false;
    // Without a discontinuity there is one group and nothing to compare, so duration rules are not
    // applied either.
    if (!result.master && group > 0 && !segments.empty()) {
        std::vector<std::uint64_t> folders(segments.size()), series(segments.size());
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const Line& line = lines[segments[s].uriLine];
            // The resolved address is used when there is one, so relative and absolute spellings
            // get the same keys.
            std::string_view uri = line.replaced
                                       ? std::string_view(arena).substr(line.replaced - 1, line.replacedLength)
                                       : TrimSpaces(playlist.substr(line.begin, line.end - line.begin));
            folders[s] = FolderKey(uri);
            series[s] = SeriesKey(uri);
        }
        // A key with no majority cannot tell film from advertisement.
        const auto folder = Majority(folders);
        const auto name = Majority(series);

        struct Group {
            std::int64_t micros = 0;
            int segments = 0;
            int filmLike = 0;
        };
        // Group ids run from 0 to `group`.
        std::vector<Group> groups(static_cast<std::size_t>(group) + 1);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            Group& g = groups[static_cast<std::size_t>(segments[s].group)];
            g.micros += segments[s].micros;
            ++g.segments;
            // A missing majority does not disqualify a segment; it counts as film-like on that
            // key.
            if ((!folder || folders[s] == *folder) && (!name || series[s] == *name)) ++g.filmLike;
        }
        std::vector<bool> removeGroup(groups.size(), false);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].segments == 0) continue;
            // For example, three 5 s segments from another folder and another series give filmLike
            // 0 and 15 s at most 60 s, so the group is foreign.
            const bool foreign = (folder || name) && groups[g].filmLike == 0 && groups[g].micros <= kLongestAdMicros;
            bool ruled = false;
            if (!durationRules.empty()) {
                const std::string written = WriteDuration(groups[g].micros);
                // The rule "15" removes a group totalling 15.2 s, which is written "15.200000".
                for (std::string_view d : durationRules) ruled = ruled || DurationStartsWith(written, d);
            }
            removeGroup[g] = foreign || ruled;
        }
        // Nothing left to play would be a worse fault than an advertisement.
        std::size_t keptSegments = 0;
        for (const Segment& s : segments) keptSegments += removeGroup[static_cast<std::size_t>(s.group)] ? 0 : 1;
        // When every segment would go, none goes and the group counts stay as they were; text
        // removed by regex stays removed.
        if (keptSegments > 0) {
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (!removeGroup[g]) continue;
                ++result.removedGroups;
                removedMicros += groups[g].micros;
                removedAny = true;
            }
            for (std::size_t s = 0; s < segments.size(); ++s)
                removedSegment[s] = removeGroup[static_cast<std::size_t>(segments[s].group)];
        }
    }
    // The removed time includes both regex removals and dropped groups.
    result.removedSeconds = static_cast<double>(removedMicros) / kMicros;

    // `playlist` may already be the regex-edited text, and it is copied as it is.
    if (!rewritten && !removedAny) {
        result.text.assign(playlist);
        return result;
    }

    std::string& out = result.text;
    out.reserve(playlist.size() + arena.size());
    // A rewritten line keeps its original line ending.
    auto appendLine = [&](const Line& line) {
        if (line.replaced) {
            out.append(arena, line.replaced - 1, line.replacedLength);
            out.append(playlist.substr(line.end, line.next - line.end));
        } else {
            out.append(playlist.substr(line.begin, line.next - line.begin));
        }
    };
    // A key or map of a removed group that later segments still depend on
    // goes before the next kept segment, unless that segment names its own.
    const Line* carriedKey = nullptr;
    const Line* carriedMap = nullptr;
    // A discontinuity whose group lost everything before it separates nothing.
    bool keptBefore = false;
    bool removedBefore = false;
    // -2 differs from -1 and from every segment index.
    int lastSegment = -2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int s = line.segment;
        // Header lines and the lines after the last segment are always written.
        if (s < 0 || line.kind == Kind::Header) {
            appendLine(line);
            continue;
        }
        const bool removed = removedSegment[static_cast<std::size_t>(s)];
        if (removed) {
            // Only the latest key and map of removed segments are remembered.
            if (line.kind == Kind::Key) carriedKey = &line;
            if (line.kind == Kind::Map) carriedMap = &line;
            removedBefore = true;
            continue;
        }
        // On a kept segment's first line, its lines are looked through up to its URI to see
        // whether it names its own key or map.
        if (s != lastSegment) {
            lastSegment = s;
            bool ownKey = false, ownMap = false;
            for (std::size_t j = i; j < lines.size() && lines[j].segment == s; ++j) {
                ownKey = ownKey || lines[j].kind == Kind::Key;
                ownMap = ownMap || lines[j].kind == Kind::Map;
                if (lines[j].kind == Kind::Uri) break;
            }
            if (carriedKey && !ownKey) appendLine(*carriedKey);
            if (carriedMap && !ownMap) appendLine(*carriedMap);
            // A carried key or map is written at most once.
            carriedKey = carriedMap = nullptr;
        }
        // While no segment has been kept and something has been removed, a discontinuity would
        // lead the output, so it is dropped. Once a URI has been written, discontinuities stay.
        if (line.kind == Kind::Discontinuity && removedBefore && !keptBefore) continue;
        appendLine(line);
        if (line.kind == Kind::Uri) keptBefore = true;
    }
    return result;
}

std::string AdSkipNote(double removedSeconds) {
    // Rounded to the nearest second, with at least 1: 0.4 gives 1 and 2.5 gives 3.
    const long long seconds = std::max(1LL, static_cast<long long>(removedSeconds + 0.5));
    return Gbk("已跳过广告 ") + std::to_string(seconds) + Gbk(" 秒");
}

}  // namespace xinglan
