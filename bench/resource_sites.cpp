// The resource sites (MacCMS collection API) on loopback servers of the
// bench's own, each answering as late as it is told.
//
// The search of every site: eight sites answering 50, 100, ... 400 ms late
// and a ninth that takes the connection and never answers, asked as the
// Library window's "全部资源站" asks them. Reported: how long after the
// fastest site's answer its rows are handed over, how long after the slowest
// answering site's answer every answering site's rows are, and the whole
// search beyond the one time-out the silent site costs.
//
// A class harvest of 40 pages with the site answering 50 ms late, next to
// the same 40 pages fetched one after another.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "catalogue/catalogue_sources.h"
#include "catalogue/maccms.h"
#include "net/fetch_ahead.h"
#include "net/plain_get.h"
#include "resource_sites_bench.h"
#include "text/text.h"

namespace {

using namespace xinglan;
using namespace xinglan::bench;

constexpr int kAnsweringSites = 8;

struct EverySite {
    std::vector<std::unique_ptr<LateSite>> late;
    SilentSite silent;
    std::vector<std::shared_ptr<CatalogueSource>> sources;

    EverySite() {
        for (int i = 0; i < kAnsweringSites; ++i) {
            late.push_back(std::make_unique<LateSite>(i + 1, 50 * (i + 1), 3));
            sources.push_back(
                MakeResourceSource({Gbk("资源") + std::to_string(i + 1), late.back()->Api(), true}));
        }
        sources.push_back(MakeResourceSource({Gbk("不答资源"), silent.Api(), true}));
    }
};

// When each site's rows were handed over.
struct AnswerTimes : EverySourceSink {
    void Answered(SourceSearchAnswer answer) override {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        if (answer.timedOut || answer.answer != SourceAnswer::Listed || answer.films.empty()) {
            ++notListed;
            return;
        }
        if (first == Clock::time_point{}) first = now;
        last = now;
        ++listed;
    }
    std::mutex mutex;
    Clock::time_point first{}, last{};
    int listed = 0;
    int notListed = 0;
};

void BM_SearchEverySite_8Late_1Silent(benchmark::State& state) {
    static EverySite sites;
    const std::string keyword = Gbk("星澜");
    double firstAfterFastest = 0, allAfterSlowest = 0, beyondLimit = 0, total = 0;
    for (auto _ : state) {
        AnswerTimes sink;
        std::stop_source stop;
        const auto start = Clock::now();
        const EverySourceOutcome outcome = SearchEverySource(sites.sources, keyword, sink, stop.get_token());
        const auto end = Clock::now();
        Clock::time_point fastest = Clock::time_point::max(), slowest{};
        for (const auto& site : sites.late) {
            fastest = std::min(fastest, site->AnsweredAt());
            slowest = std::max(slowest, site->AnsweredAt());
        }
        if (sink.listed != kAnsweringSites || outcome.silent.size() != 1 || fastest < start) {
            state.SkipWithError("not every answering site was listed, or the silent one was");
            break;
        }
        firstAfterFastest = std::max(firstAfterFastest, Ms(sink.first - fastest));
        allAfterSlowest = std::max(allAfterSlowest, Ms(sink.last - slowest));
        total = std::max(total, Ms(end - start));
        beyondLimit = std::max(beyondLimit, Ms(end - start) - Ms(kSourceAnswerLimit));
    }
    state.counters["first_rows_after_fastest_ms"] = firstAfterFastest;
    state.counters["all_rows_after_slowest_ms"] = allAfterSlowest;
    state.counters["total_ms"] = total;
    state.counters["beyond_time_out_ms"] = beyondLimit;
}
BENCHMARK(BM_SearchEverySite_8Late_1Silent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

LateSite& HarvestSite() {
    static LateSite site(1, 50, kHarvestPages);
    return site;
}

struct RowCount : HarvestSink {
    std::string Region() override { return Gbk("台湾"); }
    void AddRow(const FilmRecord&, int serial) override { rows = serial; }
    void PageDone(int next) override { nextPage = next; }
    int rows = 0;
    int nextPage = 1;
};

// The window's harvest of a class (as many pages in flight as it uses).
void BM_HarvestClass_40Pages_50ms(benchmark::State& state) {
    LateSite& site = HarvestSite();
    const auto source = MakeResourceSource({Gbk("慢资源"), site.Api(), true});
    const SourceClass cls{"1", Gbk("电影"), true};
    std::stop_source stop;
    for (auto _ : state) {
        RowCount sink;
        const HarvestEnd end = source->Harvest(cls, sink, stop.get_token(), kMaxPagesInFlight);
        if (end != HarvestEnd::CategoryEnd || sink.nextPage != kHarvestPages + 1 ||
            sink.rows != kHarvestPages * kFilmsPerPage / 5) {
            state.SkipWithError("the harvest did not walk the 40 pages");
            break;
        }
    }
    state.counters["pages"] = kHarvestPages;
    state.counters["pages_in_flight"] = kMaxPagesInFlight;
}
BENCHMARK(BM_HarvestClass_40Pages_50ms)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pages by plain GET, one after another.
void BM_Same40PagesOneAfterAnother_50ms(benchmark::State& state) {
    LateSite& site = HarvestSite();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int page = 1; page <= kHarvestPages; ++page)
            bytes += PlainGet(MacCmsClassPageAddress(site.Api(), "1", page)).body().size();
        if (bytes == 0) state.SkipWithError("no page came");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Same40PagesOneAfterAnother_50ms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
