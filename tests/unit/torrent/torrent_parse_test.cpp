// Both engines' pages cut into hits, counts and prefixes. The fixture pages
// are written as the sites send them (UTF-8) and converted as the program
// converts them.

#include <gtest/gtest.h>

#include "text/text.h"
#include "torrent/torrent_search.h"

namespace xinglan {
namespace {

// One result row as engine 1 writes it: an icon span, then a link whose href is the hash text and
// whose text is the name. The target parameter lets a test change the attribute's case.
std::string Engine1Row(const std::string& address, const std::string& name,
                       const std::string& target = "target") {
    return "<tr><td><span class=\"ico\"><em class=\"v1\"></em></span><a href=\"" + address + "\" " + target +
           "=\"_blank\">" + name + "</a></td><td>1.2 GB</td><td>2021-03-04</td></tr>\n";
}

// Rows arrive as UTF-8 and the whole page, rows included, is converted to GBK here, the way the
// program converts a fetched page.
std::string Engine1Page(const std::string& rows, const std::string& count, const std::string& pager) {
    return Utf8ToGbk(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<div class=\"stats\"><span>找到与“星辰”相关的BT种子 " +
        count + "个：</span></div><table><thead><tr><th>名称</th></tr></thead><tbody>\n" + rows +
        "</tbody></table><div class=\"pager\">" + pager + "</div></body></html>");
}

const std::string kPager =
    "<span>1</span><a href=\"http://e1.test/list/ab-2.html\">2</a><a "
    "href=\"http://e1.test/list/ab-3.html\">3</a>"
    "<a href=\"http://e1.test/list/ab-2.html\">下一页</a>";

// Checks every extractor on one page of three rows, including highlighted names and an upper-case
// attribute.
TEST(Engine1Page, NamesHashTextsCountPrefixAndNextPage) {
    const std::string page =
        Engine1Page(Engine1Row("http://e1.test/hash/A1.html", "<b class=srchHL>星辰</b>之旅 [0001]") +
                        Engine1Row("http://e1.test/hash/A2.html", "往事·<b class=srchHL>星辰</b>篇") +
                        Engine1Row("http://e1.test/hash/A3.html", "Plain <B class=srchHL>name</B>", "TARGET"),
                    "1234", kPager);

    // The markers locate each name and hash text; the hits come back in page order.
    const std::vector<TorrentHit> hits = PageHits(page, Engine1Markers());
    ASSERT_EQ(hits.size(), 3u);
    // Highlight tags become CR LF; the closing tag only in its exact case.
    EXPECT_EQ(hits[0].name, Utf8ToGbk("\r\n星辰\r\n之旅 [0001]"));
    EXPECT_EQ(hits[1].name, Utf8ToGbk("往事·\r\n星辰\r\n篇"));
    // The attribute written "TARGET" still marks a name, but the upper-case highlight tags are not
    // the exact tag, so the name is kept untouched.
    EXPECT_EQ(hits[2].name, "Plain <B class=srchHL>name</B>");  // markers match any case, tags only exact
    EXPECT_EQ(hits[0].hashText, "http://e1.test/hash/A1.html");
    EXPECT_EQ(hits[2].hashText, "http://e1.test/hash/A3.html");

    // The count is the text between the stats markers, and the prefix is the pager link up to its
    // page number.
    EXPECT_EQ(Engine1HitCountText(page), "1234");
    EXPECT_EQ(Engine1PagePrefix(page), "http://e1.test/list/ab-");
    // A next-page link is present in kPager, so there is a page after this one.
    EXPECT_TRUE(HasNextPage(page));
}

// This pager still links to page 1, yet with no next-page link both HasNextPage and the prefix
// come back empty.
TEST(Engine1Page, LastPageHasNoNextPageAndNoPrefix) {
    const std::string page = Engine1Page(Engine1Row("http://e1.test/hash/B.html", "x"), "45",
                                         "<a href=\"http://e1.test/list/ab-1.html\">1</a><span>2</span>");
    EXPECT_FALSE(HasNextPage(page));
    EXPECT_EQ(Engine1PagePrefix(page), "");
    EXPECT_EQ(PageHits(page, Engine1Markers()).size(), 1u);
}

// A page with no result markers yields empty results from every extractor; an empty string yields
// no hits as well.
TEST(Engine1Page, PageWithoutMarkersGivesNothing) {
    const std::string page = Utf8ToGbk("<html><body>抱歉，没有找到与“无”有关的种子。</body></html>");
    EXPECT_TRUE(PageHits(page, Engine1Markers()).empty());
    EXPECT_EQ(Engine1HitCountText(page), "");
    EXPECT_EQ(Engine1PagePrefix(page), "");
    EXPECT_FALSE(HasNextPage(page));
    EXPECT_TRUE(PageHits("", Engine1Markers()).empty());
}

// Names and hash texts are collected separately and paired by index, so the hit count follows the
// names.
TEST(PageHits, PairsByPositionAndNeverWritesSurplusHashesOntoOtherRows) {
    // A row whose link lacks the hash marker: three names, two hash texts.
    const std::string missing = Engine1Page(Engine1Row("http://e1.test/hash/1.html", "one") +
                                                "<tr><td><a href=\"http://e1.test/hash/2.html\" "
                                                "target=\"_blank\">two</a></td><td>1 GB</td></tr>\n" +
                                                Engine1Row("http://e1.test/hash/3.html", "three"),
                                            "3", "");
    // The middle row has no icon span, so only two hash texts are found for three names.
    const std::vector<TorrentHit> hits = PageHits(missing, Engine1Markers());
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], (TorrentHit{"one", "http://e1.test/hash/1.html"}));
    // The second name takes the third row's hash text, and the third name, having none left, gets
    // an empty one.
    EXPECT_EQ(hits[1], (TorrentHit{"two", "http://e1.test/hash/3.html"}));
    EXPECT_EQ(hits[2], (TorrentHit{"three", ""}));

