/*
 * Checks the rules that find the page's player and what it plays. Text goes through PlayKey, a
 * PlayerState goes through CannotDecode and StreamFailed, and an address goes through StreamKindOf
 * and DefaultReferer. Frame reports are parsed by ParseFrameReport, with their numbers clamped,
 * and fed to PlayFrames::Take; State, ChosenFrame, FrameOf, OthersPlaying and ChosenIsTheFilms
 * then read the chosen frame. SeenStreams::Add records each request under the origin that asked
 * for it, and AskedBy matches the chosen frame's address against those origins. Time reaches
 * PlayFrames only through the time points given to Take, so the tests age frames without sleeping.
 */
#include "playback/what_plays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "text/text.h"

namespace xinglan {
namespace {

// Each case strips a different remnant: surrounding blanks and CRLF, a closing quote with script
// text after it, and a second line. A line break alone leaves an empty key.
TEST(WhatPlays, APlayIsKnownByItsFirstLineWithoutRemnants) {
    EXPECT_EQ(PlayKey("  http://a.example/1.mp4\r\n"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("http://a.example/1.mp4\";</script>"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("http://a.example/1.mp4\r\nhttp://a.example/2.mp4\r\n"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("\r\n"), "");
}

// Sound over black counts only once the video has played and its position has passed a few
// seconds: 4 with no width fails, 1 does not. Error codes 3 and 4 fail whether it played or not,
// and code 2 never fails.
TEST(WhatPlays, AFilmWithoutPictureOrWithADecodeErrorCannotBeDecoded) {
    const struct {
        double position;
        int width;
        int error;
        bool played;
        bool cannot;
    } cases[] = {
        {4, 0, 0, true, true},     // sound over black
        {1, 0, 0, true, false},    // too early to tell
        {4, 320, 0, true, false},  // a picture
        {4, 0, 0, false, false},   // never played
        {0, 0, 3, false, true},    // MEDIA_ERR_DECODE
        {0, 0, 4, false, true},    // MEDIA_ERR_SRC_NOT_SUPPORTED
        {0, 0, 2, false, false},   // the network: not the decoder
    };
    for (const auto& c : cases) {
        PlayerState state;
        state.position = c.position;
        state.videoWidth = c.width;
        state.error = c.error;
        state.played = c.played;
        // The inputs are streamed into the message, so a failing row names itself.
        EXPECT_EQ(CannotDecode(state), c.cannot) << c.position << " " << c.width << " " << c.error;
    }
}

// Codes 2 to 4 are the HTML media errors for network, decode and unsupported source. Code 1 is an
// abort, and codes outside 1 to 4 count as no failure at all.
TEST(WhatPlays, AStreamFailsOnTheVideosErrorsButAnAbort) {
    const struct {
        int error;
        bool failed;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, false}, {99, false}};
    for (const auto& c : cases) {
        PlayerState state;
        state.error = c.error;
        EXPECT_EQ(StreamFailed(state), c.failed) << c.error;
    }
}

// The kind comes from the path's extension, read case-insensitively, with the query and fragment
// ignored. Segments (.ts, .m4s) are never streams. An address with no known extension is a File
// only when the request was for media. An extension inside the query, or a blob: or data: address,
// gives None.
TEST(WhatPlays, StreamKinds) {
    const struct {
        const char* address;
        bool media;
        StreamKind kind;
    } cases[] = {
        {"http://c.example/hls/index.m3u8", false, StreamKind::Playlist},
        {"http://c.example/hls/INDEX.M3U8?token=1#x", false, StreamKind::Playlist},
        {"https://c.example/a/b.mpd", false, StreamKind::Manifest},
        {"http://c.example/film.mp4?start=0", false, StreamKind::File},
        {"http://c.example/film.flv", false, StreamKind::File},
        {"http://c.example/film.webm", false, StreamKind::File},
        {"http://c.example/hls/seg001.ts", false, StreamKind::None},
        {"http://c.example/hls/seg001.ts", true, StreamKind::None},
        {"http://c.example/dash/chunk-1.m4s", true, StreamKind::None},
        {"http://c.example/get?id=7", true, StreamKind::File},
        {"http://c.example/get?id=7", false, StreamKind::None},
        {"http://c.example/page.html?v=a.m3u8", false, StreamKind::None},
        {"blob:http://c.example/1234", true, StreamKind::None},
        {"data:video/mp4;base64,AAAA", true, StreamKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(StreamKindOf(c.address, c.media), c.kind) << c.address;
}

// The expected values follow the browser's default policy, strict-origin-when-cross-origin. The
// same origin gets the full address without its fragment. Another host or port gets the origin and
// a slash, and https to http gets nothing. The fourth row is one origin, because scheme and host
// case are ignored and 80 is http's default port; it is kept as written.
TEST(WhatPlays, RefererUnderTheDefaultPolicy) {
    const struct {
        const char* frame;
        const char* target;
        const char* referer;
    } cases[] = {
        {"http://b.example:81/player.html?v=1#top", "http://b.example:81/x.m3u8", "http://b.example:81/player.html?v=1"},
        {"http://b.example:81/player.html?v=1", "http://c.example/x.m3u8", "http://b.example:81/"},
        {"http://b.example:81/player.html", "http://b.example:82/x.m3u8", "http://b.example:81/"},
        {"HTTP://B.example:80/p.html", "http://b.example/x.mp4", "HTTP://B.example:80/p.html"},
        {"https://b.example/p.html", "http://c.example/x.m3u8", ""},
        {"https://b.example/p.html", "https://c.example/x.m3u8", "https://b.example/"},
        {"about:blank", "http://c.example/x.m3u8", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultReferer(c.frame, c.target), c.referer) << c.frame << " " << c.target;
}

// A report with no video fields adds a frame but no video, so State stays empty until a video
// reports.
TEST(WhatPlays, TheLargestVideoThatPlayedIsThePlayers) {
    PlayFrames frames;
    EXPECT_FALSE(frames.State());
    frames.Take(*ParseFrameReport("frame=top&href=http%3A%2F%2Fa.example%2F"));
    // A large one that never played, a small advertisement that did, and
    // the player in another host's frame.
    frames.Take(*ParseFrameReport("frame=top&href=http%3A%2F%2Fa.example%2F&t=0&d=0&p=1&a=900000&played=0"));
    frames.Take(*ParseFrameReport("frame=ad&href=http%3A%2F%2Fad.example%2Fx&t=3&d=15&p=0&a=20000&w=160&played=1"));
    EXPECT_EQ(frames.State()->duration, 15);
    // At 400000 the player's frame outgrows the ad, and both have played, so it becomes the chosen
    // one.
    frames.Take(*ParseFrameReport(
        "frame=f1&href=http%3A%2F%2Fb.example%3A81%2Fp.html%3Fv%3D1&t=41.5&d=64&p=0&e=0&err=0&w=320&a=400000&played=1"));
    const auto state = frames.State();
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(state->position, 41.5);
    EXPECT_EQ(state->duration, 64);
    EXPECT_FALSE(state->paused);
    EXPECT_EQ(state->videoWidth, 320);
    // FrameOf takes an origin and returns that frame's href, even for a frame without a video such
    // as the top one.
    EXPECT_EQ(frames.FrameOf("http://b.example:81"), "http://b.example:81/p.html?v=1");
    EXPECT_EQ(frames.FrameOf("http://a.example"), "http://a.example/");
    EXPECT_FALSE(frames.FrameOf("http://c.example"));
    // With no frame= name a report does not parse.
    EXPECT_FALSE(ParseFrameReport("href=x&t=1"));
    frames.Clear();
    EXPECT_FALSE(frames.State());
}


// A page may write any number into its video; nothing it writes reaches a
// conversion unclamped.
TEST(WhatPlays, AbsurdNumbersInAReportAreClamped) {
    // Every seconds field caps at kLongestSeconds, and NaN, negatives and text give 0. The error
    // code stays in 0 to 99, the width in 0 to 65536 and the area in 0 to 1e9.
    const struct {
        const char* value;
        double seconds;
    } cases[] = {
        {"41.5", 41.5},
        {"1e300", kLongestSeconds},             // past LONG_MAX
        {"9223372036854775808", kLongestSeconds},
        {"Infinity", kLongestSeconds},
        {"-Infinity", 0},
        {"NaN", 0},
        {"-40", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) {
        const std::string v = c.value;
        // One value is put in every numeric field, so each case checks all the clamps at once.
        const auto report = ParseFrameReport("frame=f&t=" + v + "&d=" + v + "&b=" + v + "&s=" + v + "&err=" + v + "&w=" + v +
                                             "&a=" + v + "&played=1");
        ASSERT_TRUE(report && report->video) << c.value;
        EXPECT_EQ(report->video->position, c.seconds) << c.value;
        EXPECT_EQ(report->video->duration, c.seconds) << c.value;
        EXPECT_EQ(report->video->buffered, c.seconds) << c.value;
        EXPECT_EQ(report->video->seekable, c.seconds) << c.value;
        EXPECT_GE(report->video->error, 0) << c.value;
        EXPECT_LE(report->video->error, 99) << c.value;
        EXPECT_GE(report->video->videoWidth, 0) << c.value;
        EXPECT_LE(report->video->videoWidth, 1 << 16) << c.value;
        EXPECT_GE(report->video->area, 0) << c.value;
        EXPECT_LE(report->video->area, 1e9) << c.value;
    }
    EXPECT_EQ(ClampSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ClampSeconds(-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(ClampSeconds(3600), 3600);
}

// An advertisement's frame playing sound alone over a larger area is not the
// player; a frame not heard from for five seconds is gone.
TEST(WhatPlays, AFilmWithAPictureIsChosenOverSoundAloneAndSilentFramesGo) {
    using namespace std::chrono_literals;
    PlayFrames frames;
    // A default time point is enough, since only the differences between reports matter.
    const PlayFrames::Clock::time_point t0{};
    frames.Take(*ParseFrameReport("frame=top&href=http%3A%2F%2Fa.example%2F"), t0);
    frames.Take(*ParseFrameReport("frame=film&href=http%3A%2F%2Fa.example%2F&t=5&d=100&p=0&w=320&a=170000&played=1"),
                t0 + 100ms);
    frames.Take(*ParseFrameReport("frame=ad&href=http%3A%2F%2Fad.example%2Fv&t=4&d=30&p=0&w=0&a=450000&played=1"),
                t0 + 200ms);
    // The film's picture (w=320) beats the ad's larger area (450000 against 170000), which has no
    // picture.
    EXPECT_EQ(frames.ChosenFrame(), "http://a.example/");
    EXPECT_EQ(frames.State()->videoWidth, 320);
    EXPECT_TRUE(frames.OthersPlaying());
    // The ad pauses: the film plays alone.
    frames.Take(*ParseFrameReport("frame=ad&href=http%3A%2F%2Fad.example%2Fv&t=4&d=30&p=1&w=0&a=450000&played=1"),
                t0 + 300ms);
    EXPECT_FALSE(frames.OthersPlaying());
    // Without a picture anywhere, the largest is the player.
    frames.Take(*ParseFrameReport("frame=film&href=http%3A%2F%2Fa.example%2F&t=6&d=100&p=0&w=0&a=170000&played=1"),
                t0 + 400ms);
    EXPECT_EQ(frames.ChosenFrame(), "http://ad.example/v");
    EXPECT_TRUE(frames.OthersPlaying());

    // The film's frame keeps reporting; the ad's has gone quiet.
    frames.Take(*ParseFrameReport("frame=film&href=http%3A%2F%2Fa.example%2F&t=9&d=100&p=0&w=0&a=170000&played=1"),
                t0 + 300ms + kFrameSilence + 1ms);
    EXPECT_EQ(frames.ChosenFrame(), "http://a.example/");
    EXPECT_FALSE(frames.FrameOf("http://ad.example"));
    EXPECT_EQ(frames.size(), 1u);  // the top frame's last word is as old

    // However many frames a page makes, a bounded number is kept, the
    // latest heard.
    for (int i = 0; i < 1000; ++i)
        frames.Take(*ParseFrameReport("frame=f" + std::to_string(i) + "&href=http%3A%2F%2Fb.example%2F"),
                    t0 + 6s + std::chrono::milliseconds(i));
    EXPECT_EQ(frames.size(), kMostFrames);
    EXPECT_EQ(frames.State(), std::nullopt);
}

// A stream is the player's only when the frame of its video asked for it,
// over http or https.
TEST(WhatPlays, OnlyAStreamTheChosenFrameAskedForIsItsStream) {
    // Only http or https requests for a stream kind are kept. The ftp file and the .ts segment
    // below added later than the playlist, yet AskedBy still returns the playlist, so neither was
    // kept.
    SeenStreams seen;
    EXPECT_FALSE(seen.AskedBy("http://b.example:81/p.html"));
    seen.Add("http://c.example/film/index.m3u8", StreamKind::Playlist, "http://b.example:81");
    seen.Add("http://ad.example/ad.m3u8", StreamKind::Playlist, "http://ad.example");
    seen.Add("ftp://b.example/x.mp4", StreamKind::File, "http://b.example:81");
    seen.Add("http://c.example/seg1.ts", StreamKind::None, "http://b.example:81");
    // The frame's address is cut down to its origin to find the requests. The referer is the
    // default one: cross-origin, so the origin and a slash.
    const auto film = seen.AskedBy("http://b.example:81/p.html?v=1#x");
    ASSERT_TRUE(film);
    EXPECT_EQ(film->address, "http://c.example/film/index.m3u8");
    EXPECT_EQ(film->kind, StreamKind::Playlist);
    EXPECT_EQ(film->referer, "http://b.example:81/");
    EXPECT_EQ(seen.AskedBy("http://ad.example/frame.html")->address, "http://ad.example/ad.m3u8");
    // Port 80 against 81: the origins differ, so nothing matches.
    EXPECT_FALSE(seen.AskedBy("http://b.example/p.html"));  // another port, another origin
    EXPECT_FALSE(seen.AskedBy("about:blank"));
    // The latest of the frame's wins; a bounded number are kept.
    seen.Add("http://b.example:81/own.mp4", StreamKind::File, "http://b.example:81");
    // A same-origin stream is newer and wins. Its referer is the frame's full address.
    EXPECT_EQ(seen.AskedBy("http://b.example:81/p.html")->referer, "http://b.example:81/p.html");
    // A hundred newer requests from another origin push both of the player's out, oldest first.
    for (int i = 0; i < 100; ++i)
        seen.Add("http://ad.example/" + std::to_string(i) + ".m3u8", StreamKind::Playlist, "http://ad.example");
    EXPECT_FALSE(seen.AskedBy("http://b.example:81/p.html"));
    seen.Clear();
    EXPECT_TRUE(seen.empty());
}

// The play's own frames are its page and a player frame told the link; an
// advertisement's frame is neither.
TEST(WhatPlays, AFrameIsTheFilmsWhenItIsThePageOrCarriesTheLink) {
    // The info hash is written in lowercase hex, with the name "h265" after it.
    const std::string magnet = "magnet:?xt=urn:btih:2652652652652652652652652652652652652650&dn=h265";
    struct Case {
        std::string frame;
        bool top;
        std::string link;
        bool films;
    } cases[] = {
        {"http://core.example/", true, magnet, true},
        {"http://player.example/player.html?url=magnet%3A%3Fxt%3Durn%3Abtih%3A2652652652652652652652652652652652652650%26dn%3Dh265",
         false, magnet, true},
        // Encoded twice, as a parse page handing it on does.
        {"http://player.example/p?u=magnet%253A%253Fxt%253Durn%253Abtih%253A2652652652652652652652652652652652652650%2526dn%253Dh265",
         false, magnet, true},
        {"http://player.example/p?u=" + magnet, false, magnet + "\r\n", true},
        {"http://ad.example/ad/frame.html", false, magnet, false},
        // Another film's link is not this one's.
        {"http://player.example/player.html?url=magnet%3A%3Fxt%3Durn%3Abtih%3A5eed", false, magnet, false},
        {"http://ad.example/frame.html", false, "", false},
        {"http://player.example/p?u=%E6%98%9F%E8%93%9D", false, Gbk("星蓝"), true},
    };
    // The top frame is always the film's. Another frame is the film's only when its address
    // carries this link: percent-encoded once or twice, or raw, with the link's trailing CRLF
    // ignored. A different hash or an empty link never matches. The last row matches the link
    // given through Gbk against its UTF-8 percent-encoding, so the two are compared as text rather
    // than as bytes.
    for (const Case& c : cases)
        EXPECT_EQ(FrameOfTheFilm(c.frame, c.top, c.link), c.films) << c.frame;

    // An advertisement that plays alone before the film is the chosen video,
    // and not the film's.
    PlayFrames frames;
    frames.Take(*ParseFrameReport("frame=page&top=1&href=http%3A%2F%2Fcore.example%2F&t=0&d=0&p=1&a=300000&played=0"));
    // The page's video has not played, so the ad is chosen; its frame is neither the top one nor
    // carries the link.
    frames.Take(*ParseFrameReport("frame=ad&top=0&href=http%3A%2F%2Fad.example%2Fad%2Fframe.html&t=4&d=30&p=0&w=0&a=560000&played=1"));
    EXPECT_FALSE(frames.ChosenIsTheFilms(magnet));
    // The page now has a picture and beats the ad's sound alone. Being the top frame, it is the
    // film's.
    frames.Take(*ParseFrameReport("frame=page&top=1&href=http%3A%2F%2Fcore.example%2F&t=1&d=100&p=0&w=320&a=300000&played=1"));
    EXPECT_TRUE(frames.ChosenIsTheFilms(magnet));
}

}  // namespace
}  // namespace xinglan
