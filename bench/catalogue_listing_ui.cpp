// One category page of many films listed in the Library window: a page made
// of the demo catalogue's film blocks repeated (110,000 films make 60 MB),
// timed from the pick of the tab to the last row, while a 5 ms timer on the
// window's thread measures the longest stretch it was kept waiting. Next to
// it the limit: fetching and parsing the same page alone.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTableView>
#include <algorithm>
#include <string>

#include "catalogue/harvest.h"
#include "catalogue_bench.h"
#include "net/plain_get.h"
#include "platform/qt_text.h"
#include "support/http_fixture.h"
#include "ui/app_context.h"
#include "ui/library_window.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

// The demo's first page of 电影 with its list of films repeated to `films`.
std::string BigCategoryPage(int films) {
    const std::string page = FetchPageText(CategoryPageAddress(bench::Demo().sites().catalogueBase, bench::kTab, 1)).body();
    const std::string open = "<div class=\"list\"><ul>\n";
    const std::size_t from = page.find(open) + open.size();
    const std::size_t to = page.find("</ul></div>", from);
    const std::string blocks = page.substr(from, to - from);
    const int perPage = static_cast<int>(ParseListPage(page).size());
    std::string out = page.substr(0, from);
    out.reserve(blocks.size() * static_cast<std::size_t>(films / perPage + 1) + page.size());
    for (int n = 0; n < films; n += perPage) out += blocks;
    out += page.substr(to);
    return out;
}

void BM_ListOnePage(benchmark::State& state) {
    const int films = static_cast<int>(state.range(0));
    test::HttpFixture site;
    site.Page("/GvodHtml/15.html", BigCategoryPage(films));
    site.Start();
    AppContext ctx;
    ctx.program.sites = bench::Demo().sites();
    ctx.program.sites.catalogueBase = site.Url("");
    LibraryWindow* w = ShowLibraryWindow(ctx);  // lists the page once: not counted
    while (w->FilmListBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The window's parts, by their names.
    auto* filmList = w->findChild<QTableView*>(Ui("超级列表框1"));
    const int rows = filmList->model()->rowCount();
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart() - 5); });
        QElapsedTimer listing;
        listing.start();
        sinceTick.start();
        probe.start(5);
        w->SelectCategory();
        // Waits for events as the application's own loop does.
        while (w->FilmListBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        probe.stop();
        state.SetIterationTime(static_cast<double>(listing.nsecsElapsed()) / 1e9);
        worstGapMs = std::max(worstGapMs, gap);
        if (filmList->model()->rowCount() != rows || rows < films)
            state.SkipWithError("the page was not listed in full");
    }
    state.counters["rows"] = rows;
    state.counters["max_ui_block_ms"] = static_cast<double>(worstGapMs);
    w->close();
    delete ctx.windows.library.data();
}
BENCHMARK(BM_ListOnePage)->Arg(20000)->Arg(110000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FetchAndParseOnePage(benchmark::State& state) {
    const int films = static_cast<int>(state.range(0));
    test::HttpFixture site;
    site.Page("/GvodHtml/15.html", BigCategoryPage(films));
    site.Start();
    const std::string address = site.Url("/GvodHtml/15.html");
    for (auto _ : state) {
        const std::vector<FilmRecord> rows = ParseListPage(FetchPageText(address).body());
        if (static_cast<int>(rows.size()) < films) state.SkipWithError("the page was not parsed in full");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FetchAndParseOnePage)->Arg(20000)->Arg(110000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
