/*
 * Checks how a dead play line is replaced and how TVBox configs feed the catalogue. NextLine picks
 * the fallback on a later line, LinesOfRows builds such lines from address-list rows and locates a
 * link among them, and AddTvboxConfig merges a config's sites and parses into Sites while keeping
 * what the user's own file set. HostRefused and LoadTvboxConfig are checked on their own. The last
 * test runs the whole path against the demo sites: config file, MacCMS class page and detail,
 * decoded play lines, fetched media, and a JSON parse that resolves a share page.
 */
#include "catalogue/tvbox_sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/line_switch.h"
#include "catalogue/maccms_client.h"
#include "demo-sites/demo_sites.h"
#include "demo-sites/tvbox_site.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {
namespace {

// Later lines are searched in order. On each, an episode with the dead one's name wins, otherwise
// the episode at the same index, and a line with neither is skipped. For example, from {0,1}
// (第2集), B has no 第2集 and no index 1, so it is skipped; C has 第2集 at index 2, giving {2,2}.
TEST(NextLine, TakesTheSameEpisodeOfTheNextLineThatHasIt) {
    const auto line = [](const char* name, std::vector<const char*> episodes) {
        PlayLine l{Gbk(name), {}, true};
        for (const char* e : episodes) l.episodes.push_back({Gbk(e), "https://v.example/" + std::string(name)});
        return l;
    };
    const std::vector<PlayLine> lines = {
        line("A", {"第1集", "第2集", "第3集"}),
        line("B", {"第1集"}),                     // lacks 第2集 and has no second place
        line("C", {"预告", "第3集", "第2集"}),    // 第2集 by name, at place 2
        line("D", {"01", "02", "03", "04"}),      // other names: the same place
    };
    // Each case pairs a dead line/episode place with the expected fallback, nullopt where nothing
    // follows.
    const struct {
        LinePlace dead;
        std::optional<LinePlace> next;
    } cases[] = {
        {{0, 0}, LinePlace{1, 0}},  // the name, on the very next line
        {{0, 1}, LinePlace{2, 2}},  // B skipped; C's 第2集 by name, not its place 1
        {{0, 2}, LinePlace{2, 1}},
        {{2, 0}, LinePlace{3, 0}},  // no 预告 in D: the same place
        {{2, 2}, LinePlace{3, 2}},
        {{3, 1}, std::nullopt},     // the last line
        {{1, 0}, LinePlace{2, 0}},  // no 第1集 in C: its first place
        {{0, 7}, std::nullopt},     // no such episode
        {{9, 0}, std::nullopt},     // no such line
    };
    for (const auto& c : cases) {
        // Tags each failure with the dead place, since every case runs in the same loop.
        SCOPED_TRACE(testing::Message() << c.dead.line << "/" << c.dead.episode);
        EXPECT_EQ(NextLine(lines, c.dead), c.next);
    }
    // An empty list of lines yields nothing even for the first place.
    EXPECT_EQ(NextLine({}, {0, 0}), std::nullopt);
}

// Rows are grouped by their fourth field into lines in order of first appearance, and each
// episode's name loses the line's prefix ("高清 第2集" becomes "第2集"). The status row, which has no
// link, is left out, so three lines remain.
TEST(LinesOfRows, GroupsTheAddressListsRowsByLineAndFindsThePlace) {
    const std::vector<AddressRow> rows = {
        {Gbk("高清 第1集"), "https://a.example/1.m3u8", "", Gbk("高清")},
        {Gbk("高清 第2集"), "https://a.example/2.m3u8", "", Gbk("高清")},
        {Gbk("状态"), "", "", ""},  // a status row
        {Gbk("备用 第2集"), "https://b.example/2.m3u8", "", Gbk("备用")},
        {Gbk("分享 第1集"), "https://share.example/1", "", Gbk("分享")},
    };
    const std::optional<FilmLines> film = LinesOfRows(rows, "https://a.example/2.m3u8");
    ASSERT_TRUE(film);
    ASSERT_EQ(film->lines.size(), 3u);
    EXPECT_EQ(film->place, (LinePlace{0, 1}));
    EXPECT_EQ(film->lines[1].name, Gbk("备用"));
    ASSERT_EQ(film->lines[1].episodes.size(), 1u);
    EXPECT_EQ(film->lines[1].episodes[0].name, Gbk("第2集"));
    // The m3u8 line counts as direct, while the share-page line does not.
    EXPECT_TRUE(film->lines[0].direct);
    EXPECT_FALSE(film->lines[2].direct);
    // By name, 第2集 of 备用 follows the dead 第2集 of 高清.
    EXPECT_EQ(NextLine(film->lines, film->place), (LinePlace{1, 0}));
    // A link that no row carries gives no result.
    EXPECT_EQ(LinesOfRows(rows, "https://elsewhere.example/"), std::nullopt);
    // A single row with no line name gives no result either, even though its link matches.
    EXPECT_EQ(LinesOfRows({{"x", "https://c.example/1.mp4", "", ""}}, "https://c.example/1.mp4"), std::nullopt);
}

// Three sites follow the pattern {name, api, ?, searchable}; 自己的 repeats a name the tests give the
// user. Of the parses, the Page kinds later gain "{url}" at their end, while the Json kind is kept
// as written.
TvboxConfig Config() {
    TvboxConfig config;
    config.sites = {{Gbk("远方"), "https://far.example/api.php/provide/vod/", false, true},
                    {Gbk("自己的"), "https://dup.example/api.php/provide/vod/", false, true},
                    {Gbk("只看"), "https://look.example/api.php/provide/vod/at/xml/", true, false}};
    config.parses = {{Gbk("解析一"), "https://p1.example/?url=", TvboxParse::Kind::Page},
                     {Gbk("解析二"), "https://p2.example/json?url=", TvboxParse::Kind::Json},
                     {Gbk("解析三"), "https://p3.example/?v=", TvboxParse::Kind::Page}};
    return config;
}

// A config site whose name the user already has is dropped, and the user's address stays. Core
// rows set from the user's file are kept, and the parses fill the other rows in order.
TEST(AddTvboxConfig, SitesGoAfterTheUsersOwnAndParsesFillTheCoresTheUsersFileLeaves) {
    Sites sites = DefaultSites();
    sites.resourceSites = {{Gbk("自己的"), "https://mine.example/api.php/provide/vod/", true}};
    // core2 comes from the user's file, so row 2 must survive. core4 comes from the table, so a
    // parse may overwrite it.
    SetSite(sites, "core2", "https://own-core.example/", {SiteSource::Kind::UserFile, 3});
    SetSite(sites, "core4", "https://table-core.example/", {SiteSource::Kind::Table, 7});
    // Snapshot used to prove that untouched rows keep their old names and pages.
    const Sites before = sites;
    AddTvboxConfig(sites, Config());

    ASSERT_EQ(sites.resourceSites.size(), 3u);
    EXPECT_EQ(sites.resourceSites[0].address, "https://mine.example/api.php/provide/vod/");  // the user's name wins
    EXPECT_EQ(sites.resourceSites[1].name, Gbk("远方"));
    EXPECT_TRUE(sites.resourceSites[1].searchable);
    EXPECT_EQ(sites.resourceSites[2].name, Gbk("只看"));
    EXPECT_FALSE(sites.resourceSites[2].searchable);

    // Rows 1, 3 and 4 (the table's is no user's), in order; row 2 and 5 as they were.
    EXPECT_EQ(sites.corePages[0], "https://p1.example/?url={url}");
    EXPECT_EQ(sites.coreNames[0], Gbk("解析一"));
    EXPECT_FALSE(sites.coreAnswersJson[0]);
    EXPECT_EQ(sites.corePages[1], "https://own-core.example/");
    EXPECT_EQ(sites.coreNames[1], before.coreNames[1]);
    // The Json parse is stored without "{url}" and is marked as answering JSON.
    EXPECT_EQ(sites.corePages[2], "https://p2.example/json?url=");
    EXPECT_TRUE(sites.coreAnswersJson[2]);
    EXPECT_EQ(sites.coreNames[2], Gbk("解析二"));
    EXPECT_EQ(sites.corePages[3], "https://p3.example/?v={url}");
    // With three parses filling rows 1, 3 and 4, row 5 keeps its default.
    EXPECT_EQ(sites.corePages[4], before.corePages[4]);
    EXPECT_FALSE(sites.coreAnswersJson[4]);
}

// Rows 1 to 4 all belong to the user, so the first parse lands in row 5 and the other two have no
// row left.
TEST(AddTvboxConfig, MoreParsesThanFreeRowsStopAtTheLastRow) {
    Sites sites = DefaultSites();
    for (int row = 1; row <= 4; ++row)
        SetSite(sites, "core" + std::to_string(row), "https://own.example/" + std::to_string(row) + "/",
                {SiteSource::Kind::UserFile, row});
    AddTvboxConfig(sites, Config());
    EXPECT_EQ(sites.corePages[3], "https://own.example/4/");
    EXPECT_EQ(sites.corePages[4], "https://p1.example/?url={url}");
}

// A host is refused when it equals a listed one or ends in "." plus one, compared without regard
// to case. A bare suffix such as badads.example, a parent domain, an empty host, or an empty list
// never refuses.
TEST(HostRefused, TheHostOrAnyHostUnderIt) {
    const std::vector<std::string> ads = {"ads.example", "track.example.net"};
    const struct {
        const char* host;
        bool refused;
    } cases[] = {
        {"ads.example", true},      {"cdn.ads.example", true}, {"ADS.Example", true},
        {"badads.example", false},  {"example", false},        {"track.example.net", true},
        {"example.net", false},     {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HostRefused(c.host, ads), c.refused) << c.host;
    EXPECT_FALSE(HostRefused("ads.example", {}));
}

TEST(LoadTvboxConfig, ReadsALocalFileAndSaysWhenThereIsNone) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "xinglan-tvbox-load-test.json";
    {
        std::ofstream out(file, std::ios::binary);
        // The leading "//" line and the trailing commas test that the loader accepts such relaxed
        // JSON.
        out << "// shared\n{\"sites\": [{\"key\": \"a\", \"name\": \"甲\", \"type\": 1, "
               "\"api\": \"http://127.0.0.1:9/api.php/provide/vod/\"},],}\n";
    }
    const TvboxReading r = LoadTvboxConfig(file.string());
    // The file is removed here, so the second load below must report Unreadable.
    std::filesystem::remove(file);
    ASSERT_EQ(r.outcome, TvboxReading::Outcome::Read);
    ASSERT_EQ(r.config.sites.size(), 1u);
    EXPECT_EQ(r.config.sites[0].name, Gbk("甲"));
    EXPECT_EQ(LoadTvboxConfig(file.string()).outcome, TvboxReading::Outcome::Unreadable);
    // An empty path is Unreadable rather than an error thrown.
    EXPECT_EQ(LoadTvboxConfig("").outcome, TvboxReading::Outcome::Unreadable);
}

TEST(DemoTvbox, TheDemoFileGivesSitesParsesARuleAndHostsAndItsFilmsADeadLineFirst) {
    demo::DemoSites demo;
    // The server must start before origin() can name its address.
    ASSERT_TRUE(demo.Start(0));
    const std::string origin = demo.origin(demo::Site::Sources);
    const TvboxReading r = LoadTvboxConfig(origin + demo::kDemoTvboxPath);
    ASSERT_EQ(r.outcome, TvboxReading::Outcome::Read);
    ASSERT_EQ(r.config.sites.size(), 2u);
    EXPECT_EQ(r.config.sites[0].api, origin + "/json/api.php/provide/vod/");
    EXPECT_FALSE(r.config.sites[1].searchable);
    ASSERT_EQ(r.config.parses.size(), 2u);
    EXPECT_EQ(r.config.parses[0].kind, TvboxParse::Kind::Json);
    ASSERT_EQ(r.config.rules.size(), 1u);
    EXPECT_EQ(r.config.rulesWithScript, 1);
    EXPECT_EQ(r.config.adHosts.size(), 2u);
    // Only the sum of the two counts is pinned, not how the two sites split between them.
    EXPECT_EQ(r.config.sitesRunningCode + r.config.sitesOtherProgram, 2);
    // The second site, which is not searchable, still answers its class list.
    EXPECT_EQ(FetchMacCmsClasses(r.config.sites[1].api).problem, MacCmsProblem::None);

    // A film of the first class: the dead line, the advertisement, H.265,
    // the film's own, then the share page.
    const MacCmsAnswer page = FetchMacCmsClassPage(r.config.sites[0].api, "1", 1);
    ASSERT_TRUE(page.ok());
    ASSERT_FALSE(page.page.films.empty());
    const MacCmsAnswer detail = FetchMacCmsDetail(r.config.sites[0].api, page.page.films[0].id);
    ASSERT_TRUE(detail.ok());
    const auto lines = DecodePlayLines(detail.page.films[0].playFrom, detail.page.films[0].playUrl);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].name, "demodead");
    EXPECT_EQ(lines[1].name, "demoad");
    EXPECT_EQ(lines[2].name, "demoh265");
    EXPECT_EQ(lines[3].name, "demom3u8");
    // The dead first line falls through to the ad line at the same episode index.
    EXPECT_EQ(NextLine(lines, {0, 0}), (LinePlace{1, 0}));

    // ok() holds because an answer arrives, though the body is not a playlist.
    EXPECT_TRUE(PlainGet(lines[0].episodes[0].link).ok());  // an answer, and it is a 404 page
    EXPECT_FALSE(PlainGet(lines[0].episodes[0].link).body().starts_with("#EXTM3U"));
    const std::string ad = PlainGet(lines[1].episodes[0].link).body();
    // The ad playlist splices a clip after a discontinuity marker, using a path relative to the
    // playlist.
    EXPECT_NE(ad.find("#EXT-X-DISCONTINUITY\n#EXTINF:3.000000,\n../adclips/adv000.ts"), std::string::npos) << ad;
    EXPECT_FALSE(PlainGet(origin + "/media/adclips/adv000.ts").body().empty());
    EXPECT_FALSE(PlainGet(lines[2].episodes[0].link).body().empty());

    // The JSON parse finds the film behind a share page.
    const std::string share = lines[4].episodes[0].link;
    ASSERT_NE(share.find("/share/"), std::string::npos);
    // The share link is appended raw to the parse address, with no encoding.
    const std::string asked = r.config.parses[0].address + share;
    const std::optional<ParseAnswer> answer = ReadParseAnswer(PlainGet(asked).body());
    ASSERT_TRUE(answer);
    // The parse resolves the share page to the demo's HLS playlist on the same origin.
    EXPECT_EQ(answer->url, origin + "/media/hls/index.m3u8");
}

}  // namespace
}  // namespace xinglan
