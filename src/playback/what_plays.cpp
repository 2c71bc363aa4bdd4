/*
 * Sorts request addresses by stream kind, derives origins and the Referer a frame's request
 * carries, and parses the frame script's reports. PlayFrames keeps the reports per frame id,
 * dropping frames silent longer than kFrameSilence and evicting the earliest-reported beyond
 * kMostFrames. It picks the player's video afresh from what remains each time it is asked.
 * SeenStreams keeps recent http(s) stream requests with their initiator's origin; AskedBy pairs
 * the newest one of a frame's origin with DefaultReferer. FrameOfTheFilm ties a frame to the play
 * by finding the link in its address.
 */
#include "playback/what_plays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "net/http_client.h"
#include "playback/play_link.h"
#include "text/text.h"

namespace xinglan {

namespace {

// ASCII letters only; GBK bytes above 0x7F pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (Lower(text[text.size() - suffix.size() + i]) != suffix[i]) return false;
    return true;
}

std::string_view Scheme(std::string_view address) {
    const std::size_t colon = address.find("://");
    // Without "://" there is no scheme, so a "magnet:?" link gives an empty one.
    return colon == std::string_view::npos ? std::string_view() : address.substr(0, colon);
}

// The address's path alone: no query, no fragment.
std::string_view PathOf(std::string_view address) {
    std::size_t start = address.find("://");
    start = start == std::string_view::npos ? 0 : address.find('/', start + 3);
    if (start == std::string_view::npos) return {};
    const std::size_t end = address.find_first_of("?#", start);
    return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands; "%zz" stays "%zz".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decodes to a raw byte, whatever encoding the bytes form.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

double Number(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Only text strtod consumes entirely counts: "12px" reads as 0, and so does the empty string,
    // where strtod stops at once.
    return end && *end == '\0' && value == value ? value : 0;  // NaN reads as 0
}

// A count the page reports (an error code, a width), within [0, limit].
int Count(std::string_view text, int limit) {
    const double value = Number(text);
    // Negative, zero and NaN give 0, fractions are cut, and large values stop at the limit: "3.7"
    // gives 3, "1e9" with limit 99 gives 99.
    return value > 0 ? static_cast<int>(std::min(value, static_cast<double>(limit))) : 0;
}

bool Web(std::string_view address) {
    const std::string origin = Origin(address);
    // An address with no scheme or host gives an empty origin and so is not web.
    return origin.starts_with("http://") || origin.starts_with("https://");
}

}  // namespace

double ClampSeconds(double seconds) {
    if (!(seconds > 0)) return 0;  // NaN too
    return std::min(seconds, kLongestSeconds);
}

namespace {

}  // namespace

std::string PlayKey(std::string_view link) {
    // The remnant is cut before trimming, so a link followed on its line by "\";</script>" keys
    // the same as the bare link.
    if (const std::size_t marker = link.find(kScriptMarker); marker != std::string_view::npos)
        link = link.substr(0, marker);
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = link.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    link = link.substr(first);
    // Leading blank lines were trimmed just above, so this keeps the first line that has text.
    link = link.substr(0, link.find_first_of("\r\n"));
    // The first character here is no space, so find_last_not_of finds one and the +1 stays in
    // range.
    return std::string(link.substr(0, link.find_last_not_of(kSpace) + 1));
}

StreamKind StreamKindOf(std::string_view address, bool mediaElement) {
    const std::string_view path = PathOf(address);
    // Segment suffixes are tested first, so a segment is never a file, even for a media element.
    for (const std::string_view segment : {".ts", ".m4s", ".aac", ".m4a", ".vtt", ".key", ".jpg", ".png"})
        if (EndsWithNoCase(path, segment)) return StreamKind::None;
    for (const std::string_view playlist : {".m3u8", ".m3u"})
        if (EndsWithNoCase(path, playlist)) return StreamKind::Playlist;
    if (EndsWithNoCase(path, ".mpd")) return StreamKind::Manifest;
    for (const std::string_view file : {".mp4", ".m4v", ".webm", ".flv", ".mkv", ".mov"})
        if (EndsWithNoCase(path, file)) return StreamKind::File;
    // An address with no known suffix is a file only when a media element requested it over
    // http(s).
    return mediaElement && Web(address) ? StreamKind::File : StreamKind::None;
}

std::string Origin(std::string_view address) {
    std::string scheme(Scheme(address));
    for (char& c : scheme) c = Lower(c);
    if (scheme.empty()) return {};
    std::string host = UrlHost(address);
    if (host.empty()) return {};
    const int port = UrlPort(address);
    const int standard = scheme == "https" ? 443 : 80;
    std::string origin = scheme + "://" + host;
    if (port != standard && port != 0) origin += ":" + std::to_string(port);
    return origin;
}

std::string DefaultReferer(std::string_view frameAddress, std::string_view target) {
    const std::string from = Origin(frameAddress);
    if (from.empty()) return {};
    // An https frame asking for an http target sends no Referer.
    if (from.starts_with("https:") && Origin(target).starts_with("http:")) return {};
    if (from == Origin(target)) {
        const std::size_t fragment = frameAddress.find('#');
        return std::string(frameAddress.substr(0, fragment));
    }
    return from + "/";
}

bool CannotDecode(const PlayerState& state) {
    constexpr int kDecodeError = 3, kNotSupported = 4;
    constexpr double kSecondsWithoutPicture = 3;
    if (state.error == kDecodeError || state.error == kNotSupported) return true;
    // A video that has played 3 s or more with its width still 0 decodes no picture.
    return state.played && state.videoWidth == 0 && state.position >= kSecondsWithoutPicture;
}

bool StreamFailed(const PlayerState& state) {
    constexpr int kNetworkError = 2, kNotSupported = 4;
    // Codes 2 to 4; 0 (no error) and 1 (the fetch aborted) are not failures.
    return state.error >= kNetworkError && state.error <= kNotSupported;
}

namespace {
// Upper bounds for the clamped report values: error code, picture width and on-page area.
constexpr int kMostMediaError = 99;
constexpr int kWidestPicture = 1 << 16;
constexpr double kLargestArea = 1e9;
}  // namespace

std::optional<FrameReport> ParseFrameReport(std::string_view text) {
    FrameReport report;
    PlayerState video;
    bool hasVideo = false;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        // A pair without '=' is skipped, as is the empty pair that "&&" leaves.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, eq);
        const std::string value = PercentDecode(pair.substr(eq + 1));
        if (key == "frame") report.frame = value;
        else if (key == "href") report.href = value;
        else if (key == "top") report.top = value == "1";
        else if (key == "t") hasVideo = true, video.position = ClampSeconds(Number(value));
        else if (key == "d") video.duration = ClampSeconds(Number(value));
        else if (key == "p") video.paused = value == "1";
        else if (key == "e") video.ended = value == "1";
        else if (key == "err") video.error = Count(value, kMostMediaError);
        else if (key == "w") video.videoWidth = Count(value, kWidestPicture);
        else if (key == "a") video.area = std::clamp(Number(value), 0.0, kLargestArea);
        else if (key == "played") video.played = value == "1";
        else if (key == "b") video.buffered = ClampSeconds(Number(value));
        else if (key == "s") video.seekable = ClampSeconds(Number(value));
    }
    // A report without a frame id cannot be filed, so it yields nothing.
    if (report.frame.empty()) return std::nullopt;
    if (hasVideo) report.video = video;
    return report;
}

