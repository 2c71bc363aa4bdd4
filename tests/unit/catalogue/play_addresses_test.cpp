/*
 * Tests for pulling play addresses out of a catalogue page and naming the film behind a link.
 * SplitAddresses cuts the text between "###" markers, and ScriptAddressRows turns those pieces
 * into rows listed bottom first, cutting any piece that runs past the script's end.
 * AddBtPageAddresses puts torrent-page addresses on top of those rows, and PlanAddressList decides
 * whether a status message and the torrent rows follow the ready rows. NextAddressRow walks one
 * row upward, and TitleTags plus CleanTitle recover a film name from a link.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "text/text.h"

namespace xinglan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Text before the first marker is never a piece, and a piece counts only once a later marker
// closes it. For example "A###B###C###" gives "B" and "C", while "A###B###C" gives just "B"
// because C is never closed. After trimming, an empty piece ends the scan, so "   " stops before
// C.
TEST(SplitAddresses, TakesThePiecesBetweenSuccessiveMarkers) {
    struct Case {
        std::string page;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"GvodUrls = \"A###B###C\";</script>", {"B"}},
        {"A###B###C###", {"B", "C"}},
        {"no markers at all", {}},
        {"A###B", {}},
        {"###  B \t###", {"B \t"}},             // only spaces are trimmed
        {Gbk("###　B　 ###C###"), {"B", "C"}},  // full-width spaces too
        {"###B###   ###C###", {"B"}},           // stops at the first empty piece
        {"######C###", {"###C"}},               // a marker right at the start is not a closing one
        {"####C###", {"#C"}},
        {"x###B###y<p>elsewhere###", {"B", "y<p>elsewhere"}},  // the whole page is scanned
    };
    // Streaming the page into the failure message makes a failing case name its own input.
    for (const Case& c : cases) EXPECT_EQ(SplitAddresses(c.page), c.pieces) << c.page;
}

// The text before the first marker (A) joins as the last row, so the list runs from the last piece
// back to A. For example "A###B###C" splits to B, and the rows are B then A.
TEST(ScriptAddressRows, ListsPiecesAboveTheFirstAddress) {
    EXPECT_THAT(ScriptAddressRows("<script>var GvodUrls = \"A###B###C\";</script>"), ElementsAre("B", "A"));
    EXPECT_THAT(ScriptAddressRows("var GvodUrls = \"A###B###C###\";</script>"), ElementsAre("C", "B", "A"));
    EXPECT_THAT(ScriptAddressRows("GVODURLS = \"A###\""), ElementsAre("A")) << "markers ignore letter case";
}

// An empty fetch yields no rows at all, not even an empty status row.
TEST(ScriptAddressRows, NothingFetchedGivesNoRow) {
    EXPECT_THAT(ScriptAddressRows(""), IsEmpty());
    EXPECT_THAT(ScriptAddressRows("<html>no script</html>"), IsEmpty());
}

// Without the variable there is no leading address, so only the closed pieces appear, in reverse:
// 1.mkv, 2.mkv becomes 2.mkv, 1.mkv.
TEST(ScriptAddressRows, WithoutTheScriptVariableStillListsMarkedPieces) {
    EXPECT_THAT(ScriptAddressRows("<p>###ftp://x/1.mkv###ftp://x/2.mkv###</p>"),
                ElementsAre("ftp://x/2.mkv", "ftp://x/1.mkv"));
}

// Split alone would make the second piece run on to the commented marker, taking in the script's
// end, the div and the comment opener. The row keeps only what stands before the ";</script>".
TEST(ScriptAddressRows, CutsAnAddressThatRunsPastTheScript) {
    const std::string page =
        "<script>var GvodUrls = \"ftp://a/1.rmvb###ftp://a/2.rmvb\";</script>\r\n"
        "<div class=\"x\">\r\n<!-- ### -->\r\n";
    EXPECT_THAT(ScriptAddressRows(page), ElementsAre("ftp://a/2.rmvb", "ftp://a/1.rmvb"));
}

// The piece after "first" spans three lines. The middle one is the last to hold an end (matched
// without regard to case), so the row is that line cut at its first end, "second", and the earlier
// lines are dropped.
TEST(ScriptAddressRows, CutsInTheLastLineThatHoldsTheEnd) {
    const std::string page =
        "GvodUrls = \"first###x\";</script>\r\nsecond\";</SCRIPT> tail\";</script>\r\nlast###";
    EXPECT_THAT(ScriptAddressRows(page), ElementsAre("second", "first"));
    EXPECT_THAT(ScriptAddressRows("GvodUrls = \"first###x\r\n\";</script>\r\n###"), ElementsAre("", "first"))
        << "a row whose last such line begins with the end becomes empty and stays";
}

// A piece with no script end anywhere is kept whole, with its CR LF inside.
TEST(ScriptAddressRows, KeepsLineBreaksOfAnAddressWithoutTheEnd) {
    EXPECT_THAT(ScriptAddressRows("GvodUrls = \"a###b\r\nc###"), ElementsAre("b\r\nc", "a"));
}

// Rows run top first, so the next episode is the row just above the link's row. For example ep1 at
// index 2 gives 1. No answer comes when the link is on top, unlisted or empty, when the row above
// is an empty status row, or when one row starts with the torrent-page host and the other does
// not.
TEST(NextAddressRow, IsTheRowAboveOfTheSameKind) {
    const std::string bt = "http://bt.example/";
    struct Case {
        std::vector<std::string> rows;  // top first
        std::string link;
        std::optional<std::size_t> next;
    };
    const Case cases[] = {
        {{"ep3", "ep2", "ep1"}, "ep1", 1},
        {{"ep3", "ep2", "ep1"}, "ep2", 0},
        {{"ep3", "ep2", "ep1"}, "ep3", std::nullopt},  // the last episode
        {{"ep3", "ep2", "ep1"}, "ep4", std::nullopt},  // no longer listed
        {{"ep1"}, "ep1", std::nullopt},
        {{}, "ep1", std::nullopt},
        {{"", "ep1"}, "ep1", std::nullopt},  // a status row is no address
        {{bt + "2/y", bt + "1/x", "ep2", "ep1"}, "ep2", std::nullopt},  // a torrent page is no next episode
        {{bt + "2/y", bt + "1/x", "ep2", "ep1"}, bt + "1/x", 0},
        {{"ep2", bt + "1/x"}, bt + "1/x", std::nullopt},
        {{"ep2", "ep1"}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(NextAddressRow(c.rows, c.link, bt), c.next);
    }
    // Without a torrent-page host every address is of one kind.
    EXPECT_EQ(NextAddressRow({bt + "1/x", "ep1"}, "ep1", ""), 0u);
}

// Each hidden cid/mc pair becomes host + cid + "/" + mc, and is put above what is already there.
// The page order 1/x, 2/y therefore ends up as 2/y over 1/x over the ftp row.
TEST(AddBtPageAddresses, PutsThePagesLastTorrentOnTop) {
    const std::string page =
        "<input type=\"hidden\" value=\"cid=1&mc=x\"/><a href=\"#\">bt</a>"
        "<input type=\"hidden\" value=\"cid=2&mc=y\"/><a href=\"#\">bt</a>";
    std::vector<std::string> rows = {"ftp://a/1.rmvb"};
    AddBtPageAddresses(page, "http://bt.example/", rows);
    EXPECT_THAT(rows, ElementsAre("http://bt.example/2/y", "http://bt.example/1/x", "ftp://a/1.rmvb"));
}

// The first pair is complete and becomes a full address. The second pair's cid stands alone as the
// row "2".
TEST(AddBtPageAddresses, LeavesACidWithoutItsMcBare) {
    // The second fragment lacks the mc's closing "/><a".
    const std::string page = "value=\"cid=1&mc=x\"/><a>  value=\"cid=2&mc=y\"><b>";
    std::vector<std::string> rows;
    AddBtPageAddresses(page, "http://bt.example/", rows);
    EXPECT_THAT(rows, ElementsAre("2", "http://bt.example/1/x"));
}

TEST(AddBtPageAddresses, APageWithoutFragmentsAddsNothing) {
    std::vector<std::string> rows = {"keep"};
    AddBtPageAddresses("<html></html>", "http://bt.example/", rows);
    EXPECT_THAT(rows, ElementsAre("keep"));
}

// Ready rows come from the script part alone. With ready rows and both asked, the short status
// waits 500 ms before the torrent rows. Without ready rows, the long status waits 300 ms whatever
// both says. The empty page still gets that status, with no torrent rows behind it.
TEST(PlanAddressList, TorrentPagesFollowAStatusWhenReadyRowsLackOrBothAreAsked) {
    const std::string torrents = "value=\"cid=1&mc=x\"/><a>";
    const std::string ready = "GvodUrls = \"A###B###\";</script>";
    struct Case {
        std::string page;
        bool both;
        std::vector<std::string> readyRows;
        std::string status;  // empty: none
        int statusMs;
        std::vector<std::string> torrentRows;
    };
    const Case cases[] = {
        {ready + torrents, false, {"B", "A"}, "", 0, {}},
        {ready + torrents, true, {"B", "A"}, "正在为您获取另一种资源。", 500, {"http://bt.example/1/x"}},
        {torrents, false, {}, "未获取到现成迅雷下载资源，正在为您解析其播放地址，请稍稍等待一会。", 300,
         {"http://bt.example/1/x"}},
        {"", true, {}, "未获取到现成迅雷下载资源，正在为您解析其播放地址，请稍稍等待一会。", 300, {}},
    };
    for (const Case& c : cases) {
        const AddressListPlan plan = PlanAddressList(c.page, "http://bt.example/", c.both);
        EXPECT_EQ(plan.readyRows, c.readyRows) << c.page;
        // status is a C string that may be null, and null is compared as the empty string.
        EXPECT_EQ(plan.status ? std::string(plan.status) : std::string(), c.status) << c.page;
        EXPECT_EQ(plan.statusMs, c.statusMs) << c.page;
        EXPECT_EQ(plan.torrentRows, c.torrentRows) << c.page;
    }
}

// Nine tag domains with case variants of one host let the tests check that tag matching compares
// case, and that the catalogue domain takes its own slot.
Sites TagSites() {
    Sites s;
    s.catalogueDomain = "www.cat.example";
    s.tagDomains = {"WWW.Same.Example", "same.example", "d3.example",       "d4.example",      "d5.example",
                    "d6.example",       "d7.example",   "Www.Same.Example", "www.same.example"};
    return s;
}

// The first tag domain comes first, the catalogue domain second, then the other eight tag domains
// in list order, each behind its own fixed prefix.
TEST(TitleTags, AreTheTenTagsInOrder) {
    EXPECT_THAT(
        TitleTags(TagSites()),
        ElementsAre(Gbk("[迅雷下载WWW.Same.Example]"), Gbk("[迅雷下载www.cat.example]"),
                    Gbk("[迅播影院same.example]"), Gbk("[久久影视d3.example]"), Gbk("[迅雷下载d4.example]"),
                    Gbk("[爱迅播d5.example]"), Gbk("[潇湘电影d6.example]"), Gbk("[久久爱影院d7.example]"),
                    Gbk("[迅播影院Www.Same.Example]"), Gbk("[迅雷下载www.same.example]")));
}

// The first tag found (comparing case) starts the name, which ends at .rmvb, else .mkv, else .mp4.
// A tag with none of these gives "", and no tag gives no name. In the two-tag case tag 10 is
// found, but the cut is made after the first text equal to it ignoring case, the upper-case tag,
// which leaves "A".
TEST(CleanTitle, CutsTheNameBetweenTagAndExtension) {
    const auto tags = TitleTags(TagSites());
    struct Case {
        std::string link;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {Gbk("ftp://a:a@x:21/[迅雷下载www.cat.example]Some.Film.rmvb"), "Some.Film"},
        {Gbk("ftp://x/[迅雷下载www.cat.example]晨雾之城.HD国语.mkv"), Gbk("晨雾之城.HD国语")},
        {Gbk("ftp://x/[久久影视d3.example]Film.mp4"), "Film"},
        {Gbk("ftp://x/[久久影视d3.example]Film.avi"), ""},                    // no .mp4 after the tag
        {Gbk("ftp://x/[迅雷下载www.cat.example]Film.MKV"), ""},               // .MKV is no .mkv: cut at .mp4
        {Gbk("ftp://x/[迅雷下载www.cat.example]A.mkv.rmvb"), "A.mkv"},        // .rmvb first
        {Gbk("ftp://x/[迅雷下载www.same.example]Lower.rmvb"), "Lower"},       // tag 10
        {Gbk("ftp://x/[迅雷下载WWW.SAME.EXAMPLE]Upper.rmvb"), std::nullopt},  // case compared
        {Gbk("[迅雷下载WWW.SAME.EXAMPLE]A.rmvb [迅雷下载www.same.example]B.rmvb"),
         "A"},  // found by case, cut without
        {"http://127.0.0.1/plain.mkv", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanTitle(c.link, tags), c.name) << c.link;
}

TEST(CleanTitle, TriesTagsInTableOrderNotPositionOrder) {
    const auto tags = TitleTags(TagSites());
    // Tag 4 stands first in the link, tag 2 later: tag 2 is tried first.
    const std::string link = Gbk("[久久影视d3.example]One.rmvb/[迅雷下载www.cat.example]Two.rmvb");
    EXPECT_EQ(CleanTitle(link, tags), "Two");
}

// The table grows and shrinks with the tag domains: one domain gives that domain's tag followed by
// the catalogue domain's tag.
TEST(CleanTitle, ProfilesWithFewerDomainsHaveFewerTags) {
    Sites s;
    s.catalogueDomain = "cat.example";
    s.tagDomains = {"d1.example"};
    EXPECT_THAT(TitleTags(s), ElementsAre(Gbk("[迅雷下载d1.example]"), Gbk("[迅雷下载cat.example]")));
}

}  // namespace
}  // namespace xinglan
