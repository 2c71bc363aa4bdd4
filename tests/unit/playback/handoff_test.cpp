// Magnet links for the torrent client and where an address goes for an
// outside player.

#include "playback/handoff.h"

#include <gtest/gtest.h>

#include "text/text.h"

namespace xinglan {
namespace {

// Forty hex digits in mixed case, the hex form of a BitTorrent info hash.
constexpr std::string_view kHash = "0123456789abcdef0123456789ABCDEF01234567";

// The GBK name is turned back into UTF-8 and percent-encoded, with space as %20. An empty name
// leaves out the dn parameter.
TEST(MagnetLink, HashAndTheNameAsUtf8PercentEncoded) {
    EXPECT_EQ(MagnetLink(kHash, Gbk("星辰 大海.mkv")), std::string("magnet:?xt=urn:btih:") +
                                                           std::string(kHash) +
                                                           "&dn=%E6%98%9F%E8%BE%B0%20%E5%A4%A7%E6%B5%B7.mkv");
    // Nothing of the name can add a parameter or end the link.
    EXPECT_EQ(MagnetLink(kHash, "a&tr=http://x/\"'$`;#"),
              std::string("magnet:?xt=urn:btih:") + std::string(kHash) +
                  "&dn=a%26tr%3Dhttp%3A%2F%2Fx%2F%22%27%24%60%3B%23");
    EXPECT_EQ(MagnetLink(kHash, ""), "magnet:?xt=urn:btih:" + std::string(kHash));
    // A 32-character base32 hash, using A–Z and 2–7, is accepted as well as hex.
    EXPECT_EQ(MagnetLink("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", "x"),
              "magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567&dn=x");
}

// Each of these is rejected: empty text, 39 or 41 hex digits, a non-hex letter, a trailing '&', a
// 32-character string containing '1' (outside base32), a leading space, and a web address.
TEST(MagnetLink, NoLinkForAnythingButAnInfoHash) {
    const std::string hash(kHash);
    for (const std::string& text : {std::string(), hash.substr(1), hash + "0", "g" + hash.substr(1),
                                    hash.substr(0, 39) + "&", std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ234561"),
                                    " " + hash.substr(1), std::string("http://127.0.0.1/bt/1.html")})
        EXPECT_EQ(MagnetLink(text, "x"), std::nullopt) << text;
}

// Characters a link uses for its own structure (? & = : / |) are kept. Quotes, $, parentheses,
// backtick, space, ';', '!' and backslash are percent-encoded, and GBK text is re-encoded as UTF-8
// bytes. A '%' followed by fewer than two hex digits becomes %25.
TEST(HandlerLink, KeepsUrlPunctuationAndEncodesWhatAShellWouldRead) {
    EXPECT_EQ(HandlerLink("magnet:?xt=urn:btih:ABC&dn=a%20b&tr=udp://t:80/announce"),
              "magnet:?xt=urn:btih:ABC&dn=a%20b&tr=udp://t:80/announce");
    EXPECT_EQ(HandlerLink("magnet:?dn=\"$(touch x)`y`' ;!\\"),
              "magnet:?dn=%22%24%28touch%20x%29%60y%60%27%20%3B%21%5C");
    EXPECT_EQ(HandlerLink("ed2k://|file|" + Gbk("电影") + "|123|ABC|/"),
              "ed2k://|file|%E7%94%B5%E5%BD%B1|123|ABC|/");
    // A "%" that starts no escape is a character of its own.
    EXPECT_EQ(HandlerLink("magnet:?dn=100%&x=%4"), "magnet:?dn=100%25&x=%254");
}

// Web and ftp addresses go to the outside player with surrounding whitespace trimmed. Thunder
// links are decoded first and then routed by what they hold. Magnet, ed2k and a bare info hash go
// to the desktop handler: the magnet passes through HandlerLink, and the bare hash becomes a
// magnet link. Bad base64, an unknown scheme inside a thunder link, an embedded line break, file:,
// option-like text, local paths and empty input all give Nothing with an empty link.
TEST(OutsidePlayHandoff, WhereEachKindOfAddressGoes) {
    const std::string hash(kHash);
    const struct {
        std::string address;
        HandoffTo to;
        std::string link;
    } cases[] = {
        {"http://127.0.0.1/a b.mp4", HandoffTo::OutsidePlayer, "http://127.0.0.1/a b.mp4"},
        {"HTTPS://host/\"q\";x'.mkv", HandoffTo::OutsidePlayer, "HTTPS://host/\"q\";x'.mkv"},
        {"ftp://host/" + Gbk("电影") + ".rmvb", HandoffTo::OutsidePlayer,
         "ftp://host/" + Gbk("电影") + ".rmvb"},
        {"  http://host/x.mp4\r\n", HandoffTo::OutsidePlayer, "http://host/x.mp4"},
        {"http://host/x.mp4\";</script>", HandoffTo::OutsidePlayer, "http://host/x.mp4"},
        {ThunderEncode("http://host/a b.mp4"), HandoffTo::OutsidePlayer, "http://host/a b.mp4"},
        {ThunderEncode("magnet:?xt=urn:btih:" + hash), HandoffTo::DesktopHandler,
         "magnet:?xt=urn:btih:" + hash},
        {"magnet:?xt=urn:btih:" + hash + "&dn=a b", HandoffTo::DesktopHandler,
         "magnet:?xt=urn:btih:" + hash + "&dn=a%20b"},
        {"ed2k://|file|a.avi|1|" + hash.substr(0, 32) + "|/", HandoffTo::DesktopHandler,
         "ed2k://|file|a.avi|1|" + hash.substr(0, 32) + "|/"},
        {hash, HandoffTo::DesktopHandler, "magnet:?xt=urn:btih:" + hash},
        {"thunder://not base64!", HandoffTo::Nothing, ""},
        {ThunderEncode("qvod://1|x|a.rmvb|"), HandoffTo::Nothing, ""},
        {"http://host/a\nhttp://host/b", HandoffTo::Nothing, ""},
        {"file:///etc/passwd", HandoffTo::Nothing, ""},
        {"--fs", HandoffTo::Nothing, ""},
        {"/home/user/film.mp4", HandoffTo::Nothing, ""},
        {"", HandoffTo::Nothing, ""},
    };
    for (const auto& c : cases) {
        const Handoff handoff = OutsidePlayHandoff(c.address);
        EXPECT_EQ(handoff.to, c.to) << c.address;
        EXPECT_EQ(handoff.link, c.link) << c.address;
    }
}

// For the first two players the address follows "--", so an address starting with '-' is not read
// as an option; the third player gets it bare. The address stays one argument despite its spaces,
// quotes and ';'.
TEST(OutsidePlayerArguments, TheAddressIsOneArgumentAfterTheOptions) {
    const std::string address = "http://host/a b;\"c\".mp4";
    EXPECT_EQ(OutsidePlayerArguments("mpv", address), (std::vector<std::string>{"--", address}));
    EXPECT_EQ(OutsidePlayerArguments("vlc", address), (std::vector<std::string>{"--", address}));
    EXPECT_EQ(OutsidePlayerArguments("celluloid", address), (std::vector<std::string>{address}));
}

TEST(OutsidePlayerArguments, EachPlayerGetsTheRefererUserAgentAndStartInItsOwnForm) {
    const std::string address = "http://c.example/hls/index.m3u8";
    const OutsidePlayOptions options{"http://b.example:81/", "Mozilla/5.0 (X11; Linux x86_64) \"Q\"; x", 41.7};
    using Args = std::vector<std::string>;
    EXPECT_EQ(OutsidePlayerArguments("mpv", address, options),
              (Args{"--referrer=http://b.example:81/", "--user-agent=" + options.userAgent, "--start=41", "--", address}));
    EXPECT_EQ(OutsidePlayerArguments("vlc", address, options),
              (Args{"--http-referrer=http://b.example:81/", "--http-user-agent=" + options.userAgent,
                    "--start-time=41", "--", address}));
    EXPECT_EQ(OutsidePlayerArguments("celluloid", address, options),
              (Args{"--mpv-referrer=http://b.example:81/", "--mpv-user-agent=" + options.userAgent, "--mpv-start=41",
                    address}));
    // Nothing to say, nothing said; a line break never reaches a player.
    EXPECT_EQ(OutsidePlayerArguments("mpv", address, {"", "", 0.5}), (Args{"--", address}));
    EXPECT_EQ(OutsidePlayerArguments("mpv", address, {"http://b/\n--x", "", 0}), (Args{"--", address}));
}

}  // namespace
}  // namespace xinglan
