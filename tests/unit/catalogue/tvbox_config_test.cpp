/*
 * Tests for reading a site configuration file into sites, parse services, ad rules and ad hosts,
 * and for reading a parse service's answer. StripJsonComments first makes the loose JSON strict.
 * ReadTvboxConfig must then give the same result whether the file is plain, carries a byte-order
 * mark and CR LF, or is base64 behind a picture header or wrapped on lines. Relative addresses
 * resolve against the file's own address. Whatever is skipped is counted, and TvboxNotes turns
 * those counts and the outcome into messages.
 */
#include "catalogue/tvbox_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/text.h"

namespace xinglan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kFile = "https://conf.example/tv/main.json";

// Collecting the api addresses in site order lets one matcher check both which sites were kept and
// how their addresses resolved.
std::vector<std::string> Apis(const TvboxConfig& c) {
    std::vector<std::string> out;
    for (const TvboxSite& s : c.sites) out.push_back(s.api);
    return out;
}

// Comments become nothing, though a line comment's newline stays, and a block comment becomes one
// space. A comma before a closing bracket becomes a space. A comma that only repeats or opens a
// list, even with a comment in between, is removed outright, as "[1,\n// 2\n,3]" shows. Text
// inside a string, closed or not, is never touched.
TEST(StripJsonComments, DropsCommentsAndTrailingCommasButNeverInsideAString) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"{\"a\": 1} // after", "{\"a\": 1} "},
        {"// own line\n{\"a\": 1}", "\n{\"a\": 1}"},
        {"{\"u\": \"https://x.example//y\"}", "{\"u\": \"https://x.example//y\"}"},
        {"{\"u\": \"a\\\"//b\"}", "{\"u\": \"a\\\"//b\"}"},
        {"[1, 2,]", "[1, 2 ]"},
        {"{\"a\": [1,\n],\n}", "{\"a\": [1 \n] \n}"},
        {"[1,\n// 2,\n3]", "[1,\n\n3]"},
        {"[1,\n// 2\n,3]", "[1,\n\n3]"},
        {"[\n// 0,\n, 1]", "[\n\n 1]"},
        {"{/* a\n b */\"a\": 1}", "{ \"a\": 1}"},
        {"\"unterminated // here", "\"unterminated // here"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripJsonComments(c.in), c.out) << c.in;
}

// Every encoding must give the same three sites; the commented-out site b is gone. Type 0 marks
// XML, and the string "1" counts as a number. A missing searchable means true, and a name-less
// site takes its key. A key in another language is simply ignored, and no notes are raised.
TEST(ReadTvboxConfig, ReadsTheQuirksOfRealFiles) {
    const std::string json = R"({
  // sites first
  "说明": "键可以是任何语言",
  "sites": [
    {"key": "a", "name": "资源甲", "type": 1, "api": "https://a.example/api.php/provide/vod/"}, // JSON
    // {"key": "b", "name": "gone", "type": 1, "api": "https://b.example/api.php/provide/vod/"},
    {"key": "c", "name": "资源丙", "type": 0, "api": "./c/api.php/provide/vod/at/xml/", "searchable": 0},
    {"key": "d", "name": "", "type": "1", "api": "../d/api.php", "searchable": "1",},
  ],
})";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"as it stands", json},
        {"with a byte-order mark and CR LF", "\xEF\xBB\xBF" + [&] {
             std::string s;
             for (char ch : json) s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return s;
         }()},
        {"base64 after a picture and **", std::string("\xFF\xD8\xFF\xE0JFIF\x00\x01**", 12) + Base64Encode(json)},
        {"base64 on lines", [&] {
             const std::string b = Base64Encode(json);
             std::string s;
             for (std::size_t i = 0; i < b.size(); i += 76) s += b.substr(i, 76) + "\n";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        const TvboxReading r = ReadTvboxConfig(c.body, kFile);
        ASSERT_EQ(r.outcome, TvboxReading::Outcome::Read) << c.what;
        EXPECT_THAT(Apis(r.config), ElementsAre("https://a.example/api.php/provide/vod/",
                                                "https://conf.example/tv/c/api.php/provide/vod/at/xml/",
                                                "https://conf.example/d/api.php"))
            << c.what;
        ASSERT_EQ(r.config.sites.size(), 3u);
        EXPECT_EQ(r.config.sites[0].name, Gbk("资源甲"));
        EXPECT_FALSE(r.config.sites[0].xml);
        EXPECT_TRUE(r.config.sites[0].searchable);
        EXPECT_TRUE(r.config.sites[1].xml);
        EXPECT_FALSE(r.config.sites[1].searchable);
        EXPECT_EQ(r.config.sites[2].name, "d") << "a site without a name goes by its key";
        EXPECT_TRUE(r.config.sites[2].searchable);
        EXPECT_THAT(TvboxNotes(r), IsEmpty());
    }
}

