// The region harvest against the demo catalogue on loopback, answering late
// and breaking off a page: pages fetched ahead give row for row what page by
// page gives, and the site never answers more than four at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "catalogue/harvest.h"
#include "demo-sites/catalogue_site.h"
#include "demo-sites/demo_sites.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {
namespace {

using demo::Site;

struct Result {
    HarvestEnd end;
    std::vector<std::pair<FilmRecord, int>> rows;
    std::vector<int> pageDone;
};

class HarvestOverDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new demo::DemoSites;
        ASSERT_TRUE(demo_->Start(0));
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    void TearDown() override {
        demo_->SetDelay(0);
        demo_->pace(Site::Catalogue).ClearBreakOffs();
        demo_->pace(Site::Catalogue).CountOnly(nullptr);
    }

    static Result Harvest(int tab, const char* regionUtf8, int inFlight) {
        struct Sink : HarvestSink {
            std::string region;
            Result out;
            std::mutex rowsMutex;  // rows come on the calling thread; the lock is for the check
            std::string Region() override { return region; }
            void AddRow(const FilmRecord& film, int serial) override {
                std::lock_guard lock(rowsMutex);
                out.rows.emplace_back(film, serial);
            }
            void PageDone(int next) override { out.pageDone.push_back(next); }
        } sink;
        sink.region = Gbk(regionUtf8);
        const auto fetch = [](const std::string& address) { return FetchPageText(address).body(); };
        std::stop_source stop;
        sink.out.end =
            HarvestCategory(demo_->sites().catalogueBase, tab, 1, fetch, sink, stop.get_token(), inFlight);
        return std::move(sink.out);
    }

    static std::string PageTarget(int tab, int page) {
        const std::string base = demo_->sites().catalogueBase;
        return CategoryPageAddress(base, tab, page).substr(base.size());
    }
    // Only the pages of `tab` count: a page an earlier walk dropped may
    // still be on its way in.
    static void CountOnlyTab(int tab) {
        std::set<std::string> targets;
        for (int page = 1; page <= 400; ++page) targets.insert(PageTarget(tab, page));
        demo_->pace(Site::Catalogue).CountOnly(
            [targets = std::move(targets)](const std::string& t) { return targets.contains(t); });
    }

    static demo::DemoSites* demo_;
};
demo::DemoSites* HarvestOverDemo::demo_ = nullptr;

TEST_F(HarvestOverDemo, AheadAndPageByPageListTheSameRowsWithADelayAndABrokenPage) {
    struct Case {
        const char* name;
        int tab;
        const char* region;
        int brokenPage;  // 0: none
        HarvestEnd end;
    } cases[] = {
        {"综艺片 to its end", 2, "大陆", 0, HarvestEnd::CategoryEnd},
        {"动作片 breaks off on page 9", 3, "香港", 9, HarvestEnd::Unreadable},
        {"电影 up to the row limit", 0, "大陆", 0, HarvestEnd::RowLimit},
    };
    demo_->SetDelay(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo_->pace(Site::Catalogue).ClearBreakOffs();
        if (c.brokenPage) demo_->pace(Site::Catalogue).BreakOff(PageTarget(c.tab, c.brokenPage));
        const Result one = Harvest(c.tab, c.region, 1);
        CountOnlyTab(c.tab);
        ASSERT_TRUE(demo_->pace(Site::Catalogue).ResetCountWhenIdle());
        const Result four = Harvest(c.tab, c.region, 4);
        EXPECT_EQ(one.end, c.end);
        EXPECT_EQ(four.end, one.end);
        ASSERT_FALSE(one.rows.empty());
        EXPECT_EQ(four.rows, one.rows);
        EXPECT_EQ(four.pageDone, one.pageDone);
        if (c.brokenPage) {
            EXPECT_EQ(one.pageDone.back(), c.brokenPage);
        }
        EXPECT_LE(demo_->pace(Site::Catalogue).MostAtOnce(), 4);
    }
}

TEST_F(HarvestOverDemo, NeverMoreThanFourRequestsAtOnceToTheSite) {
    // Long enough a wait that 22 pages asked for four at a time overlap.
    demo_->SetDelay(50);
    CountOnlyTab(2);
    ASSERT_TRUE(demo_->pace(Site::Catalogue).ResetCountWhenIdle());
    const Result four = Harvest(2, "台湾", 4);
    EXPECT_EQ(four.end, HarvestEnd::CategoryEnd);
    EXPECT_LE(demo_->pace(Site::Catalogue).MostAtOnce(), 4);
    EXPECT_GE(demo_->pace(Site::Catalogue).MostAtOnce(), 2);
}

}  // namespace
}  // namespace xinglan
