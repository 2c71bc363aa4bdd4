/*
 * Runs HarvestCategory over a category served from memory. FakeCategory is both the fetch function
 * and the sink: it logs each address asked for, each kept row as title and serial, and each
 * PageDone value. Each test fills the pages map with GBK pages from FilmsPage, runs Harvest, and
 * checks how the harvest ended and what it logged. The second half reruns the same setups with
 * four pages in flight and expects the same rows, ends and PageDone calls as page by page. It uses
 * Gate to hold fetches until enough of them overlap, without relying on timing.
 */
#include "catalogue/harvest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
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

// The fake fetch only looks addresses up in the pages map, so kBase is just the prefix that every
// page address is built from and compared against.
const std::string kBase = "http://127.0.0.1:9";

// A category served from memory, with a record of what the harvest did.
struct FakeCategory : HarvestSink {
    // Any address not stored here answers a 404 page, and the tests expect that page to end the
    // walk as CategoryEnd; the first test's fourth fetch, 4_4.html, is one.
    std::map<std::string, std::string> pages;  // address -> GBK text; any other page is a 404 page
    // The tests expect an empty text to end the harvest as Unreadable, as in the page 5 of 9 case.
    std::set<std::string> unreadable;          // addresses that give no text at all
    // Makes every fetch, the first page's included, give an empty text.
    bool siteDown = false;                     // every address gives no text
    // Passed as HarvestCategory's last argument; 1 walks page by page.
    // KeepsFourPagesInFlightAndNeverMore shows that asking for 16 still gives no more than four
    // fetches at once.
    int inFlight = 1;
    // Asked again for each film, so a test can change the region in the middle of a page.
    std::function<std::string()> region = [] { return Gbk("大陆"); };
    // With several pages in flight the fetch runs for more than one page at the same time, as Gate
    // shows, so the address log is appended under this lock.
    std::mutex fetchedMutex;
    std::vector<std::string> fetched;
    std::vector<std::pair<std::string, int>> rows;  // title, serial
    std::vector<int> pageDone;
    std::stop_source stop;
    // Runs inside AddRow, so a test can request a stop right after a given row.
    std::function<void()> onRow;    // called after each row
    // Runs after the address is logged and before the page is looked up, with no lock held. It may
    // therefore block, as Gate does, or request a stop.
    std::function<void()> onFetch;  // called during each fetch

    std::string Region() override { return region(); }
    void AddRow(const FilmRecord& film, int serial) override {
        rows.emplace_back(film.title, serial);
        if (onRow) onRow();
    }
    void PageDone(int next) override { pageDone.push_back(next); }

    // The stop token comes from this object's stop source, so a stop requested before the call
    // already applies.
    HarvestEnd Harvest(int tab = 0, int firstPage = 1) {
        const auto fetch = [this](const std::string& address) {
            {
                std::lock_guard lock(fetchedMutex);
                fetched.push_back(address);
            }
            if (onFetch) onFetch();
            // A down site and an unreadable address both answer empty, even when a page is stored
            // for that address.
            if (siteDown || unreadable.contains(address)) return std::string();
            const auto it = pages.find(address);
            return it == pages.end() ? Gbk("<html><h1>404 找不到网页</h1></html>") : it->second;
        };
        return HarvestCategory(kBase, tab, firstPage, fetch, *this, stop.get_token(), inFlight);
    }
};

// Every film gets the actors A and the page address /film/<title>.html; only title and region
// vary.
std::string FilmsPage(const std::vector<std::pair<std::string, std::string>>& titleAndRegion) {
    std::string blocks;
    for (const auto& [title, region] : titleAndRegion)
        blocks += Block({title, region, "A", "/film/" + title + ".html"});
    return Page(blocks);
}

// Tab 6 maps to /GvodHtml/4.html, with later pages at 4_N.html. The region 大陆 keeps a (region
// 中国大陆), c and e, and drops 美国 and 香港; serials count kept rows only, 1 to 3. PageDone receives the
// next page after each page read (2, 3 and 4) and nothing after the 404 page 4_4.html that ends
// the walk.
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

// No film matches, yet all five pages and the 404 page after them are fetched, six in all.
TEST(HarvestCategory, GoesOnThroughPagesWithoutAMatchUntilTheEnd) {
    FakeCategory run;
    for (int n = 1; n <= 5; ++n)
        run.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage({{"x" + std::to_string(n), "美国"}});
    EXPECT_EQ(run.Harvest(), HarvestEnd::CategoryEnd);
    EXPECT_THAT(run.rows, IsEmpty());
    EXPECT_EQ(run.fetched.size(), 6u);
}

