/*
 * Checks the pure rules the producers rely on: parsing count texts, stepping and counting pages,
 * percent-encoding keywords, building engine requests and composing status texts. Most checks are
 * tables of cases run through one helper each.
 */
#include <gtest/gtest.h>

#include <climits>

#include "text/text.h"
#include "torrent/torrent_search.h"

namespace xinglan {
namespace {

// Leading spaces and one sign are accepted, digits stop at the first other character, no digits
// give 0, and overflow saturates at LLONG_MAX.
TEST(WholeNumber, ReadsLeadingDigitsLikeTheCountTexts) {
    struct Case {
        std::string text;
        long long expected;
    } cases[] = {
        {"45", 45},
        {"", 0},
        {"abc", 0},
        {"  12", 12},
        {"12abc", 12},
        {"-3", -3},
        {"+7", 7},
        {Gbk("许多"), 0},
        {Gbk("１２"), 0},  // full-width digits are not digits
        {"99999999999999999999999", LLONG_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(WholeNumber(c.text), c.expected) << c.text;
}

// Only a move that changes the page fetches; page 0 backwards clamps to 1, and with count 0
// forward stays at 0.
TEST(StepPage, StopsAtBothEndsAndLeavesThePageAlone) {
    using enum PageDirection;
    struct Case {
        int current;
        PageDirection direction;
        long long count;
        PageStep expected;
    } cases[] = {
        {1, Backward, 5, {1, false}},  // "上页" on page 1 does nothing
        {0, Backward, 5, {1, false}},  // never searched: clamps to 1, fetches nothing
        {3, Backward, 5, {2, true}},   {2, Backward, 5, {1, true}},
        {5, Forward, 5, {5, false}},                                 // "下页" on the last page does nothing
        {4, Forward, 5, {5, true}},    {1, Forward, 1, {1, false}},  // 45 hits: page 1 of 1
        {0, Forward, 0, {0, false}},   {0, Forward, 1, {1, true}},
        {1, Forward, 1500, {2, true}},  // a harvest's hit count is the bound too
    };
    for (const auto& c : cases) {
        const PageStep step = StepPage(c.current, c.direction, c.count);
        EXPECT_EQ(step.currentPage, c.expected.currentPage) << c.current << " " << c.count;
        EXPECT_EQ(step.fetch, c.expected.fetch) << c.current << " " << c.count;
    }
}

TEST(StepPage, ForwardsOnTheLastPageThenBackwardsFetchesThePageBeforeIt) {
    // On the last page the page stays 3, so the following backward step reaches page 2 and fetches
    // it.
    PageStep step = StepPage(3, PageDirection::Forward, 3);
    EXPECT_FALSE(step.fetch);
    step = StepPage(step.currentPage, PageDirection::Backward, 3);
    EXPECT_TRUE(step.fetch);
    EXPECT_EQ(step.currentPage, 2);
}

// Hits / 30 rounded down, but at least 1: 89 gives 2, 1000 gives 33, and 1500 gives 50.
TEST(Engine1PageCountText, ThirtyHitsAPageRoundedDownButNeverZero) {
    struct Case {
        std::string hits, pages;
    } cases[] = {{"29", "1"}, {"45", "1"},  {"60", "2"},    {"89", "2"},   {"0", "1"},
                 {"", "1"},   {"abc", "1"}, {"1000", "33"}, {"1500", "50"}};
    for (const auto& c : cases) EXPECT_EQ(Engine1PageCountText(c.hits), c.pages) << c.hits;
}

// The text is compared, not its value, so "00" is not empty.
TEST(IsEmptyPageCount, OnlyNothingOrZero) {
    EXPECT_TRUE(IsEmptyPageCount(""));
    EXPECT_TRUE(IsEmptyPageCount("0"));
    EXPECT_FALSE(IsEmptyPageCount("00"));
    EXPECT_FALSE(IsEmptyPageCount("1"));
    EXPECT_FALSE(IsEmptyPageCount(Gbk("许多")));
}

// Upper-case hex for every byte, spaces included, with no trimming.
TEST(EncodeKeyword, EveryUtf8ByteAsPercentHexWithoutTrimming) {
    EXPECT_EQ(EncodeKeyword("ab"), "%61%62");
    EXPECT_EQ(EncodeKeyword(Gbk("搜 索")), "%E6%90%9C%20%E7%B4%A2");
    EXPECT_EQ(EncodeKeyword(" a "), "%20%61%20");
    EXPECT_EQ(EncodeKeyword(""), "");
}

// The keyword is percent-encoded into the body, and the page address is the prefix plus the number
// plus ".html".
TEST(EngineRequests, Engine1BodyAndPageAddresses) {
    EXPECT_EQ(Engine1SearchBody(Gbk("星辰")),
              "keyword=%E6%98%9F%E8%BE%B0&submit=%E6%90%9C+%E7%B4%A2&type=all");
    EXPECT_EQ(Engine1SearchBody(""), "keyword=&submit=%E6%90%9C+%E7%B4%A2&type=all");
    EXPECT_EQ(Engine1PageAddress("http://e1.test/list/abc-", 12), "http://e1.test/list/abc-12.html");
}

// The search address is the base, "search/?", the encoded keyword and a slash; page addresses add
// the page number after it.
TEST(EngineRequests, Engine2AddressesCarryTheKeywordInThePath) {
    EXPECT_EQ(Engine2SearchAddress("http://e2.test/", Gbk("山河")),
              "http://e2.test/search/?%E5%B1%B1%E6%B2%B3/");
    EXPECT_EQ(Engine2PageAddress("http://e2.test/", Gbk("山河"), 1),
              "http://e2.test/search/?%E5%B1%B1%E6%B2%B3/1");
    EXPECT_EQ(Engine2PageAddress("http://e2.test/", "x", 5), "http://e2.test/search/?%78/5");
}

// 45 of 45 is complete; 60 of 1500 shows the progress text.
TEST(StatusTexts, Engine1HarvestCompletesOnlyWhenRowsEqualTheHitCount) {
    EXPECT_EQ(Engine1HarvestStatus("45", 45, 45), Gbk("资源搜索完毕，共搜索到45部资源慢慢享受吧。"));
    EXPECT_EQ(Engine1HarvestStatus("1500", 1500, 60), Gbk("共搜索到1500部资源已获取60部资源慢慢享受吧。"));
    // No hits at all: the count text is missing and nothing stands between the parts.
    EXPECT_EQ(Engine1HarvestStatus("", 0, 0), Gbk("资源搜索完毕，共搜索到部资源慢慢享受吧。"));
}

TEST(StatusTexts, PageAndEngine2Texts) {
    EXPECT_EQ(PageStatus(1, "33"), Gbk("当前为第1页共有33页"));
    EXPECT_EQ(PageStatus(2, Gbk("许多")), Gbk("当前为第2页共有许多页"));
    EXPECT_EQ(Engine2HarvestProgress(20), Gbk("已获取到20部资源"));
    EXPECT_EQ(Engine2HarvestDone(45), Gbk("搜索完毕，共获取到45部资源 慢慢享受吧。"));
    EXPECT_EQ(Engine1LimitPrompt("1500"), Gbk("资源太过庞大共有资源1500部请输入需要获取的数量"));
}

}  // namespace
}  // namespace xinglan
