#include "catalogue/harvest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "film_blocks.h"
#include "text/text.h"

namespace xinglan {
namespace {

using testing::Block;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Page;

const std::string kBase = "http://127.0.0.1:9";

// A category served from memory, with a record of what the harvest did.
struct FakeCategory {
    std::map<std::string, std::string> pages;  // address -> GBK text; any other page is a 404 page
    std::set<std::string> unreadable;          // addresses that give no text at all
    bool siteDown = false;                     // every address gives no text
    int inFlight = 1;
    std::function<std::string()> region = [] { return Gbk("大陆"); };
    std::mutex fetchedMutex;
    std::vector<std::string> fetched;
    std::vector<std::pair<std::string, int>> rows;  // title, serial
    std::vector<int> pageDone;
    std::stop_source stop;
    std::function<void()> onRow;    // called after each row
    std::function<void()> onFetch;  // called during each fetch

    HarvestEnd Harvest(int tab = 0, int firstPage = 1) {
        HarvestHooks hooks;
        hooks.pagesInFlight = inFlight;
        hooks.fetchPage = [this](const std::string& address) {
            {
                std::lock_guard lock(fetchedMutex);
                fetched.push_back(address);
            }
            if (onFetch) onFetch();
            if (siteDown || unreadable.contains(address)) return std::string();
            const auto it = pages.find(address);
            return it == pages.end() ? Gbk("<html><h1>404 找不到网页</h1></html>") : it->second;
        };
        hooks.region = [this] { return region(); };
        hooks.addRow = [this](const FilmRecord& film, int serial) {
            rows.emplace_back(film.title, serial);
            if (onRow) onRow();
        };
        hooks.pageDone = [this](int next) { pageDone.push_back(next); };
        return HarvestCategory(kBase, tab, firstPage, hooks, stop.get_token());
    }
};

std::string FilmsPage(const std::vector<std::pair<std::string, std::string>>& titleAndRegion) {
    std::string blocks;
    for (const auto& [title, region] : titleAndRegion)
        blocks += Block({title, region, "A", "/film/" + title + ".html"});
    return Page(blocks);
}

TEST(HarvestCategory, KeepsTheRegionsFilmsPageAfterPageNumberedFromOne) {
    FakeCategory run;
    run.pages[kBase + "/GvodHtml/4.html"] = FilmsPage({{"a", "中国大陆"}, {"b", "美国"}, {"c", "大陆"}});
    run.pages[kBase + "/GvodHtml/4_2.html"] = FilmsPage({{"d", "美国"}});
    run.pages[kBase + "/GvodHtml/4_3.html"] = FilmsPage({{"e", "大陆"}, {"f", "香港"}});
    EXPECT_EQ(run.Harvest(/*tab=*/6), HarvestEnd::CategoryEnd);
    EXPECT_THAT(run.rows, ElementsAre(std::pair{std::string("a"), 1}, std::pair{std::string("c"), 2},
                                      std::pair{std::string("e"), 3}));
    EXPECT_THAT(run.fetched, ElementsAre(kBase + "/GvodHtml/4.html", kBase + "/GvodHtml/4_2.html",
                                         kBase + "/GvodHtml/4_3.html", kBase + "/GvodHtml/4_4.html"));
    EXPECT_THAT(run.pageDone, ElementsAre(2, 3, 4));
}

TEST(HarvestCategory, GoesOnThroughPagesWithoutAMatchUntilTheEnd) {
    FakeCategory run;
    for (int n = 1; n <= 5; ++n)
        run.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage({{"x" + std::to_string(n), "美国"}});
    EXPECT_EQ(run.Harvest(), HarvestEnd::CategoryEnd);
    EXPECT_THAT(run.rows, IsEmpty());
    EXPECT_EQ(run.fetched.size(), 6u);
}

TEST(HarvestCategory, AnUnreachableSiteEndsAtOnceUnread) {
    FakeCategory run;
    run.siteDown = true;
    EXPECT_EQ(run.Harvest(), HarvestEnd::Unreadable);
    EXPECT_THAT(run.rows, IsEmpty());
    EXPECT_THAT(run.pageDone, IsEmpty());
}

TEST(HarvestCategory, ListsThePageThatPassesTheLimitInFullThenStops) {
    FakeCategory run;
    std::vector<std::pair<std::string, std::string>> half, full;
    for (int i = 0; i < 20; ++i) {
        half.emplace_back("h" + std::to_string(i), i % 2 ? "美国" : "大陆");
        full.emplace_back("f" + std::to_string(i), "大陆");
    }
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage(half);
    for (int n = 2; n <= 60; ++n) run.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage(full);
    // 10 rows from page 1, then 20 a page: 990 after page 50, 1010 after page 51.
    EXPECT_EQ(run.Harvest(), HarvestEnd::RowLimit);
    EXPECT_EQ(run.rows.size(), 1010u);
    EXPECT_EQ(run.rows.back().second, 1010);
    EXPECT_EQ(run.fetched.size(), 51u);
    EXPECT_EQ(run.pageDone.back(), 52);
}

TEST(HarvestCategory, ReadsTheRegionAfreshForEveryFilm) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] =
        FilmsPage({{"a", "大陆"}, {"b", "美国"}, {"c", "大陆"}, {"d", "美国"}});
    int asked = 0;
    run.region = [&] { return Gbk(++asked <= 2 ? "大陆" : "美国"); };
    run.Harvest();
    EXPECT_EQ(asked, 4);
    EXPECT_THAT(run.rows, ElementsAre(std::pair{std::string("a"), 1}, std::pair{std::string("d"), 2}));
}

TEST(HarvestCategory, AStopMidPageAddsNoFurtherRow) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage({{"a", "大陆"}, {"b", "大陆"}, {"c", "大陆"}});
    run.pages[CategoryPageAddress(kBase, 0, 2)] = FilmsPage({{"d", "大陆"}});
    run.onRow = [&] {
        if (run.rows.size() == 2) run.stop.request_stop();
    };
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.fetched.size(), 1u);
    EXPECT_THAT(run.pageDone, IsEmpty());
}

TEST(HarvestCategory, AStopDuringAFetchIsNotTheEndOfTheCategory) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage({{"a", "大陆"}});
    run.onFetch = [&] { run.stop.request_stop(); };
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_THAT(run.rows, IsEmpty());
}

TEST(HarvestCategory, AStoppedHarvestFetchesNothing) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage({{"a", "大陆"}});
    run.stop.request_stop();
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_THAT(run.fetched, IsEmpty());
}

TEST(HarvestCategory, StartsAtTheGivenPage) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 1, 3)] = FilmsPage({{"a", "大陆"}});
    run.Harvest(/*tab=*/1, /*firstPage=*/3);
    EXPECT_THAT(run.fetched, ElementsAre(kBase + "/GvodHtml/16_3.html", kBase + "/GvodHtml/16_4.html"));
    EXPECT_THAT(run.rows, ElementsAre(std::pair{std::string("a"), 1}));
}

}  // namespace
}  // namespace xinglan
