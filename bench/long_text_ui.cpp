// The longest wait of the window's thread while something huge is shown: a
// 10 MB address put into the link box, a record with a 10 MB name added and
// shown in the Records window, and a torrent file of 107 MB opened (from
// the dialog's answer to the magnet link in the box). A 5 ms timer on the
// window's thread measures the longest stretch it was kept waiting, until
// the work has shown and the window has been idle for a while.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/browsers.h"
#include "records/records.h"
#include "text/text.h"
#include "ui/app_context.h"
#include "ui/play_flow.h"
#include "ui/player_window.h"
#include "ui/records_flow.h"
#include "ui/records_model.h"
#include "ui/records_window.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

// About 10 MB of address: Chinese and ASCII in turn, no line break.
std::string LongText() {
    std::string text = "http://127.0.0.1/";
    const std::string piece = Gbk("山河故人") + "abc/";
    while (text.size() < 10u << 20) text += piece;
    return text + ".mkv";
}

// The longest gap between ticks of a 5 ms timer while `act` runs and until
// `done` holds and 300 ms more have passed, in ms.
qint64 LongestWait(const std::function<void(std::function<void()> startCounting)>& act,
                   const std::function<bool()>& done) {
    QElapsedTimer sinceTick;
    qint64 gap = 0;
    bool counting = false;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 ms = sinceTick.restart();
        if (counting) gap = std::max(gap, ms - 5);
    });
    const auto startCounting = [&] {
        counting = true;
        sinceTick.restart();
    };
    sinceTick.start();
    probe.start(5);
    act(startCounting);
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    probe.stop();
    return done() ? gap : -1;
}

void Settle(int ms) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Report(benchmark::State& state, qint64 worst) {
    state.counters["max_ui_block_ms"] = static_cast<double>(worst);
    if (worst < 0) state.SkipWithError("the work did not finish");
}

void BM_TenMegabyteAddressIntoTheLinkBox(benchmark::State& state) {
    AppContext ctx;
    PlayerWindow* player = EnsurePlayerWindow(ctx);
    player->show();
    Settle(1000);
    const std::string text = LongText();
    qint64 worst = 0;
    for (auto _ : state) {
        SetLinkBoxText(ctx.windows, "");
        Settle(100);
        const qint64 wait = LongestWait(
            [&](const std::function<void()>& startCounting) {
                std::string copy = text;  // callers hand theirs over
                startCounting();
                SetLinkBoxText(ctx.windows, std::move(copy));
            },
            // Shown: its start is in the box (reading the whole back is no part of showing it).
            [&] { return !player->linkBox()->toPlainText().isEmpty(); });
        worst = wait < 0 ? wait : std::max(worst, wait);
        if (LinkBoxText(ctx.windows) != text) state.SkipWithError("the link box does not hold the address");
    }
    Report(state, worst);
    delete ctx.windows.player.data();
}
BENCHMARK(BM_TenMegabyteAddressIntoTheLinkBox)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TenMegabyteRecordNameShown(benchmark::State& state) {
    QTemporaryDir dir;
    AppContext ctx;
    ctx.recordsHome.path = std::filesystem::path(dir.path().toStdString()) / "records.dcb";
    RecordsWindow* window = EnsureRecordsWindow(ctx);
    LoadRecords(ctx.recordsHome);
    window->show();
    Settle(500);
    const std::string name = LongText();
    qint64 worst = 0;
    for (auto _ : state) {
        RemoveAllRecords(ctx.recordsHome);
        Settle(100);
        const qint64 wait = LongestWait(
            [&](const std::function<void()>& startCounting) {
                std::string copy = name;  // callers hand theirs over
                startCounting();
                AddRecordAtTop(ctx.recordsHome, std::move(copy),
                               "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
                window->recordList()->viewport()->update();
            },
            [&] { return window->records()->rowCount() == 1; });
        worst = wait < 0 ? wait : std::max(worst, wait);
    }
    Report(state, worst);
    delete ctx.windows.records.data();
}
BENCHMARK(BM_TenMegabyteRecordNameShown)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string BInt(long long v) { return "i" + std::to_string(v) + "e"; }
std::string BStr(const std::string& s) { return std::to_string(s.size()) + ":" + s; }

// A multi-file torrent of 107 MB, most of it piece hashes.
std::filesystem::path BigTorrent(const std::filesystem::path& dir) {
    constexpr int kFiles = 40000;
    constexpr long long kPieceLength = 16384;
    constexpr long long kPiecesPerFile = 131;
    std::string info = "d5:filesl";
    for (int i = 0; i < kFiles; ++i) {
        info += "d6:length" + BInt(kPieceLength * kPiecesPerFile) + "4:pathl" + BStr("d" + std::to_string(i / 1000)) +
                BStr("file-" + std::to_string(i) + ".mkv") + "ee";
    }
    const std::size_t pieceBytes = static_cast<std::size_t>(kFiles * kPiecesPerFile * 20);
    info += "e4:name" + BStr("big") + "12:piece length" + BInt(kPieceLength) + "6:pieces" +
            std::to_string(pieceBytes) + ":";
    const std::size_t piecesAt = info.size();
    info.resize(piecesAt + pieceBytes);
    for (std::size_t i = piecesAt; i < info.size(); ++i) info[i] = static_cast<char>(i * 131 >> 3);
    info += "e";
    const std::filesystem::path file = dir / "big.torrent";
    std::ofstream(file, std::ios::binary) << "d4:info" << info << "e";
    return file;
}

void BM_HundredMegabyteTorrentOpened(benchmark::State& state) {
    QTemporaryDir dir;
    const std::filesystem::path torrent = BigTorrent(dir.path().toStdString());
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(torrent)) / 1e6;
    AppContext ctx;
    PlayerWindow* player = EnsurePlayerWindow(ctx);
    player->show();
    Settle(1000);
    qint64 worst = 0;
    for (auto _ : state) {
        SetLinkBoxText(ctx.windows, "");
        Settle(100);
        const qint64 wait = LongestWait(
            [&](const std::function<void()>& startCounting) {
                // The dialog is answered as a user would, by typing the
                // file's name; counting starts at the answer.
                QTimer answer;
                QObject::connect(&answer, &QTimer::timeout, [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dialog || !dialog->isVisible()) return;
                    answer.stop();
                    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                        ->setText(QString::fromStdString(torrent.string()));
                    startCounting();
                    static_cast<QDialog*>(dialog)->accept();
                });
                answer.start(20);
                player->openTorrentButton()->click();
            },
            [&] { return LinkBoxText(ctx.windows).size() == 20 + 40; });
        worst = wait < 0 ? wait : std::max(worst, wait);
    }
    Report(state, worst);
    delete ctx.windows.player.data();
}
BENCHMARK(BM_HundredMegabyteTorrentOpened)->Unit(benchmark::kMillisecond)->Iterations(3);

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