// A local path gives no base for "./api.php", so the site is counted as a bad address instead of
// being listed.
TEST(ReadTvboxConfig, RelativeAddressesOfALocalFileAreNotSites) {
    const std::string json = R"({"sites": [{"name": "x", "type": 1, "api": "./api.php"}]})";
    const TvboxReading r = ReadTvboxConfig(json, "/home/someone/tv/main.json");
    EXPECT_THAT(r.config.sites, IsEmpty());
    EXPECT_EQ(r.config.sitesBadAddress, 1);
}

// Each body yields exactly one note. Bodies that look encoded but do not decode count as
// encrypted, while HTML, truncated JSON, a top-level array, base64 of text that is not JSON, and
// deep nesting count as unreadable.
TEST(ReadTvboxConfig, WhatCannotBeReadSaysWhy) {
    const struct {
        std::string body;
        TvboxReading::Outcome outcome;
        const char* note;
    } cases[] = {
        {"2423" + std::string(200, 'a'), TvboxReading::Outcome::Encrypted, "配置文件已加密，已跳过"},
        {"GIF89a....**%%not base64%%", TvboxReading::Outcome::Encrypted, "配置文件已加密，已跳过"},
        {"<html>404</html>", TvboxReading::Outcome::Unreadable, "配置文件无法读取，已跳过"},
        {"{\"sites\": [", TvboxReading::Outcome::Unreadable, "配置文件无法读取，已跳过"},
        {"[1, 2]", TvboxReading::Outcome::Unreadable, "配置文件无法读取，已跳过"},
        {Base64Encode("not json"), TvboxReading::Outcome::Unreadable, "配置文件无法读取，已跳过"},
        {std::string(100, '[') + std::string(100, ']'), TvboxReading::Outcome::Unreadable, "配置文件无法读取，已跳过"},
    };
    for (const auto& c : cases) {
        const TvboxReading r = ReadTvboxConfig(c.body, kFile);
        EXPECT_EQ(r.outcome, c.outcome) << c.body;
        EXPECT_THAT(TvboxNotes(r), ElementsAre(c.note)) << c.body;
    }
    // A hundred nested arrays inside an object are refused just as a bare nest of them is.
    std::string deep = "{\"a\":";
    for (int i = 0; i < 100; ++i) deep += "[";
    EXPECT_EQ(ReadTvboxConfig(deep + std::string(100, ']') + "}", kFile).outcome,
              TvboxReading::Outcome::Unreadable);
}

