// The whole-region harvest of 台湾 over the demo catalogue's 300 pages of
// 电影 (one film in ten matches), next to fetching the same 300 pages on one
// reused connection and doing nothing with them: the limit for the harvest.
// Then its last 100 pages with the site answering at once and 50 ms late,
// the harvest (four pages in flight) next to the same pages fetched one
// after another.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <stop_token>
#include <string>

#include "catalogue_bench.h"
#include "text/text.h"

namespace {

using namespace xinglan;
using bench::Demo;
using bench::kTab;

// Counts the rows and pages a harvest hands over.
struct RowCount : HarvestSink {
    explicit RowCount(std::string keep) : region(std::move(keep)) {}
    std::string Region() override { return region; }
    void AddRow(const FilmRecord&, int serial) override { rows = serial; }
    void PageDone(int next) override { nextPage = next; }
    std::string region;
    int rows = 0;
    int nextPage = 1;
};

void BM_HarvestRegion_300Pages(benchmark::State& state) {
    const int pages = demo::CataloguePageCount(kTab);
    const std::string base = Demo().sites().catalogueBase;
    const std::string region = Gbk("台湾");
    const int expected = bench::TaiwanRows();
    std::stop_source stop;
    for (auto _ : state) {
        int rows = 0;
        std::atomic<int> fetched = 0;
        RowCount sink(region);
        const auto fetch = [&](const std::string& address) {
            ++fetched;
            return FetchPageText(address).body();
        };
        const HarvestEnd end = HarvestCategory(base, kTab, 1, fetch, sink, stop.get_token());
        rows = sink.rows;
        // Up to three pages past the end are asked for ahead and dropped.
        if (end != HarvestEnd::CategoryEnd || fetched < pages + 1 || rows != expected)
            state.SkipWithError("the harvest did not walk the whole category");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = expected;
}
BENCHMARK(BM_HarvestRegion_300Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit through the program's own plain GET (one reused handle per thread).
void BM_SamePagesWithPlainGet(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::FetchWholeTab());
}
BENCHMARK(BM_SamePagesWithPlainGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit on a bare client with one kept-alive connection.
void BM_SamePagesOnOneConnection(benchmark::State& state) {
    const int pages = demo::CataloguePageCount(kTab);
    httplib::Client client("127.0.0.1", Demo().port(demo::Site::Catalogue));
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int page = 1; page <= pages + 1; ++page) {
            const auto res = client.Get(CategoryPageAddress("", kTab, page));
            if (!res) {
                state.SkipWithError("request failed");
                break;
            }
            bytes += res->body.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SamePagesOnOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kLastPages = 100;

// The harvest from page 201 of 300: 100 pages and the one past the end.
void BM_HarvestRegion_Last100Pages(benchmark::State& state) {
    const int delay = static_cast<int>(state.range(0));
    const int pages = demo::CataloguePageCount(kTab);
    const int first = pages - kLastPages + 1;
    const std::string base = Demo().sites().catalogueBase;
    const std::string region = Gbk("台湾");
    Demo().SetDelay(delay);
    std::stop_source stop;
    for (auto _ : state) {
        RowCount sink(region);
        const auto fetch = [](const std::string& address) { return FetchPageText(address).body(); };
        const HarvestEnd end = HarvestCategory(base, kTab, first, fetch, sink, stop.get_token());
        const int rows = sink.rows;
        const int lastPage = sink.nextPage - 1;
        if (end != HarvestEnd::CategoryEnd || lastPage != pages || rows == 0)
            state.SkipWithError("the harvest did not walk the last pages");
        benchmark::DoNotOptimize(rows);
    }
    Demo().SetDelay(0);
}
BENCHMARK(BM_HarvestRegion_Last100Pages)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 101 pages by plain GET, one after another.
void BM_Last100PagesOneAfterAnother(benchmark::State& state) {
    const int delay = static_cast<int>(state.range(0));
    const int pages = demo::CataloguePageCount(kTab);
    const std::string base = Demo().sites().catalogueBase;
    Demo().SetDelay(delay);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int page = pages - kLastPages + 1; page <= pages + 1; ++page)
            bytes += FetchPageText(CategoryPageAddress(base, kTab, page)).body().size();
        benchmark::DoNotOptimize(bytes);
    }
    Demo().SetDelay(0);
}
BENCHMARK(BM_Last100PagesOneAfterAnother)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cutting one page alone.
void BM_ParseOneListPage(benchmark::State& state) {
    const std::string page = FetchPageText(CategoryPageAddress(Demo().sites().catalogueBase, kTab, 1)).body();
    for (auto _ : state) benchmark::DoNotOptimize(ParseListPage(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ParseOneListPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
