// One play of the demo film through the Player window: from the press of
// "播放" to the page's `playing` event, the film's first frame shown. The
// play's fixed wait before the page is touched (1500 ms) is taken off: what
// is left is the program's and the engine's.
//
// Beside it the own player: from the press of "播放" with a direct .m3u8
// link on loopback (a resource site's demo line) to its first picture; the
// first press makes the player.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "demo-sites/demo_sites.h"
#include "platform/browsers.h"
#include "platform/web_page_driver.h"
#include "demo-sites/ports.h"
#include "platform/own_player.h"
#include "ui/app_context.h"
#include "ui/play_flow.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

demo::DemoSites& Demo() {
    static demo::DemoSites* sites = [] {
        auto* s = new demo::DemoSites;
        if (!s->Start(0)) std::abort();
        return s;
    }();
    return *sites;
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The page's answer to `script`, waited for while events flow.
QVariant Ask(QWebEngineView* view, const QString& script) {
    std::optional<QVariant> answer;
    view->page()->runJavaScript(script, [&](const QVariant& v) { answer = v; });
    QElapsedTimer t;
    t.start();
    while (!answer && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.value_or(QVariant());
}

void BM_PlayToFirstFrameBeyondItsFixedWait(benchmark::State& state) {
    AppContext ctx;
    ctx.program.sites = Demo().sites();
    ctx.browsers.pageDriver = MakeWebPageDriver();
    PlayerWindow* player = EnsurePlayerWindow(ctx);
    QWebEngineView* view = player->playerBrowser();
    // Every page the browser loads notes when its film first plays.
    QWebEngineScript note;
    note.setName(QStringLiteral("bench-playing"));
    note.setInjectionPoint(QWebEngineScript::DocumentCreation);
    note.setWorldId(QWebEngineScript::MainWorld);
    note.setSourceCode(QStringLiteral(
        "document.addEventListener('playing', function () {"
        "  if (!window.__playingAt) window.__playingAt = Date.now(); }, true);"));
    view->page()->scripts().insert(note);
    player->show();
    // The window as the user sees it before pressing: shown, its first page loaded.
    Pump(2000);

    double worst = 0;
    for (auto _ : state) {
        SetLinkBoxText(ctx.windows, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        PlayLink(ctx);
        double playingAt = 0;
        QElapsedTimer t;
        t.start();
        while ((playingAt = Ask(view, QStringLiteral("window.__playingAt || 0")).toDouble()) == 0 &&
               t.elapsed() < 10000)
            Pump(20);
        if (playingAt == 0) {
            state.SkipWithError("the film did not start");
            break;
        }
        const double beyond = playingAt - static_cast<double>(pressed) - 1500;
        worst = std::max(worst, beyond);
        state.SetIterationTime(std::max(beyond, 0.0) / 1000);
    }
    state.counters["playing_beyond_ms"] = worst;
    ctx.browsers.pageDriver.reset();
}
BENCHMARK(BM_PlayToFirstFrameBeyondItsFixedWait)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OwnPlayerPressToFirstFrame(benchmark::State& state) {
    AppContext ctx;
    ctx.program.sites = Demo().sites();
    ctx.browsers.pageDriver = MakeWebPageDriver();
    PlayerWindow* player = EnsurePlayerWindow(ctx);
    player->show();
    Pump(2000);

    double worst = 0;
    int take = 0;
    for (auto _ : state) {
        // Another address each time: nothing of an earlier play is resumed.
        SetLinkBoxText(ctx.windows, Demo().origin(demo::Site::Sources) + "/media/hls/index.m3u8?take=" +
                                std::to_string(++take));
        QElapsedTimer pressed;
        pressed.start();
        PlayLink(ctx);
        OwnPlayer* own = player->ownPlayer();
        std::optional<double> shownMs;
        const QMetaObject::Connection shown = QObject::connect(
            own, &OwnPlayer::firstFrame, [&] { shownMs = static_cast<double>(pressed.nsecsElapsed()) / 1e6; });
        QElapsedTimer t;
        t.start();
        while (!shownMs && t.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QObject::disconnect(shown);
        if (!shownMs) {
            state.SkipWithError("no picture");
            break;
        }
        worst = std::max(worst, *shownMs);
        state.SetIterationTime(*shownMs / 1000);
        // Playing a while, as a user's press would find it.
        Pump(1000);
    }
    state.counters["first_frame_ms"] = worst;
    ctx.browsers.pageDriver.reset();
}
BENCHMARK(BM_OwnPlayerPressToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
