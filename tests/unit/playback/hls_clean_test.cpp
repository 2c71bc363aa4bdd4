/*
 * Checks CleanPlaylist, which takes an HLS playlist text and the address it came from, drops
 * discontinuity-bounded groups whose segments look unlike the film's, and resolves every reference
 * against that address. Playlists are built from strings: kHead and kEnd frame them, Film makes
 * the film's own numbered series, and AdElsewhere and AdOtherSeries make groups that differ by
 * host or by file-name series. Each case compares the whole output text with the reported removed
 * seconds and group count, so a change to any byte of an untouched line fails a test. AdRule
 * values passed as a third argument add host, regular-expression and duration matching on top of
 * the shape checks.
 */
#include "playback/hls_clean.h"

#include <gtest/gtest.h>

#include "text/text.h"

namespace xinglan {
namespace {

// Base address for every case but two. Relative names resolve against its directory, kFolder, and
// its host is the one the host rules are tested against.
const std::string kAddress = "https://v.cdn.example/20240101/abc/hls/index.m3u8";
const std::string kFolder = "https://v.cdn.example/20240101/abc/hls/";
// Header shared by every built playlist. It passes through cleaning unchanged, since each expected
// text starts with it too.
const std::string kHead =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:5\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
const std::string kEnd = "#EXT-X-ENDLIST\n";
const std::string kDisc = "#EXT-X-DISCONTINUITY\n";

// One segment entry: an EXTINF line with the duration and a trailing comma, then the URI line. The
// 4 s default makes each Film segment four seconds long, so Film(0, 10) lasts 40 s.
std::string Seg(const std::string& uri, const std::string& duration = "4.000000") {
    return "#EXTINF:" + duration + ",\n" + uri + "\n";
}

// Zero-pads to six digits, so 7 becomes 000007 and 123 becomes 000123, and every film name has the
// same length.
std::string Number(int n) {
    std::string s = std::to_string(n);
    return std::string(6 - s.size(), '0') + s;
}

// The film's own series: a fixed hex prefix and a counter.
std::string Film(int from, int count, const std::string& folder = kFolder) {
    std::string out;
    // With the default folder, Film(10, 2) yields kFolder + c1a2b3000010.ts and kFolder +
    // c1a2b3000011.ts, each 4 s.
    for (int i = from; i < from + count; ++i) out += Seg(folder + "c1a2b3" + Number(i) + ".ts");
    return out;
}

// Three five-second clips: another host.
std::string AdElsewhere() {
    std::string out;
    // Absolute URIs at 5.0 s each, so one such group adds 15 s to removedSeconds.
    for (int i = 0; i < 3; ++i) out += Seg("https://ads.example/gg/" + std::to_string(i) + ".ts", "5.0");
    return out;
}

// Two clips in the film's folder, of another file-name series.
std::string AdOtherSeries() {
    // Same folder and name length as the film but another prefix. 3.2 + 2.8 gives the 6 s expected
    // when it is removed.
    return Seg(kFolder + "e9f8ad000000.ts", "3.2") + Seg(kFolder + "e9f8ad000001.ts", "2.8");
}

TEST(CleanPlaylist, TakesOutAdvertisementGroupsByTheirShape) {
    // One playlist per case, with the text expected back, the seconds taken out and the number of
    // groups removed.
    struct Case {
        const char* what;
        std::string in;
        std::string out;
        double seconds;
        int groups;
    };
    // Totals from the helpers: AdElsewhere is 15 s, AdOtherSeries 6 s, and both together 21 s. The
    // other-folder group of 16 film segments lasts 64 s and stays, while the one of 2 segments
    // lasts 8 s and goes. Removing a group also removes the discontinuity tag that joined it to
    // the film. With no discontinuity at all, no group is recognised.
    const Case cases[] = {
        {"the film's own discontinuities", kHead + Film(0, 10) + kDisc + Film(10, 10) + kDisc + Film(20, 3) + kEnd,
         kHead + Film(0, 10) + kDisc + Film(10, 10) + kDisc + Film(20, 3) + kEnd, 0, 0},
        {"an ad at the start", kHead + AdElsewhere() + kDisc + Film(0, 20) + kEnd, kHead + Film(0, 20) + kEnd, 15, 1},
        {"an ad at the start behind a discontinuity", kHead + kDisc + AdElsewhere() + kDisc + Film(0, 20) + kEnd,
         kHead + Film(0, 20) + kEnd, 15, 1},
        {"an ad in the middle", kHead + Film(0, 10) + kDisc + AdOtherSeries() + kDisc + Film(10, 10) + kEnd,
         kHead + Film(0, 10) + kDisc + Film(10, 10) + kEnd, 6, 1},
        {"an ad at the end", kHead + Film(0, 20) + kDisc + AdElsewhere() + kEnd, kHead + Film(0, 20) + kEnd, 15, 1},
        {"two ads", kHead + Film(0, 10) + kDisc + AdOtherSeries() + kDisc + Film(10, 10) + kDisc + AdElsewhere() +
                        kDisc + Film(20, 10) + kEnd,
         kHead + Film(0, 10) + kDisc + Film(10, 10) + kDisc + Film(20, 10) + kEnd, 21, 2},
        {"another folder, but longer than 60 s: the film's own",
         kHead + Film(0, 20) + kDisc + Film(20, 16, "https://v.cdn.example/20240101/part2/") + kDisc + Film(36, 20) +
             kEnd,
         kHead + Film(0, 20) + kDisc + Film(20, 16, "https://v.cdn.example/20240101/part2/") + kDisc + Film(36, 20) +
             kEnd,
         0, 0},
        {"another folder, the film's naming, short",
         kHead + Film(0, 20) + kDisc + Film(0, 2, "https://v.cdn.example/adjump/") + kDisc + Film(20, 20) + kEnd,
         kHead + Film(0, 20) + kDisc + Film(20, 20) + kEnd, 8, 1},
        {"no discontinuity at all", kHead + Film(0, 2) + AdElsewhere() + Film(2, 20) + kEnd,
         kHead + Film(0, 2) + AdElsewhere() + Film(2, 20) + kEnd, 0, 0},
    };
    for (const Case& c : cases) {
        const CleanedPlaylist cleaned = CleanPlaylist(c.in, kAddress);
        EXPECT_EQ(cleaned.text, c.out) << c.what;
        EXPECT_DOUBLE_EQ(cleaned.removedSeconds, c.seconds) << c.what;
        EXPECT_EQ(cleaned.removedGroups, c.groups) << c.what;
        // Every input here is a media playlist, so master must stay false.
        EXPECT_FALSE(cleaned.master) << c.what;
    }
}

TEST(CleanPlaylist, AnAdWithTheFilmsNamingGoesOnlyByARule) {
    // Same folder, same series: only a configured rule tells it apart.
    const std::string ad = Seg(kFolder + "c1a2b3900000.ts", "3.0") + Seg(kFolder + "c1a2b3900001.ts", "3.0") +
                           Seg(kFolder + "c1a2b3900002.ts", "3.5");
    // The ad's three segments total 3.0 + 3.0 + 3.5 = 9.5 s, and each film group of ten 4 s
    // segments lasts 40 s.
    const std::string in = kHead + Film(0, 10) + kDisc + ad + kDisc + Film(10, 10) + kEnd;
    const std::string without = kHead + Film(0, 10) + kDisc + Film(10, 10) + kEnd;
    struct Case {
        const char* what;
        // AdRule is brace-initialised by position. The cases put host texts first, regular
        // expressions second and durations third.
        AdRule rule;
        std::string out;
        double seconds;
    };
    // A duration text matches a group total exactly (9.5) or by whole seconds (9 for 9.5 s). Yet 4
    // must not match a 40 s film group, and 9.6 matches nothing. A host limits the rule to that
    // host. The regular expression removes its own match, here both discontinuity tags along with
    // the ad, which is why that output has no discontinuity left. A pattern that fails to compile
    // changes nothing.
    const Case cases[] = {
        {"no rule", {}, in, 0},
        {"its total duration", {{}, {}, {"9.5"}}, without, 9.5},
        {"whole seconds of its duration", {{}, {}, {"9"}}, without, 9.5},
        {"a duration of nothing in it", {{}, {}, {"9.6"}}, in, 0},
        {"whole seconds never match a longer number", {{}, {}, {"4"}}, in, 0},
        {"for its host", {{"cdn.example"}, {}, {"9.5"}}, without, 9.5},
        {"for another host", {{"other.example"}, {}, {"9.5"}}, in, 0},
        {"a regular expression over its text",
         {{"v.cdn"}, {"#EXT-X-DISCONTINUITY\\r*\\n*#EXTINF:3\\.0,[\\s\\S]*?#EXT-X-DISCONTINUITY\\r*\\n*"}, {}},
         kHead + Film(0, 10) + Film(10, 10) + kEnd, 9.5},
        {"a regular expression that does not compile", {{}, {"(["}, {}}, in, 0},
    };
    for (const Case& c : cases) {
        const CleanedPlaylist cleaned = CleanPlaylist(in, kAddress, {c.rule});
        EXPECT_EQ(cleaned.text, c.out) << c.what;
        EXPECT_DOUBLE_EQ(cleaned.removedSeconds, c.seconds) << c.what;
        // Each rule that matches here removes just the one ad group, so the expected group count
        // follows from whether any seconds were removed.
        EXPECT_EQ(cleaned.removedGroups, c.seconds > 0 ? 1 : 0) << c.what;
    }
}

TEST(CleanPlaylist, ARuleThatWouldLeaveNothingRemovesNothing) {
    // Both groups last 12 s (three 4 s segments), so a rule of 12 matches every group. The cleaner
    // then keeps the whole playlist rather than return no segments.
    const std::string in = kHead + Film(0, 3) + kDisc + Film(3, 3) + kEnd;
    const CleanedPlaylist cleaned = CleanPlaylist(in, kAddress, {AdRule{{}, {}, {"12"}}});
    EXPECT_EQ(cleaned.text, in);
    EXPECT_EQ(cleaned.removedGroups, 0);
}

TEST(CleanPlaylist, APlaylistWithoutAnAdComesBackByteForByte) {
    // Unusual input: a byte-order mark, CRLF ends, a blank line, a key tag, a title containing a
    // comma, a URI padded with spaces, a plain comment and no final newline. Its URIs are already
    // absolute, so it must come back identical.
    const std::string odd =
        "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/"
        "key\",IV=0x1\r\n#EXTINF:9.97,title, with comma\r\n  https://v.example/a/1.ts  \r\n"
        "#EXT-X-DISCONTINUITY\r\n#EXTINF:10,\r\nhttps://v.example/a/2.ts\r\n# a comment\r\n#EXT-X-ENDLIST";
    // Empty text and text that is not a playlist also come back unchanged, with zero counts.
    for (const std::string& in : {kHead + Film(0, 30) + kEnd, odd, std::string(), std::string("not a playlist")}) {
        const CleanedPlaylist cleaned = CleanPlaylist(in, kAddress);
        EXPECT_EQ(cleaned.text, in);
        EXPECT_EQ(cleaned.removedGroups, 0);
        EXPECT_EQ(cleaned.removedSeconds, 0);
    }
}

TEST(CleanPlaylist, MakesEveryKindOfReferenceAbsolute) {
    const std::string in =
        "#EXTM3U\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"../keys/k1.key\",IV=0x0\n"
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXTINF:4,\nseg0.ts\n"
        "#EXTINF:4,\n/root/seg1.ts?t=1\n"
        "#EXTINF:4,\n//cdn2.example/x/seg2.ts\n"
        "#EXTINF:4,\nhttp://other.example/seg3.ts\n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key-id\"\n"
        "#EXTINF:4,\n./sub/./seg4.ts\n"
        "#EXT-X-ENDLIST\n";
    const std::string out =
        "#EXTM3U\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"https://v.cdn.example/20240101/abc/keys/k1.key\",IV=0x0\n"
        "#EXT-X-MAP:URI=\"https://v.cdn.example/20240101/abc/hls/init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXTINF:4,\nhttps://v.cdn.example/20240101/abc/hls/seg0.ts\n"
        "#EXTINF:4,\nhttps://v.cdn.example/root/seg1.ts?t=1\n"
        "#EXTINF:4,\nhttps://cdn2.example/x/seg2.ts\n"
        "#EXTINF:4,\nhttp://other.example/seg3.ts\n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key-id\"\n"
        "#EXTINF:4,\nhttps://v.cdn.example/20240101/abc/hls/sub/seg4.ts\n"
        "#EXT-X-ENDLIST\n";
    // The playlist address carries a query. The expected text shows it is neither added to
    // resolved references nor allowed to disturb the base directory, while seg1's own ?t=1 is
    // kept.
    const CleanedPlaylist cleaned = CleanPlaylist(in, kAddress + "?token=abc");
    EXPECT_EQ(cleaned.text, out);
    EXPECT_EQ(cleaned.removedGroups, 0);
}

TEST(CleanPlaylist, AMasterPlaylistHasItsVariantsMadeAbsoluteAndNothingRemoved) {
    const std::string in =
        "#EXTM3U\r\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"zh\",URI=\"audio/zh.m3u8\"\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=1280x720,AUDIO=\"a\"\r\n"
        "720/index.m3u8\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1920x1080\r\n"
        "https://v2.example/1080/index.m3u8\r\n";
    const std::string out =
        "#EXTM3U\r\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"zh\",URI=\"http://m.example/film/audio/zh.m3u8\"\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=1280x720,AUDIO=\"a\"\r\n"
        "http://m.example/film/720/index.m3u8\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1920x1080\r\n"
        "https://v2.example/1080/index.m3u8\r\n";
    const CleanedPlaylist cleaned = CleanPlaylist(in, "http://m.example/film/index.m3u8");
    EXPECT_EQ(cleaned.text, out);
    EXPECT_TRUE(cleaned.master);
    EXPECT_EQ(cleaned.removedGroups, 0);
}

TEST(CleanPlaylist, KeepsCrLfLineEndsAroundWhatItRemovesAndResolves) {
    // Turns each LF into CRLF, so the same helper-built texts serve as CRLF input and expected
    // output.
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    std::string relativeFilm, absoluteFilm;
    for (int i = 0; i < 12; ++i) {
        relativeFilm += Seg("c1a2b3" + Number(i) + ".ts");
        absoluteFilm += Seg(kFolder + "c1a2b3" + Number(i) + ".ts");
    }
    // The film's names are relative here, so one expected text checks three things: the leading 15
    // s ad is removed, the names resolve to kFolder, and every line still ends in CRLF.
    const CleanedPlaylist cleaned = CleanPlaylist(crlf(kHead + AdElsewhere() + kDisc + relativeFilm + kEnd), kAddress);
    EXPECT_EQ(cleaned.text, crlf(kHead + absoluteFilm + kEnd));
    EXPECT_DOUBLE_EQ(cleaned.removedSeconds, 15);
}

TEST(CleanPlaylist, AKeyTheFilmStillNeedsOutlivesTheRemovedGroup) {
    const std::string key = "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/film.key\"\n";
    // The key tag stands before the ad group, and HLS applies a key to the segments that follow
    // it. Removing the group must therefore leave the key for the film.
    const std::string in = kHead + key + AdElsewhere() + kDisc + Film(0, 20) + kEnd;
    EXPECT_EQ(CleanPlaylist(in, kAddress).text, kHead + key + Film(0, 20) + kEnd);
    // Named again by the film itself: once is enough.
    const std::string again = kHead + key + AdElsewhere() + kDisc + key + Film(0, 20) + kEnd;
    // The result carries the key once, ahead of the film's first segment.
    EXPECT_EQ(CleanPlaylist(again, kAddress).text, kHead + key + Film(0, 20) + kEnd);
}

TEST(AdSkipNote, CountsWholeSeconds) {
    // Both 14.6 and 0.2 go up to the next whole second in the note, so a sub-second removal still
    // reports 1.
    EXPECT_EQ(AdSkipNote(15), Gbk("已跳过广告 15 秒"));
    EXPECT_EQ(AdSkipNote(14.6), Gbk("已跳过广告 15 秒"));
    EXPECT_EQ(AdSkipNote(0.2), Gbk("已跳过广告 1 秒"));
}

}  // namespace
}  // namespace xinglan
