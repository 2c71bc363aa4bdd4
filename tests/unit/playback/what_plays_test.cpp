#include "playback/what_plays.h"

#include <gtest/gtest.h>

namespace xinglan {
namespace {

TEST(WhatPlays, APlayIsKnownByItsFirstLineWithoutRemnants) {
    EXPECT_EQ(PlayKey("  http://a.example/1.mp4\r\n"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("http://a.example/1.mp4\";</script>"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("http://a.example/1.mp4\r\nhttp://a.example/2.mp4\r\n"), "http://a.example/1.mp4");
    EXPECT_EQ(PlayKey("\r\n"), "");
}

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
        EXPECT_EQ(CannotDecode(state), c.cannot) << c.position << " " << c.width << " " << c.error;
    }
}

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

TEST(WhatPlays, TheLargestVideoThatPlayedIsThePlayers) {
    PlayFrames frames;
    EXPECT_FALSE(frames.State());
    frames.Take(*ParseFrameReport("frame=top&href=http%3A%2F%2Fa.example%2F"));
    // A large one that never played, a small advertisement that did, and
    // the player in another host's frame.
    frames.Take(*ParseFrameReport("frame=top&href=http%3A%2F%2Fa.example%2F&t=0&d=0&p=1&a=900000&played=0"));
    frames.Take(*ParseFrameReport("frame=ad&href=http%3A%2F%2Fad.example%2Fx&t=3&d=15&p=0&a=20000&w=160&played=1"));
    EXPECT_EQ(frames.State()->duration, 15);
    frames.Take(*ParseFrameReport(
        "frame=f1&href=http%3A%2F%2Fb.example%3A81%2Fp.html%3Fv%3D1&t=41.5&d=64&p=0&e=0&err=0&w=320&a=400000&played=1"));
    const auto state = frames.State();
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(state->position, 41.5);
    EXPECT_EQ(state->duration, 64);
    EXPECT_FALSE(state->paused);
    EXPECT_EQ(state->videoWidth, 320);
    EXPECT_EQ(frames.FrameOf("http://b.example:81"), "http://b.example:81/p.html?v=1");
    EXPECT_EQ(frames.FrameOf("http://a.example"), "http://a.example/");
    EXPECT_FALSE(frames.FrameOf("http://c.example"));
    EXPECT_FALSE(ParseFrameReport("href=x&t=1"));
    frames.Clear();
    EXPECT_FALSE(frames.State());
}

}  // namespace
}  // namespace xinglan