// The first page gives no text, so the harvest ends Unreadable before any PageDone.
TEST(HarvestCategory, AnUnreachableSiteEndsAtOnceUnread) {
    FakeCategory run;
    run.siteDown = true;
    EXPECT_EQ(run.Harvest(), HarvestEnd::Unreadable);
    EXPECT_THAT(run.rows, IsEmpty());
    EXPECT_THAT(run.pageDone, IsEmpty());
}

// The limit is checked only once a page is done. Page 51 is listed to its end with serials up to
// 1010, page 52 is never fetched, and PageDone(52) still reports it as the next page.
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

// The region is asked once per film, four times in all. a and b are checked against 大陆, so a is
// kept; c and d are checked against 美国, so d is kept and gets serial 2.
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

// The stop comes inside AddRow for b. c is not added, page 2 is never fetched, and page 1, left
// unfinished, gives no PageDone.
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

// Page 1 holds a matching film, but a stop during its fetch must end the harvest as Stopped with
// no row.
TEST(HarvestCategory, AStopDuringAFetchIsNotTheEndOfTheCategory) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage({{"a", "大陆"}});
    run.onFetch = [&] { run.stop.request_stop(); };
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_THAT(run.rows, IsEmpty());
}

// The stop is requested before the call, so not even page 1 is asked for.
TEST(HarvestCategory, AStoppedHarvestFetchesNothing) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 0, 1)] = FilmsPage({{"a", "大陆"}});
    run.stop.request_stop();
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_THAT(run.fetched, IsEmpty());
}

// Tab 1 maps to /GvodHtml/16. Starting at page 3, the walk asks for 16_3 and then the missing
// 16_4, and serials still start at 1.
TEST(HarvestCategory, StartsAtTheGivenPage) {
    FakeCategory run;
    run.pages[CategoryPageAddress(kBase, 1, 3)] = FilmsPage({{"a", "大陆"}});
    run.Harvest(/*tab=*/1, /*firstPage=*/3);
    EXPECT_THAT(run.fetched, ElementsAre(kBase + "/GvodHtml/16_3.html", kBase + "/GvodHtml/16_4.html"));
    EXPECT_THAT(run.rows, ElementsAre(std::pair{std::string("a"), 1}));
}


// ---- Pages fetched ahead ----------------------------------------------------

struct HarvestRun {
    // Copies of what one run logged, so two runs can be compared after their FakeCategory is gone.
    HarvestEnd end;
    std::vector<std::pair<std::string, int>> rows;
    std::vector<int> pageDone;
    std::vector<std::string> fetched;
};

// Each call builds a fresh FakeCategory and applies setUp to it, so the page-by-page run and the
// four-in-flight run start from the same state.
HarvestRun RunWith(int inFlight, const std::function<void(FakeCategory&)>& setUp) {
    FakeCategory run;
    run.inFlight = inFlight;
    setUp(run);
    const HarvestEnd end = run.Harvest();
    return {end, run.rows, run.pageDone, run.fetched};
}