void PlayFrames::Take(const FrameReport& report, Clock::time_point now) {
    // Stale frames go first, so a silent frame never counts toward kMostFrames.
    std::erase_if(frames_, [&](const auto& entry) { return now - entry.second.heard > kFrameSilence; });
    // A new frame at the limit evicts the one whose latest report is oldest; a known frame is
    // updated in place.
    if (!frames_.contains(report.frame) && frames_.size() >= kMostFrames)
        frames_.erase(std::min_element(frames_.begin(), frames_.end(), [](const auto& a, const auto& b) {
            return a.second.order < b.second.order;
        }));
    Frame& frame = frames_[report.frame];
    // An empty href keeps the frame's earlier address. Top and video are replaced on every report,
    // so a report without "t" clears the frame's video.
    if (!report.href.empty()) frame.href = report.href;
    frame.top = report.top;
    frame.video = report.video;
    // order rises with each report taken; FrameOf and Chosen use it to find the latest.
    frame.order = ++order_;
    frame.heard = now;
}

std::optional<std::string> PlayFrames::FrameOf(std::string_view origin) const {
    const Frame* best = nullptr;
    for (const auto& [id, frame] : frames_)
        if (Origin(frame.href) == origin && (!best || frame.order > best->order)) best = &frame;
    if (!best) return std::nullopt;
    return best->href;
}

