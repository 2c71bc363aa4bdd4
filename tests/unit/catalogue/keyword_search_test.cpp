/*
 * Tests the pieces of the keyword search. SearchPageAddress builds the search address, and
 * IsNotObtainable spots the site's error text. ExtractSearchHits cuts each field into its own list
 * in page order, and ArrangeSearchHits pairs those lists into rows by index. Pages come from Block
 * and Page in film_blocks.h, with one block's actors left out or a stray image added, so lists of
 * unequal length show how rows are put together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "film_blocks.h"
#include "text/text.h"

namespace xinglan {
namespace {

using testing::Block;
using testing::BlockLayout;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Page;

const std::string kBase = "http://127.0.0.1:9";

// The GBK keyword 中 is sent as %u followed by its Unicode code in hex. Space, & and = are escaped
// so they stay inside searchword, and an empty keyword leaves searchword= empty.
TEST(SearchPageAddress, EscapesTheKeywordLikeScriptEscape) {
    struct Case {
        int page;
        std::string keyword;  // GBK
        const char* tail;
    };
    const Case cases[] = {
        {1, Gbk("中"), "/search.asp?page=1&searchword=%u4E2D&searchtype=-1"},
        {2, Gbk("中"), "/search.asp?page=2&searchword=%u4E2D&searchtype=-1"},
        {1, "Blue 7", "/search.asp?page=1&searchword=Blue%207&searchtype=-1"},
        {12, "a&b=c", "/search.asp?page=12&searchword=a%26b%3Dc&searchtype=-1"},
        {1, "", "/search.asp?page=1&searchword=&searchtype=-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchPageAddress(kBase, c.page, c.keyword), kBase + c.tail);
}

// The text matches anywhere on the page and url counts the same as URL. Without the bracketed
// （URL） it does not match, and empty text is no match.
TEST(IsNotObtainable, FindsTheSiteTextAnywhere) {
    EXPECT_TRUE(IsNotObtainable(Gbk("<html><h1>您所请求的网址（URL）无法获取</h1></html>")));
    EXPECT_TRUE(IsNotObtainable(Gbk("x您所请求的网址（url）无法获取")));
    EXPECT_FALSE(IsNotObtainable(Gbk("您所请求的网址无法获取")));
    EXPECT_FALSE(IsNotObtainable(""));
}

// The second block has no actors line, so the actors list is one entry shorter than the others.
std::string ThreeHitsSecondWithoutActors() {
    BlockLayout noActors;
    noActors.withActors = false;
    return Page(Block({"Alpha", "美国", "Ann", "/film/1.html"}) +
                Block({"Beta", "日本", "Ben", "/film/2.html"}, noActors) +
                Block({"Gamma", "香港", "Cai", "/film/3.html"}));
}

TEST(ExtractSearchHits, CutsEachFieldInPageOrder) {
    const SearchHits hits = ExtractSearchHits(ThreeHitsSecondWithoutActors());
    EXPECT_THAT(hits.titles, ElementsAre("Alpha", "Beta", "Gamma"));
    EXPECT_THAT(hits.pageAddresses, ElementsAre("/film/1.html", "/film/2.html", "/film/3.html"));
    EXPECT_THAT(hits.actors, ElementsAre("Ann", "Cai"));
    EXPECT_THAT(hits.regions, ElementsAre(Gbk("美国"), Gbk("日本"), Gbk("香港")));
}

// Pieces are paired by index. With Beta's actors missing, Cai moves up to row 2 and row 3 gets
// none, while titles and regions still line up with their own blocks.
TEST(ArrangeSearchHits, MatchesPiecesToRowsByPositionOnly) {
    const auto rows = ArrangeSearchHits(ExtractSearchHits(ThreeHitsSecondWithoutActors()), true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].actors, "Ann");
    EXPECT_EQ(rows[1].actors, "Cai") << "the third hit's actors move up to row 2";
    EXPECT_EQ(rows[2].actors, "") << "row 3 has no piece left";
    EXPECT_EQ(rows[2].title, "Gamma");
    EXPECT_EQ(rows[2].region, Gbk("香港"));
}

// With true, rows follow the titles (three here), so Logo takes the first address and the third
// row gets none. With false, rows follow the addresses (two), and the extra title shifts Alpha
// onto the second address.
TEST(ArrangeSearchHits, FirstSearchCountsTitlesLaterSearchesCountAddresses) {
    // An image outside any hit carries the title markers but no hit address.
    const std::string page =
        Page("<img alt=\"Logo\" /><em class=\"x\"></em>\r\n" + Block({"Alpha", "A", "a", "/film/1.html"}) +
             Block({"Beta", "B", "b", "/film/2.html"}));
    const SearchHits hits = ExtractSearchHits(page);
    ASSERT_THAT(hits.titles, ElementsAre("Logo", "Alpha", "Beta"));

    const auto first = ArrangeSearchHits(hits, true);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].title, "Logo");
    EXPECT_EQ(first[0].pageAddress, "/film/1.html");
    EXPECT_EQ(first[2].pageAddress, "");

    const auto later = ArrangeSearchHits(hits, false);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].title, "Alpha") << "the third title has no row";
    EXPECT_EQ(later[1].pageAddress, "/film/2.html");
}

// kSearchPageHits blocks give 18 rows, first and last in page order.
TEST(ArrangeSearchHits, AFullPageHasEighteenRows) {
    std::string blocks;
    for (int i = 1; i <= kSearchPageHits; ++i)
        blocks += Block({"Hit" + std::to_string(i), "R", "A", "/film/" + std::to_string(i) + ".html"});
    const auto rows = ArrangeSearchHits(ExtractSearchHits(Page(blocks)), true);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows.front().title, "Hit1");
    EXPECT_EQ(rows.back().pageAddress, "/film/18.html");
}

TEST(ArrangeSearchHits, APageWithoutHitsHasNoRows) {
    // A page with no block, and even an empty text, give no rows under either count.
    EXPECT_THAT(ArrangeSearchHits(ExtractSearchHits(Page("")), true), IsEmpty());
    EXPECT_THAT(ArrangeSearchHits(ExtractSearchHits(""), false), IsEmpty());
}

}  // namespace
}  // namespace xinglan
