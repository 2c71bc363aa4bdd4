// The Library window's "全部资源站" search over eight resource sites
// answering 50, 100, ... 400 ms late and a ninth that never answers, timed
// from the press of 搜索 by the rows the film list shows: the first rows
// after the fastest site's answer, every answering site's rows after the
// slowest one's, the status line after the silent site's time-out; while a
// 5 ms timer on the window's thread measures the longest stretch it was kept
// waiting. Beside it, the longest single event the window's thread handled
// (the press of 搜索 counted as one) and the time all of them took: the
// window's own share, without the time the machine gave to other processes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_sources.h"
#include "catalogue_bench.h"
#include "platform/qt_text.h"
#include "resource_sites_bench.h"
#include "text/text.h"
#include "ui/app_context.h"
#include "ui/library_window.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

// Times each event the application dispatches from its loop (a nested
// dispatch counts within the outer one).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0 || !timing) {
            const bool done = QApplication::notify(receiver, event);
            --depth_;
            return done;
        }
        QElapsedTimer took;
        took.start();
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        longestNs = std::max(longestNs, took.nsecsElapsed());
        busyNs += took.nsecsElapsed();
        return done;
    }
    bool timing = false;
    qint64 longestNs = 0;
    qint64 busyNs = 0;

private:
    int depth_ = 0;
};
using namespace xinglan::bench;

constexpr int kAnsweringSites = 8;

void BM_WindowSearchEverySite_8Late_1Silent(benchmark::State& state) {
    std::vector<std::unique_ptr<LateSite>> late;
    SilentSite silent;
    AppContext ctx;
    // The window opens on the build's catalogue: the demo's.
    ctx.program.sites = Demo().sites();
    ctx.program.sites.resourceSites.clear();
    for (int i = 0; i < kAnsweringSites; ++i) {
        late.push_back(std::make_unique<LateSite>(i + 1, 50 * (i + 1), 3));
        ctx.program.sites.resourceSites.push_back(
            {Gbk("资源") + std::to_string(i + 1), late.back()->Api(), true});
    }
    ctx.program.sites.resourceSites.push_back({Gbk("不答资源"), silent.Api(), true});
    LibraryWindow* w = ShowLibraryWindow(ctx);
    while (w->FilmListBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The window's parts, by their names.
    auto* sources = w->findChild<QComboBox*>(Ui("资源站"));
    auto* keyword = w->findChild<QLineEdit*>(Ui("编辑框2"));
    auto* search = w->findChild<QPushButton*>(Ui("按钮1"));
    auto* filmList = w->findChild<QTableView*>(Ui("超级列表框1"));
    auto* status = w->findChild<QLabel*>(Ui("状态"));
    if (!sources || !keyword || !search || !filmList || !status || sources->findText(Ui("全部资源站")) < 0) {
        state.SkipWithError("the Library window has no search of every site");
        return;
    }
    sources->setCurrentIndex(sources->findText(Ui("全部资源站")));
    while (w->FilmListBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    keyword->setText(Ui("星澜"));
    const int allRows = kAnsweringSites * kFilmsPerPage;
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    double firstAfterFastest = 0, allAfterSlowest = 0, total = 0, beyondLimit = 0, longestEvent = 0, busy = 0;
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] { gap = std::max(gap, sinceTick.restart() - 5); });
        sinceTick.start();
        probe.start(5);
        const auto start = Clock::now();
        app->longestNs = 0;
        app->busyNs = 0;
        app->timing = true;
        search->click();
        const qint64 pressNs = std::chrono::nanoseconds(Clock::now() - start).count();
        app->longestNs = std::max(app->longestNs, pressNs);
        app->busyNs += pressNs;
        Clock::time_point firstShown{}, allShown{};
        // Waits for events as the application's own loop does; the probe
        // wakes it at least every 5 ms.
        while (status->text().isEmpty() || w->SearchingEverySource()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const int rows = filmList->model()->rowCount();
            if (rows > 0 && firstShown == Clock::time_point{}) firstShown = Clock::now();
            if (rows >= allRows && allShown == Clock::time_point{}) allShown = Clock::now();
        }
        const auto end = Clock::now();
        app->timing = false;
        probe.stop();
        Clock::time_point fastest = Clock::time_point::max(), slowest{};
        for (const auto& site : late) {
            fastest = std::min(fastest, site->AnsweredAt());
            slowest = std::max(slowest, site->AnsweredAt());
        }
        if (allShown == Clock::time_point{} || fastest < start || filmList->model()->rowCount() != allRows) {
            state.SkipWithError("not every answering site's rows were listed");
            break;
        }
        firstAfterFastest = std::max(firstAfterFastest, Ms(firstShown - fastest));
        allAfterSlowest = std::max(allAfterSlowest, Ms(allShown - slowest));
        total = std::max(total, Ms(end - start));
        beyondLimit = std::max(beyondLimit, Ms(end - start) - Ms(kSourceAnswerLimit));
        worstGapMs = std::max(worstGapMs, gap);
        longestEvent = std::max(longestEvent, app->longestNs / 1e6);
        busy = std::max(busy, app->busyNs / 1e6);
        state.SetIterationTime(Ms(end - start) / 1000);
    }
    state.counters["rows"] = allRows;
    state.counters["first_rows_after_fastest_ms"] = firstAfterFastest;
    state.counters["all_rows_after_slowest_ms"] = allAfterSlowest;
    state.counters["total_ms"] = total;
    state.counters["beyond_time_out_ms"] = beyondLimit;
    state.counters["max_ui_block_ms"] = static_cast<double>(worstGapMs);
    state.counters["longest_ui_event_ms"] = longestEvent;
    state.counters["ui_busy_ms"] = busy;
    w->close();
    delete ctx.windows.library.data();
}
BENCHMARK(BM_WindowSearchEverySite_8Late_1Silent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