// Invented content in the shape such files are published in.
const char* const kPublished = R"json(//  ★ 星河影视 配置 ★  仅供学习交流，请勿传播
//  更新日期 2026-11-02
{
  "spider": "./jar/custom_spider.jar;md5;0123456789abcdef0123456789abcdef",
  "wallpaper": "https://img.example.net/wall/",
  "logo": "./img/logo.png",
  "sites": [
    {"key": "csp_Douban", "name": "🐼┃豆瓣┃推荐", "type": 3, "api": "csp_Douban", "searchable": 0},
    {"key": "star_json", "name": "⭐星河资源┃JSON", "type": 1, "api": "https://zy.star.example/api.php/provide/vod/", "searchable": 1, "quickSearch": 1, "filterable": 0},
    {"key": "star_xml", "name": "⭐星河资源┃XML", "type": 0, "api": "https://zy.star.example/api.php/provide/vod/at/xml/", "searchable": 1},
    // {"key": "old", "name": "已失效", "type": 1, "api": "https://old.example/api.php/provide/vod/"},
    {"key": "drpy_js_a", "name": "📺┃甲站┃js", "type": 3, "api": "./lib/drpy2.min.js", "ext": "./js/a.js"},
    {"key": "remote", "name": "远程┃接口", "type": 4, "api": "https://remote.example/api"},
    {"key": "local_api", "name": "本站资源", "type": 1, "api": "./api.php/provide/vod/", "searchable": 0, "changeable": 1},
    {"key": "push_agent", "name": "推送", "type": 3, "api": "csp_Push", "searchable": 0}, // 推送
  ],
  "parses": [
    {"name": "解析聚合", "type": 3, "url": "Demo"},
    {"name": "线路①", "type": 0, "url": "https://jx.one.example/?url=", "ext": {"flag": ["qq", "iqiyi", "youku"]}},
    {"name": "线路②", "type": 1, "url": "https://jx.two.example/api/?key=abc&url=", "ext": {"flag": ["mgtv"], "header": {"User-Agent": "okhttp/4.1.0"}}},
    {"name": "线路③", "type": 0, "url": "https://jx.three.example/jx/?url="},
    {"name": "线路④", "type": 2, "url": "https://jx.four.example/?url="},
    {"name": "线路⑤", "type": 1, "url": "./jx/api.php?url="},
    {"name": "线路⑥", "type": 0, "url": "https://jx.six.example/?v="},
    {"name": "线路⑦", "type": 0, "url": "https://jx.seven.example/?url="},
  ],
  "flags": ["youku", "qq", "iqiyi", "mgtv", "优酷", "腾讯"],
  "rules": [
    {"name": "星河广告", "hosts": ["vip.star", "cdn.star-play"], "regex": [
      "#EXT-X-DISCONTINUITY\\r*\\n*#EXTINF:6\\.433333,[\\s\\S]*?#EXT-X-DISCONTINUITY",
      "17.99",
      "18.5333"
    ]},
    {"name": "另一家", "hosts": ["play.other"], "regex": ["#EXTINF.*?\\s+.*?adjump.*?\\.ts\\s+"]},
    {"name": "嗅探", "hosts": ["www.sniff.example"], "rule": [".m3u8"]},
    {"name": "脚本", "hosts": ["js.example"], "script": ["document.querySelector('video').play()"]},
  ],
  "ads": ["mimg.0c1q0l.cn", "WWW.GOOGLETAGMANAGER.COM", "ads.example.org",],
  "lives": [{"name": "直播", "type": 0, "url": "./live.txt", "epg": "https://epg.example/?ch={name}&date={date}"}],
}
)json";

