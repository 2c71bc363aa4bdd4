// One play through the Player window against the demo cores: from the press
// to the core's play element clicked, and to the last scroll-bar step. The
// play's own fixed waits (1500 ms before the page is touched, 300 after the
// click, 500 after the scroll) are taken off: what is left is the program's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <string>

#include "demo-sites/demo_sites.h"
#include "platform/browsers.h"
#include "platform/web_page_driver.h"
#include "playback/page_driver.h"
#include "ui/app_context.h"
#include "ui/play_flow.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

// The real driver, noting when the click and the last scroll-bar step return.
class TimingDriver : public PageDriver {
public:
    explicit TimingDriver(std::unique_ptr<PageDriver> real) : real_(std::move(real)) {}
    QElapsedTimer sincePress;
    qint64 clickedNs = 0;
    qint64 lastHideNs = 0;
    // Time spent inside the page operations themselves; the rest beyond the
    // fixed waits is the waits' own lateness.
    qint64 operationsNs = 0;

    bool AttachBrowser(BrowserHandle browser) override {
        return Timed([&] { return real_->AttachBrowser(browser); });
    }
    bool SetInputValue(std::string_view key, std::string_view value, int skip) override {
        return Timed([&] { return real_->SetInputValue(key, value, skip); });
    }
    bool ClickLink(std::string_view key, int skip, bool clearTarget) override {
        const bool found = Timed([&] { return real_->ClickLink(key, skip, clearTarget); });
        clickedNs = sincePress.nsecsElapsed();
        return found;
    }
    void ScrollDocument(int left, int top) override {
        Timed([&] { real_->ScrollDocument(left, top); return true; });
    }
    void HidePageScrollbars(BrowserHandle browser) override {
        Timed([&] { real_->HidePageScrollbars(browser); return true; });
        lastHideNs = sincePress.nsecsElapsed();
    }
    void Navigate(BrowserHandle browser, const std::string& address) override {
        Timed([&] { real_->Navigate(browser, address); return true; });
    }

private:
    template <typename F>
    bool Timed(F&& operation) {
        const qint64 start = sincePress.nsecsElapsed();
        const bool result = operation();
        operationsNs += sincePress.nsecsElapsed() - start;
        return result;
    }

    std::unique_ptr<PageDriver> real_;
};

demo::DemoSites& Demo() {
    static demo::DemoSites* sites = [] {
        auto* s = new demo::DemoSites;
        if (!s->Start(0)) std::abort();
        return s;
    }();
    return *sites;
}

void BM_PlayBeyondItsFixedWaits(benchmark::State& state) {
    AppContext ctx;
    ctx.program.sites = Demo().sites();
    auto* driver = new TimingDriver(MakeWebPageDriver());
    ctx.browsers.pageDriver.reset(driver);
    PlayerWindow* player = EnsurePlayerWindow(ctx);
    player->show();
    // The window as the user sees it before pressing: shown, its first page loaded.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    double clickBeyond = 0, endBeyond = 0, operationsAtEnd = 0;
    for (auto _ : state) {
        SetLinkBoxText(ctx.windows, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
        driver->clickedNs = driver->lastHideNs = driver->operationsNs = 0;
        driver->sincePress.start();
        PlayLink(ctx);
        if (driver->clickedNs == 0 || driver->lastHideNs == 0) {
            state.SkipWithError("the play did not reach its last step");
            break;
        }
        const double click = static_cast<double>(driver->clickedNs) / 1e6 - 1500;
        const double end = static_cast<double>(driver->lastHideNs) / 1e6 - 2300;
        clickBeyond = std::max(clickBeyond, click);
        if (end > endBeyond) operationsAtEnd = static_cast<double>(driver->operationsNs) / 1e6;
        endBeyond = std::max(endBeyond, end);
        state.SetIterationTime(end / 1000);
    }
    state.counters["click_beyond_ms"] = clickBeyond;
    state.counters["end_beyond_ms"] = endBeyond;
    state.counters["end_operations_ms"] = operationsAtEnd;
    ctx.browsers.pageDriver.reset();
}
BENCHMARK(BM_PlayBeyondItsFixedWaits)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    xinglan::ChooseBrowserDrawing();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
