// Starts and stops a region harvest and a torrent whole-result search on
// workers a thousand times against the demo sites. Run under
// AddressSanitizer with leak detection: no crash, no leak, and nothing a
// stopped worker posts reaches the rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <variant>

#include "catalogue/catalogue.h"
#include "catalogue/harvest.h"
#include "demo-sites/demo_sites.h"
#include "net/plain_get.h"
#include "platform/worker.h"
#include "text/text.h"
#include "torrent/torrent_producers.h"

namespace xinglan {
namespace {

// What the window would render: rows counted on the UI thread only.
struct Rows {
    int films = 0;
    int hits = 0;
};

// Workers hold copies and shared state only, and post through the
// application object: what they post may run after a cycle's locals went.
class HitSink final : public TorrentSearchSink {
public:
    HitSink(std::stop_token token, std::shared_ptr<Rows> rows, std::string keyword)
        : token_(std::move(token)), rows_(std::move(rows)), keyword_(std::move(keyword)) {}
    void Report(TorrentSearchEvent event) override {
        const auto* found = std::get_if<HitsFound>(&event);
        if (!found) return;
        const int n = static_cast<int>(found->hits.size());
        PostToUi(qApp, token_, [rows = rows_, n] { rows->hits += n; });
    }
    void ChangeState(TorrentStateChange) override {}
    std::optional<std::string> AskInput(std::string) override { return std::string("5000"); }
    std::string Keyword() override { return keyword_; }

private:
    std::stop_token token_;
    std::shared_ptr<Rows> rows_;
    std::string keyword_;
};

class FilmSink final : public HarvestSink {
public:
    FilmSink(std::stop_token token, std::shared_ptr<Rows> rows, std::string region)
        : token_(std::move(token)), rows_(std::move(rows)), region_(std::move(region)) {}
    std::string Region() override { return region_; }
    void AddRow(const FilmRecord&, int) override {
        PostToUi(qApp, token_, [rows = rows_] { ++rows->films; });
    }
    void PageDone(int) override {}

private:
    std::stop_token token_;
    std::shared_ptr<Rows> rows_;
    std::string region_;
};

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (timer.elapsed() < ms);
}

TEST(WorkersSoak, ThousandStartsAndStopsLeaveNothingBehind) {
    demo::DemoSites demo;
    ASSERT_TRUE(demo.Start(0));
    const Sites sites = demo.sites();
    auto shared = std::make_shared<Rows>();
    Rows& rows = *shared;
    const std::string region = Gbk("大陆");
    const std::string keyword = Gbk("山河");

    int cyclesWithRows = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        Worker harvest;
        Worker search;
        harvest.Start([shared, region, base = sites.catalogueBase](std::stop_token token) {
            FilmSink sink(token, shared, region);
            HarvestCategory(
                base, 0, 1, [](const std::string& address) { return FetchPageText(address).body(); }, sink, token);
        });
        search.Start([shared, keyword, address = sites.engine1Search](std::stop_token token) {
            HitSink sink(token, shared, keyword);
            HarvestEngine1(address, sink, token);
        });

        // Stop at a different moment each cycle: at once, mid-request, or
        // once rows have started to arrive.
        const int films = rows.films, hits = rows.hits;
        Pump(cycle % 7);
        if (cycle % 3 == 0) {
            QElapsedTimer waited;
            waited.start();
            while (rows.films == films && rows.hits == hits && waited.elapsed() < 2000) Pump(1);
        }
        harvest.Stop();
        search.Stop();
        if (rows.films != films || rows.hits != hits) ++cyclesWithRows;

        const int filmsAtStop = rows.films, hitsAtStop = rows.hits;
        Pump(3);
        ASSERT_EQ(rows.films, filmsAtStop) << "a row reached the list after the stop, cycle " << cycle;
        ASSERT_EQ(rows.hits, hitsAtStop) << "a hit reached the list after the stop, cycle " << cycle;
    }
    // The soak means something only if workers really got going.
    EXPECT_GT(cyclesWithRows, 100);
}

}  // namespace
}  // namespace xinglan

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