const PlayFrames::Frame* PlayFrames::Chosen() const {
    const Frame* best = nullptr;
    for (const auto& [id, frame] : frames_) {
        // Only videos that have played are candidates; none gives null.
        if (!frame.video || !frame.video->played) continue;
        if (!best) {
            best = &frame;
            continue;
        }
        const PlayerState& a = *frame.video;
        const PlayerState& b = *best->video;
        const bool picture = a.videoWidth > 0, bestPicture = b.videoWidth > 0;
        // A picture outranks sound alone whatever the areas are.
        if (picture != bestPicture) {
            if (picture) best = &frame;
            continue;
        }
        // Equal picture status: the larger area wins, and on equal areas the later report.
        if (a.area > b.area || (a.area == b.area && frame.order > best->order)) best = &frame;
    }
    return best;
}

std::optional<PlayerState> PlayFrames::State() const {
    const Frame* chosen = Chosen();
    if (!chosen) return std::nullopt;
    return chosen->video;
}

std::optional<std::string> PlayFrames::ChosenFrame() const {
    const Frame* chosen = Chosen();
    if (!chosen) return std::nullopt;
    return chosen->href;
}

bool FrameOfTheFilm(std::string_view frameAddress, bool top, std::string_view link) {
    if (top) return true;
    // The link's key is converted to UTF-8 to match the text a frame's address carries.
    const std::string wanted = GbkToUtf8(PlayKey(link));
    if (wanted.empty()) return false;
    // A player frame is told the link in its address, percent-encoded once
    // or more.
    std::string address(frameAddress);
    // The raw address and up to two decodings of it are searched, stopping once decoding changes
    // nothing.
    for (int round = 0; round < 3; ++round) {
        if (address.find(wanted) != std::string::npos) return true;
        std::string decoded = PercentDecode(address);
        if (decoded == address) break;
        address = std::move(decoded);
    }
    return false;
}

bool PlayFrames::ChosenIsTheFilms(std::string_view link) const {
    const Frame* chosen = Chosen();
    // With no chosen video this is false.
    return chosen && FrameOfTheFilm(chosen->href, chosen->top, link);
}

bool PlayFrames::OthersPlaying() const {
    const Frame* chosen = Chosen();
    for (const auto& [id, frame] : frames_)
        if (&frame != chosen && frame.video && frame.video->played && !frame.video->paused && !frame.video->ended)
            return true;
    return false;
}

void SeenStreams::Add(std::string address, StreamKind kind, std::string initiatorOrigin) {
    // Segments (kind None) and non-http(s) addresses are not recorded.
    if (kind == StreamKind::None || !Web(address)) return;
    seen_.push_back({std::move(address), kind, std::move(initiatorOrigin)});
    // Past kMostSeenStreams the oldest request is dropped.
    if (seen_.size() > kMostSeenStreams) seen_.pop_front();
}

std::optional<SeenStream> SeenStreams::AskedBy(std::string_view frameAddress) const {
    const std::string origin = Origin(frameAddress);
    if (origin.empty()) return std::nullopt;
    // Searching from the newest, the first request from the frame's origin is taken.
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
        if (it->origin != origin) continue;
        SeenStream stream;
        stream.address = it->address;
        stream.kind = it->kind;
        // The Referer is derived from the frame's address; userAgent stays empty here.
        stream.referer = DefaultReferer(frameAddress, it->address);
        return stream;
    }
    return std::nullopt;
}

}  // namespace xinglan
