#pragma once
// What plays in the player browser, as the program sees it: which requests
// of a page are its film's stream, the Referer a frame's request carried,
// and the state the frames report of their players.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace xinglan {

// The furthest a position or a length in seconds may stand: a page may
// report any number (past LONG_MAX, NaN, negative, infinite), and a film of
// more than a few days is none.
inline constexpr double kLongestSeconds = 7 * 24 * 3600.0;
// `seconds` within [0, kLongestSeconds]; NaN reads as 0.
double ClampSeconds(double seconds);

// The link a play is known by, whoever names it: the played link box, a
// record's address, an address-list cell. The first line, without a page
// script's remnant and without spaces at its ends.
std::string PlayKey(std::string_view link);

enum class StreamKind { None, Playlist, Manifest, File };

// The kind of stream the request for `address` fetches: an HLS playlist
// (.m3u8, .m3u), a DASH manifest (.mpd), a film file (.mp4, .m4v, .webm,
// .flv, .mkv, .mov); with `mediaElement` (a request of a <video> or <audio>
// itself) any address but a segment's is a file. Segments (.ts, .m4s, .aac,
// ...) are never streams.
StreamKind StreamKindOf(std::string_view address, bool mediaElement);

// "scheme://host[:port]" of an address, scheme and host in lower case, the
// port only when it is not the scheme's default; empty when there is none.
std::string Origin(std::string_view address);

// The Referer a request for `target` carries when a frame showing
// `frameAddress` makes it under the default referrer policy
// (strict-origin-when-cross-origin): the frame's address without its
// fragment for its own origin, the frame's origin and "/" for another, none
// from https to http.
std::string DefaultReferer(std::string_view frameAddress, std::string_view target);

// The stream a play fetched, with what it was fetched with.
struct SeenStream {
    std::string address;
    StreamKind kind = StreamKind::None;
    std::string referer;
    std::string userAgent;
};

// A frame's report of its main video: the largest that has played.
struct PlayerState {
    double position = 0;
    double duration = 0;
    bool paused = true;
    bool ended = false;
    int error = 0;         // MediaError code; 0 none
    int videoWidth = 0;    // 0 while no picture is decoded
    double area = 0;       // its size on the page, to choose between frames
    bool played = false;   // it has started at least once
    double buffered = 0;   // where what it holds of the film ends
    double seekable = 0;   // how far it can be moved
};

// Whether the browser cannot decode the film it plays: the video says so
// (MEDIA_ERR_DECODE, MEDIA_ERR_SRC_NOT_SUPPORTED), or it has played a few
// seconds with no picture (its sound runs over black).
bool CannotDecode(const PlayerState& state);

// Whether the video gave up on its stream: a network error, a decode error
// or a source it could not use (MEDIA_ERR_NETWORK, MEDIA_ERR_DECODE,
// MEDIA_ERR_SRC_NOT_SUPPORTED). The page aborting its own fetch is none.
bool StreamFailed(const PlayerState& state);

// Reads one frame report (a line of "key=value" pairs joined by '&', as the
// frame script writes them). Keys: frame (the frame's own id), href (its
// address, percent-encoded), t, d, p, e, err, w, a, played, b, s. Numbers are
// clamped before they are converted. Nothing for a report without a frame
// id.
struct FrameReport {
    std::string frame;
    std::string href;
    bool top = false;  // the page's own document, not a frame in it
    std::optional<PlayerState> video;
};
std::optional<FrameReport> ParseFrameReport(std::string_view text);

// Whether a frame is the play's own: the page the link was given to, or a
// frame whose address carries `link` (GBK), as a core's player frame is told
// it. An advertisement's frame is neither, whatever it plays.
bool FrameOfTheFilm(std::string_view frameAddress, bool top, std::string_view link);

// What the frames of the current play reported: their addresses and their
// videos. The player's video is the one the watch chooses: of the videos
// that have played, one showing a picture before one that plays sound alone
// (an advertisement's sound over a film's picture is not the film), then
// the largest, then the latest heard. A frame not heard from for
// kFrameSilence is gone (its document went); at most kMostFrames are kept.
inline constexpr std::chrono::milliseconds kFrameSilence{5000};
inline constexpr std::size_t kMostFrames = 64;

class PlayFrames {
public:
    using Clock = std::chrono::steady_clock;
    void Take(const FrameReport& report, Clock::time_point now = Clock::now());
    void Clear() { frames_.clear(); }
    // The address of the latest frame of `origin` that reported.
    std::optional<std::string> FrameOf(std::string_view origin) const;
    std::optional<PlayerState> State() const;
    // The address of the frame whose video is the player's.
    std::optional<std::string> ChosenFrame() const;
    // Whether the chosen video's frame is the play's own (FrameOfTheFilm).
    bool ChosenIsTheFilms(std::string_view link) const;
    // Whether a video of another frame than the chosen one is playing now.
    bool OthersPlaying() const;
    std::size_t size() const { return frames_.size(); }

private:
    struct Frame {
        std::string href;
        bool top = false;
        std::optional<PlayerState> video;
        long order = 0;
        Clock::time_point heard;
    };
    const Frame* Chosen() const;
    std::map<std::string, Frame> frames_;
    long order_ = 0;
};

// The streams the current play's frames asked for, each with the origin of
// the frame that asked (the request's initiator), the latest last; bounded.
inline constexpr std::size_t kMostSeenStreams = 32;

class SeenStreams {
public:
    void Add(std::string address, StreamKind kind, std::string initiatorOrigin);
    void Clear() { seen_.clear(); }
    bool empty() const { return seen_.empty(); }
    // The latest http(s) stream asked by a frame showing `frameAddress`
    // (of its origin), with the Referer that frame's request carried.
    std::optional<SeenStream> AskedBy(std::string_view frameAddress) const;

private:
    struct Seen {
        std::string address;
        StreamKind kind;
        std::string origin;
    };
    std::deque<Seen> seen_;
};

}  // namespace xinglan