// In mixed, films 0, 3, 6 … 18 are 中国大陆, giving 7 kept rows on each 20-film page; full keeps all
// 20.
TEST(HarvestCategory, FourPagesInFlightGiveWhatPageByPageGives) {
    std::vector<std::pair<std::string, std::string>> mixed, full;
    for (int i = 0; i < 20; ++i) {
        mixed.emplace_back("m" + std::to_string(i), i % 3 ? "美国" : "中国大陆");
        full.emplace_back("f" + std::to_string(i), "大陆");
    }
    struct Case {
        const char* name;
        std::function<void(FakeCategory&)> setUp;
        HarvestEnd end;
    } cases[] = {
        {"the category ends after 7 pages",
         [&](FakeCategory& c) {
             for (int n = 1; n <= 7; ++n) c.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage(mixed);
         },
         HarvestEnd::CategoryEnd},
        {"page 5 of 9 cannot be read",
         [&](FakeCategory& c) {
             for (int n = 1; n <= 9; ++n) c.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage(mixed);
             c.unreadable.insert(CategoryPageAddress(kBase, 0, 5));
         },
         HarvestEnd::Unreadable},
        {"the first page cannot be read", [&](FakeCategory& c) { c.siteDown = true; }, HarvestEnd::Unreadable},
        {"999 rows are reached on page 50 of 80",
         [&](FakeCategory& c) {
             for (int n = 1; n <= 80; ++n) c.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage(full);
         },
         HarvestEnd::RowLimit},
        {"the region changes after the 30th film",
         [&](FakeCategory& c) {
             for (int n = 1; n <= 6; ++n) c.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage(mixed);
             // Each run's setUp makes its own counter starting at 0, and the shared_ptr keeps it
             // alive inside the copied lambda. With 20 films a page, the 31st question falls on
             // page 2. The four-in-flight run gives the same rows only if the region is still
             // asked film by film in page order.
             auto asked = std::make_shared<int>(0);
             c.region = [asked] { return Gbk(++*asked <= 30 ? "大陆" : "美国"); };
         },
         HarvestEnd::CategoryEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HarvestRun one = RunWith(1, c.setUp);
        const HarvestRun four = RunWith(4, c.setUp);
        EXPECT_EQ(one.end, c.end);
        EXPECT_EQ(four.end, one.end);
        EXPECT_EQ(four.rows, one.rows);
        EXPECT_EQ(four.pageDone, one.pageDone);
        // Every page read one by one was fetched ahead too, and at most three
        // more beyond it, each once.
        std::set<std::string> once(four.fetched.begin(), four.fetched.end());
        // The four-in-flight run fetches each address at most once.
        EXPECT_EQ(once.size(), four.fetched.size());
        for (const std::string& address : one.fetched) EXPECT_TRUE(once.contains(address)) << address;
        EXPECT_LE(four.fetched.size(), one.fetched.size() + 3);
    }
}

// A fetch that holds every request until `wanted` are under way at once, so
// the overlap is seen without any timing; it records the most at once.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Holds under way right now.
    int atOnce = 0;
    // The highest atOnce seen so far.
    int most = 0;
    // The overlap that releases every held fetch.
    int wanted = 4;

    // Counts itself in, records the peak and wakes the others, then waits until the peak reaches
    // wanted; after that every fetch passes straight through. If the harvest never overlapped
    // wanted fetches, each would wait out 20 s and the test would fail on most rather than hang.
    void Hold() {
        std::unique_lock lock(mutex);
        most = std::max(most, ++atOnce);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return most >= wanted; });
        --atOnce;
    }
};

TEST(HarvestCategory, KeepsFourPagesInFlightAndNeverMore) {
    FakeCategory run;
    // Twelve one-film pages, then the 404 page 13. most must equal 4 exactly, so the harvest both
    // reaches four fetches at once and never exceeds that.
    run.inFlight = 16;  // more is not granted
    for (int n = 1; n <= 12; ++n) run.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage({{"a", "大陆"}});
    Gate gate;
    run.onFetch = [&] { gate.Hold(); };
    EXPECT_EQ(run.Harvest(), HarvestEnd::CategoryEnd);
    EXPECT_EQ(gate.most, 4);
    EXPECT_EQ(run.rows.size(), 12u);
}

TEST(HarvestCategory, AStopWhilePagesAreInFlightEndsTheHarvestWithoutARow) {
    FakeCategory run;
    run.inFlight = 4;
    for (int n = 1; n <= 12; ++n) run.pages[CategoryPageAddress(kBase, 0, n)] = FilmsPage({{"a", "大陆"}});
    Gate gate;
    // The fourth fetch under way stops the harvest; the held ones then return.
    run.onFetch = [&] {
        // Unlike Gate::Hold, this waits for the stop rather than for a count: the first three
        // fetches block until the fourth one requests the stop.
        std::unique_lock lock(gate.mutex);
        if (++gate.atOnce == 4) {
            run.stop.request_stop();
            gate.changed.notify_all();
        }
        gate.changed.wait_for(lock, std::chrono::seconds(20), [&] { return run.stop.stop_requested(); });
    };
    // All four pages come back only after the stop, so none of them may give a row or a PageDone.
    EXPECT_EQ(run.Harvest(), HarvestEnd::Stopped);
    EXPECT_THAT(run.rows, IsEmpty());
    EXPECT_THAT(run.pageDone, IsEmpty());
}

}  // namespace
}  // namespace xinglan
