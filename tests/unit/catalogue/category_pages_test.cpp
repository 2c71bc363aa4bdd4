/*
 * Tests the catalogue's list-page rules on pages built with the film_blocks helpers. They check
 * the exact bytes of ListPagePattern, check that ParseListPage returns one record per intact block
 * and rejects any block whose fixed layout differs, and check the page numbering of
 * CategoryPageAddress and the Categories table. They also check that RegionMatches respects GBK
 * character boundaries and that a page fetched from a loopback HttpFixture is cut at its first
 * zero byte. Expected text goes through Gbk(), because the parsed fields are GBK bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "film_blocks.h"
#include "net/plain_get.h"
#include "support/http_fixture.h"
#include "text/text.h"

namespace xinglan {
namespace {

using testing::Block;
using testing::BlockLayout;
using ::testing::ElementsAre;
using testing::Film;
using ::testing::IsEmpty;
using testing::Page;

// Splits only on CR LF, so a bare LF stays inside a line. An input with no CR LF yields one
// element, and a trailing CR LF yields an empty last element.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

TEST(ListPagePattern, IsTheSiteLayoutByteForByte) {
    const std::string& pattern = ListPagePattern();
    EXPECT_EQ(pattern.size(), 474u);
    EXPECT_NE(pattern.back(), '\n') << "the last line has no line break";
    // This checks only the first line feed, which must be the second byte of the first CR LF.
    EXPECT_EQ(pattern.find('\n'), pattern.find("\r\n") + 1) << "lines are joined by CR LF";

    const auto lines = SplitCrLf(pattern);
    ASSERT_EQ(lines.size(), 6u);
    // 159+40+87+69+42+67 = 464, plus five two-byte separators, makes the 474 checked above.
    const std::size_t lengths[] = {159, 40, 87, 69, 42, 67};
    const std::string indents[] = {"",
                                   std::string(22, ' '),
                                   std::string(22, ' ') + "\t",
                                   std::string(24, ' '),
                                   std::string(24, ' '),
                                   std::string(24, ' ')};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].size(), lengths[i]);
        EXPECT_EQ(lines[i].substr(0, indents[i].size()), indents[i]);
        // The byte right after the expected indentation must be '<', so no line carries extra
        // spaces or tabs.
        EXPECT_EQ(lines[i][indents[i].size()], '<') << "no whitespace beyond the indentation";
    }
    // Three full-width colons (GBK A3 BA), after 主演, 状态 and 地区.
    EXPECT_NE(pattern.find(Gbk("主演：")), std::string::npos);
    EXPECT_NE(pattern.find(Gbk("状态：")), std::string::npos);
    EXPECT_NE(pattern.find(Gbk("地区：")), std::string::npos);
    std::size_t colons = 0;
    for (std::size_t at = pattern.find("\xA3\xBA"); at != std::string::npos;
         at = pattern.find("\xA3\xBA", at + 2))
        ++colons;
    EXPECT_EQ(colons, 3u);
    std::size_t groups = 0;
    // Thirteen lazy groups and thirteen '(' in all mean the pattern has no other group.
    for (std::size_t at = pattern.find("(.*?)"); at != std::string::npos; at = pattern.find("(.*?)", at + 5))
        ++groups;
    EXPECT_EQ(groups, 13u);
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), '('), 13);
}

TEST(ParseListPage, GivesOneRecordPerBlockInPageOrder) {
    const std::string page = Page(Block({"晨雾之城", "中国大陆", "林远,苏晴", "/film/101.html"}) +
                                  Block({"Blue Harbor", "美国", "Ann Lee", "/film/102.html"}) +
                                  Block({"北境来信", "香港", "陈默", "/film/103.html"}));
    // Records compare title, region, actors and page address in that order; the ASCII fields stay
    // as they were given.
    EXPECT_THAT(ParseListPage(page),
                ElementsAre(FilmRecord{Gbk("晨雾之城"), Gbk("中国大陆"), Gbk("林远,苏晴"), "/film/101.html"},
                            FilmRecord{"Blue Harbor", Gbk("美国"), "Ann Lee", "/film/102.html"},
                            FilmRecord{Gbk("北境来信"), Gbk("香港"), Gbk("陈默"), "/film/103.html"}));
}

TEST(ParseListPage, TakesThePageAddressFromTheTitleLink) {
    Film film{"Some Film", "日本", "A", "/film/7.html"};
    // The poster link differs from the title link, so the result shows which link is taken.
    film.posterHref = "/poster/7.html";
    const auto films = ParseListPage(Page(Block(film)));
    ASSERT_EQ(films.size(), 1u);
    EXPECT_EQ(films[0].pageAddress, "/film/7.html");
}

TEST(ParseListPage, KeepsAFilmWithoutActors) {
    const auto films = ParseListPage(Page(Block({"无名", "台湾", "", "/film/9.html"})));
    ASSERT_EQ(films.size(), 1u);
    EXPECT_EQ(films[0].actors, "");
    EXPECT_EQ(films[0].title, Gbk("无名"));
}

TEST(ParseListPage, KeepsCapturedTextAsItIs) {
    // Surrounding spaces and the &amp; entity must come through untouched: no trimming and no
    // entity decoding.
    const auto films = ParseListPage(Page(Block({" Tom &amp; Jerry ", " 欧美 ", "  ", "/f/1.html"})));
    ASSERT_EQ(films.size(), 1u);
    EXPECT_EQ(films[0].title, " Tom &amp; Jerry ");
    EXPECT_EQ(films[0].region, Gbk(" 欧美 "));
    EXPECT_EQ(films[0].actors, "  ");
}

struct LayoutFault {
    const char* name;
    BlockLayout layout;
};

class ParseListPageLayout : public ::testing::TestWithParam<LayoutFault> {};

TEST_P(ParseListPageLayout, AnyChangedFixedCharacterGivesNoFilm) {
    const Film film{"晨雾之城", "中国大陆", "林远", "/film/101.html"};
    // Checking the intact block first shows that the empty result below comes from the single
    // layout change.
    ASSERT_EQ(ParseListPage(Page(Block(film))).size(), 1u) << "the intact block is a film";
    EXPECT_THAT(ParseListPage(Page(Block(film, GetParam().layout))), IsEmpty());
}

// Builds a default BlockLayout and lets the lambda change one field of it.
BlockLayout With(auto change) {
    BlockLayout l;
    change(l);
    return l;
}

// Each case breaks one fixed part of a block: the indentation, the tab before h1, the colon, the
// line break, the class name or the actors paragraph. The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Faults, ParseListPageLayout,
    ::testing::Values(LayoutFault{"twenty_spaces", With([](BlockLayout& l) { l.infoIndent = 20; })},
                      LayoutFault{"twenty_three_spaces", With([](BlockLayout& l) { l.infoIndent = 23; })},
                      LayoutFault{"no_tab", With([](BlockLayout& l) { l.h1Tab = false; })},
                      LayoutFault{"details_at_22", With([](BlockLayout& l) { l.detailIndent = 22; })},
                      LayoutFault{"half_width_colon", With([](BlockLayout& l) { l.colon = ":"; })},
                      LayoutFault{"lf_only", With([](BlockLayout& l) { l.lineBreak = "\n"; })},
                      LayoutFault{"class_renamed", With([](BlockLayout& l) { l.infoClass = "infos"; })},
                      LayoutFault{"class_upper_case", With([](BlockLayout& l) { l.infoClass = "INFO"; })},
                      LayoutFault{"no_actors_paragraph", With([](BlockLayout& l) { l.withActors = false; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseListPage, EmptyOrForeignTextGivesNoFilm) {
    EXPECT_THAT(ParseListPage(""), IsEmpty());
    EXPECT_THAT(ParseListPage(Gbk("<html><body>404 页面不存在</body></html>")), IsEmpty());
}

TEST(ParseListPage, ABrokenBlockDoesNotSwallowItsNeighbours) {
    BlockLayout broken;
    broken.infoIndent = 20;
    // The broken middle block must not let a lazy match run from block Two into Three, which would
    // lose Three or join the two.
    const std::string page =
        Page(Block({"One", "A", "a", "/1.html"}) + Block({"Two", "B", "b", "/2.html"}, broken) +
             Block({"Three", "C", "c", "/3.html"}));
    const auto films = ParseListPage(page);
    ASSERT_EQ(films.size(), 2u);
    EXPECT_EQ(films[0].title, "One");
    EXPECT_EQ(films[1].title, "Three");
}

TEST(CategoryPageAddress, NamesPageOneWithoutUnderscore) {
    const std::string base = "http://127.0.0.1:9";
    struct Case {
        int tab, page;
        const char* path;
    };
    // Page 1 has no suffix and later pages add _N. The tab selects the site id from Categories:
    // tab 17 gives 21, tab 11 gives 9 and tab 16 gives 7.
    const Case cases[] = {
        {0, 1, "/GvodHtml/15.html"},      {0, 2, "/GvodHtml/15_2.html"}, {0, 15, "/GvodHtml/15_15.html"},
        {17, 2, "/GvodHtml/21_2.html"},   {17, 1, "/GvodHtml/21.html"},  {11, 10, "/GvodHtml/9_10.html"},
        {6, 100, "/GvodHtml/4_100.html"}, {16, 1, "/GvodHtml/7.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CategoryPageAddress(base, c.tab, c.page), base + c.path) << c.tab << "/" << c.page;
    }
    // Tabs outside 0 to 17 give an empty address.
    EXPECT_EQ(CategoryPageAddress(base, -1, 1), "");
    EXPECT_EQ(CategoryPageAddress(base, 18, 1), "");
}

TEST(Categories, HoldTheSiteIdsInTabOrder) {
    std::vector<int> ids;
    std::vector<bool> harvestable;
    for (const Category& c : Categories()) {
        ids.push_back(c.pageId);
        harvestable.push_back(c.harvestable);
    }
    EXPECT_THAT(ids, ElementsAre(15, 16, 8, 1, 2, 3, 4, 5, 6, 13, 14, 9, 10, 11, 12, 17, 7, 21));
    // Tabs 0 to 10 are harvestable and the later tabs are not.
    for (int tab = 0; tab < kCategoryCount; ++tab) EXPECT_EQ(IsHarvestableTab(tab), tab <= 10) << tab;
    EXPECT_FALSE(IsHarvestableTab(-1));
    EXPECT_FALSE(IsHarvestableTab(18));
    EXPECT_STREQ(Categories()[6].caption, "科幻片");
    EXPECT_STREQ(Categories()[17].caption, "3D电影");
}

TEST(RegionMatches, IsASubstringTestOnCharacterBoundaries) {
    EXPECT_TRUE(RegionMatches(Gbk("中国大陆"), Gbk("大陆")));
    EXPECT_TRUE(RegionMatches(Gbk("大陆"), Gbk("大陆")));
    EXPECT_FALSE(RegionMatches(Gbk("美国"), Gbk("大陆")));
    EXPECT_FALSE(RegionMatches("", Gbk("大陆")));
    EXPECT_FALSE(RegionMatches("usa", "USA")) << "letter case is compared";
    // 奥 (B0 C2) then 建 (BD A8): the bytes C2 BD of 陆 straddle the two.
    ASSERT_EQ(Gbk("奥建"), "\xB0\xC2\xBD\xA8");
    ASSERT_EQ(Gbk("陆"), "\xC2\xBD");
    // A plain byte search would find C2 BD here, so this result shows that matching stops at GBK
    // character boundaries.
    EXPECT_FALSE(RegionMatches(Gbk("奥建"), Gbk("陆")));
}

TEST(FetchedListPage, IsCutAtItsFirstZeroByte) {
    const std::string page = Page(Block({"One", "A", "a", "/1.html"}) + std::string(1, '\0') +
                                  Block({"Two", "B", "b", "/2.html"}));
    test::HttpFixture site;
    site.Page("/GvodHtml/15.html", page, "text/html; charset=gb2312");
    // One request per connection leaves no idle keep-alive connection for the server to wait on
    // when it stops.
    site.server().set_keep_alive_max_count(1);  // no idle connection to wait out at the end
    site.Start();
    // The raw page parses to two films, so the single film after the fetch shows that
    // FetchPageText cut the text at the zero byte.
    ASSERT_EQ(ParseListPage(page).size(), 2u) << "both blocks are there behind the zero byte";
    const auto films = ParseListPage(FetchPageText(CategoryPageAddress(site.Url(""), 0, 1)).body());
    ASSERT_EQ(films.size(), 1u);
    EXPECT_EQ(films[0].title, "One");
}

}  // namespace
}  // namespace xinglan