// Of the seven sites, three of type 3 need code, the one of type 4 uses another program, and three
// are kept, the local one resolved against box.example/cfg/. Of the parses, type 0 is read as a
// page and type 1 as JSON, while type 3 and type 2 are skipped. The seventh usable one is skipped
// because five are already kept. Only rules with regexes are kept, the script rule is counted, and
// the notes follow that order.
TEST(ReadTvboxConfig, TakesWhatNeedsNoCodeFromAFileAsPeoplePublishIt) {
    for (const std::string& body : {std::string(kPublished), "\x89PNG\r\n\x1a\n**" + Base64Encode(kPublished)}) {
        const TvboxReading r = ReadTvboxConfig(body, "http://box.example/cfg/star.json");
        ASSERT_EQ(r.outcome, TvboxReading::Outcome::Read);
        const TvboxConfig& c = r.config;
        ASSERT_EQ(c.sites.size(), 3u);
        EXPECT_EQ(c.sites[0].name, Gbk("⭐星河资源┃JSON")) << "what GBK lacks becomes ?";
        EXPECT_EQ(c.sites[0].api, "https://zy.star.example/api.php/provide/vod/");
        EXPECT_TRUE(c.sites[1].xml);
        EXPECT_EQ(c.sites[2].api, "http://box.example/cfg/api.php/provide/vod/");
        EXPECT_FALSE(c.sites[2].searchable);
        EXPECT_EQ(c.sitesRunningCode, 3);
        EXPECT_EQ(c.sitesOtherProgram, 1);

        ASSERT_EQ(c.parses.size(), 5u);
        const std::vector<std::string> parseAddresses = {
            c.parses[0].address, c.parses[1].address, c.parses[2].address, c.parses[3].address, c.parses[4].address};
        EXPECT_THAT(parseAddresses,
                    ElementsAre("https://jx.one.example/?url=", "https://jx.two.example/api/?key=abc&url=",
                                "https://jx.three.example/jx/?url=", "http://box.example/cfg/jx/api.php?url=",
                                "https://jx.six.example/?v="));
        EXPECT_EQ(c.parses[0].name, Gbk("线路①"));
        EXPECT_EQ(c.parses[0].kind, TvboxParse::Kind::Page);
        EXPECT_EQ(c.parses[1].kind, TvboxParse::Kind::Json);
        EXPECT_EQ(c.parses[3].kind, TvboxParse::Kind::Json);
        EXPECT_EQ(c.parsesSkipped, 3) << "type 3, type 2 and the seventh";

        ASSERT_EQ(c.rules.size(), 2u);
        EXPECT_THAT(c.rules[0].hosts, ElementsAre("vip.star", "cdn.star-play"));
        EXPECT_THAT(c.rules[0].regexes,
                    ElementsAre("#EXT-X-DISCONTINUITY\\r*\\n*#EXTINF:6\\.433333,[\\s\\S]*?#EXT-X-DISCONTINUITY"));
        // Entries that read as plain numbers become segment durations rather than patterns.
        EXPECT_THAT(c.rules[0].durations, ElementsAre("17.99", "18.5333"));
        EXPECT_THAT(c.rules[1].regexes, ElementsAre("#EXTINF.*?\\s+.*?adjump.*?\\.ts\\s+"));
        EXPECT_EQ(c.rulesWithScript, 1);
        // Ad hosts are lower-cased, and the trailing comma in the list is tolerated.
        EXPECT_THAT(c.adHosts, ElementsAre("mimg.0c1q0l.cn", "www.googletagmanager.com", "ads.example.org"));

        EXPECT_THAT(TvboxNotes(r), ElementsAre("3 个站点需要运行代码，已跳过", "1 个站点使用其他程序的接口，已跳过",
                                               "3 个解析无法使用或超过五个，已跳过", "1 条规则带有脚本，已忽略"));
    }
}

// The root url wins unless it is empty, in which case data.url is used, trimmed, and "//" gains
// https. A script scheme, a CR LF inside the address, a url that is not a string, or a body that
// is not JSON all give no answer.
TEST(ReadParseAnswer, TakesTheFilmsAddressAtTheRootOrUnderData) {
    const struct {
        std::string body;
        std::optional<std::string> url;
    } cases[] = {
        {R"({"code": 200, "url": "https://v.example/a/index.m3u8"})", "https://v.example/a/index.m3u8"},
        {R"({"code": 200, "data": {"url": " https://v.example/b.mp4 "}})", "https://v.example/b.mp4"},
        {R"({"url": "", "data": {"url": "http://v.example/c.m3u8"}})", "http://v.example/c.m3u8"},
        {R"({"url": "//v.example/d.m3u8"})", "https://v.example/d.m3u8"},
        {R"({"code": 404, "msg": "解析失败"})", std::nullopt},
        {R"j({"url": "javascript:alert(1)"})j", std::nullopt},
        {R"({"url": "https://v.example/e.m3u8\r\nX: y"})", std::nullopt},
        {R"({"url": 5, "data": "x"})", std::nullopt},
        {"<html>error</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto answer = ReadParseAnswer(c.body);
        // Only the address is compared here. Headers are checked separately below with the Referer
        // and User-Agent case.
        EXPECT_EQ(answer ? std::optional<std::string>(answer->url) : std::nullopt, c.url) << c.body;
    }
    const auto withHeaders = ReadParseAnswer(
        R"({"url": "https://v.example/f.m3u8", "header": {"Referer": "https://site.example/", "User-Agent": "Box/1.0"}})");
    ASSERT_TRUE(withHeaders);
    EXPECT_EQ(withHeaders->referer, "https://site.example/");
    EXPECT_EQ(withHeaders->userAgent, "Box/1.0");
}

}  // namespace
}  // namespace xinglan
