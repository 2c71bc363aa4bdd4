// The Library window harvesting 台湾 over the demo catalogue's 300 pages of
// 电影, timed from the pick of the tab to the last row, while a 5 ms timer
// on the window's thread measures the longest stretch it was kept waiting.
// Next to it the limit: the same 300 pages fetched on one reused connection.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <QTableView>
#include <algorithm>
#include <thread>

#include "ui/app_context.h"
#include "catalogue_bench.h"
#include "platform/browsers.h"
#include "platform/qt_text.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;
using bench::Demo;

void BM_WindowHarvest_300Pages(benchmark::State& state) {
    AppContext ctx;
    ctx.program.sites = Demo().sites();
    LibraryWindow* w = ShowLibraryWindow(ctx);
    while (w->FilmListBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The window's parts, by their names.
    auto* filmList = w->findChild<QTableView*>(Ui("超级列表框1"));
    auto* harvestBox = w->findChild<QCheckBox*>(Ui("选择框1"));
    auto* regionCombo = w->findChild<QComboBox*>(Ui("组合框1"));
    // Armed as after a 是 to the question.
    harvestBox->setChecked(true);
    regionCombo->setEnabled(true);
    regionCombo->setCurrentIndex(regionCombo->findText(Ui("台湾")));
    const int expected = bench::TaiwanRows();
    // Let the window be shown and painted once, as the user sees it before picking a tab.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qint64 worstGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QElapsedTimer harvest;
        qint64 gap = 0;
        double seconds = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        bool announced = false;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // The harvest ends with the announcement; the user reads it and
            // closes it. Making the box is no part of the harvest.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                announced = true;
                box->accept();
                return;
            }
            if (!announced) gap = std::max(gap, sinceTick.restart() - 5);
        });
        // The last row is the end of the harvest's work.
        QObject::connect(filmList->model(), &QAbstractItemModel::rowsInserted, &probe, [&] {
            if (seconds == 0 && filmList->model()->rowCount() == expected)
                seconds = static_cast<double>(harvest.nsecsElapsed()) / 1e9;
        });
        sinceTick.start();
        harvest.start();
        probe.start(5);
        w->SelectCategory();  // the tab pick, with the harvest armed
        // Waits for events as the application's own loop does: with a time
        // limit processEvents would spin and take a core from the harvest.
        while (!announced || w->HarvestRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        probe.stop();
        state.SetIterationTime(seconds);
        worstGapMs = std::max(worstGapMs, gap);
        if (filmList->model()->rowCount() != expected)
            state.SkipWithError("the harvest did not list every match");
    }
    state.counters["rows"] = expected;
    state.counters["max_ui_block_ms"] = static_cast<double>(worstGapMs);
}
BENCHMARK(BM_WindowHarvest_300Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_SamePagesWithPlainGet(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        // On a thread of its own, as the harvest's worker fetches.
        std::thread([&] { bytes = bench::FetchWholeTab(); }).join();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SamePagesWithPlainGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    xinglan::ChooseBrowserDrawing();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