    // Two names, three hash texts: the third hash text has no row of its own.
    const std::string surplus = Engine1Page(
        Engine1Row("http://e1.test/hash/1.html", "one") + Engine1Row("http://e1.test/hash/2.html", "two") +
            "<span class=\"ico\"><em class=\"x\"></em></span><a href=\"http://e1.test/hash/"
            "9.html\" target=\"_blank\">broken</a>\n",
        "3", "");
    // Three hash texts but only two names give two hits; the extra hash text is dropped rather
    // than written onto another row.
    const std::vector<TorrentHit> two = PageHits(surplus, Engine1Markers());
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], (TorrentHit{"two", "http://e1.test/hash/2.html"}));
}

// Engine 2 puts the name in the name cell and the info hash after "../information/?" in a
// single-quoted href.
std::string Engine2Row(const std::string& name, const std::string& hash) {
    return "<tr><td class=\"name\">" + name +
           "</td><td class=\"size\">1.2 GB</td><td class=\"action\"><a "
           "href='../information/?" +
           hash + "' title=\"查看详情\">详情</a></td></tr>\n";
}

// Engine 2's page gives a page count, names and full info hashes taken straight from the links.
TEST(Engine2Page, PageCountNamesAndInfoHashes) {
    const std::string page = Utf8ToGbk(
        "<html><body><div>“山河”的搜索结果：共5页面，共计45个种子，另有共享页面</div><table>" +
        Engine2Row("山河之旅 <em>[0001]</em>", "0123456789ABCDEF0123456789ABCDEF01234567") +
        Engine2Row("山河往事", "89ABCDEF0123456789ABCDEF0123456789ABCDEF") + "</table></body></html>");

    // The page count is the text between its markers, "5" here.
    EXPECT_EQ(Engine2PageCountText(page), "5");
    const std::vector<TorrentHit> hits = PageHits(page, Engine2Markers());
    ASSERT_EQ(hits.size(), 2u);
    // No highlight rule on engine 2: markup in a name stays.
    EXPECT_EQ(hits[0], (TorrentHit{Utf8ToGbk("山河之旅 <em>[0001]</em>"),
                                   "0123456789ABCDEF0123456789ABCDEF01234567"}));
    EXPECT_EQ(hits[1].hashText, "89ABCDEF0123456789ABCDEF0123456789ABCDEF");
}

// Whatever stands between the markers is returned, even text that is not a number; the result is
// empty when a marker is missing or the page is empty.
TEST(Engine2Page, PageCountTextIsWhateverStandsBetweenTheMarkers) {
    EXPECT_EQ(Engine2PageCountText(Utf8ToGbk("共0页面")), "0");
    EXPECT_EQ(Engine2PageCountText(Utf8ToGbk("结果：共许多页面")), Utf8ToGbk("许多"));
    EXPECT_EQ(Engine2PageCountText(Utf8ToGbk("没有页数")), "");
    EXPECT_EQ(Engine2PageCountText(""), "");
}

// The info hash is the text after the label up to the ideographic full stop. The label matches
// regardless of case, as "INFO HASH" shows.
TEST(Engine1HitPage, InfoHashUpToTheIdeographicFullStop) {
    const std::string page = Utf8ToGbk(
        "<p><strong>种子特征码(info hash)：</strong>5F3A9C0D11E2B4A6C8D0E2F4A6B8C0D2E4F6A8B0。</p>"
        "<p><strong>文件数：</strong>3。</p>");
    EXPECT_EQ(Engine1InfoHash(page), "5F3A9C0D11E2B4A6C8D0E2F4A6B8C0D2E4F6A8B0");
    EXPECT_EQ(Engine1InfoHash(Utf8ToGbk("<strong>种子特征码(INFO HASH)：</strong>abc。")), "abc");
    // A missing label or a missing full stop both give an empty string.
    EXPECT_EQ(Engine1InfoHash(Utf8ToGbk("<strong>文件数：</strong>3。")), "");
    EXPECT_EQ(Engine1InfoHash(Utf8ToGbk("<strong>种子特征码(info hash)：</strong>no stop")), "");
}

}  // namespace
}  // namespace xinglan
