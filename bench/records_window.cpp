// A records file of 100,000 lines loaded into the Records window and shown,
// next to only reading the same file and splitting it into lines and fields:
// the limit for the load.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app_context.h"
#include "text/text.h"
#include "ui/records_flow.h"
#include "ui/records_model.h"
#include "ui/windows.h"

namespace {

using namespace xinglan;

// Both benchmarks check their counts against this: the generated file holds exactly this many
// lines, each with one "----" between its two fields.
constexpr int kLines = 100000;

// The file is written on the first call only, and the static temporary directory lives until the
// process exits, so every benchmark and every iteration reads the same file.
const std::filesystem::path& RecordsFile() {
    static QTemporaryDir dir;
    static const std::filesystem::path file = [] {
        const std::filesystem::path p = std::filesystem::path(dir.path().toStdString()) / "records.dcb";
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            // Each line is GBK text and the index, the separator, a fixed text with the index
            // inserted, and CR LF, so lines differ only by their numbers.
            out << Gbk("影片《山河故人》第") << i
                << "----thunder://QUFodHRwOi8vYnQuZXhhbXBsZS9maWxlLzEyMy5odG1s" << i << "WlQ=\r\n";
        }
        return p;
    }();
    return file;
}

void BM_ReadAndSplit(benchmark::State& state) {
    const auto& file = RecordsFile();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(file)), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::vector<std::pair<std::string_view, std::string_view>> fields;
        std::string_view rest(bytes);
        // The loop splits on CR LF. For "ab----cd\r\n", end is 8, sep is 2, the pair is ("ab",
        // "cd") and 10 bytes are dropped. The file ends with CR LF, so the last drop empties rest
        // and the loop stops. A line without "----" adds no pair.
        while (!rest.empty()) {
            const auto end = rest.find("\r\n");
            const std::string_view line = rest.substr(0, end);
            const auto sep = line.find("----");
            if (sep != std::string_view::npos) fields.emplace_back(line.substr(0, sep), line.substr(sep + 4));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
        benchmark::DoNotOptimize(fields.data());
        if (fields.size() != kLines) state.SkipWithError("wrong line count");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);

void BM_LoadIntoRecordsWindowAndShow(benchmark::State& state) {
    const auto& file = RecordsFile();
    for (auto _ : state) {
        // Building the context and the window, and draining the events they post, stays outside
        // the measured time, so only the load and the first paint are timed.
        state.PauseTiming();
        auto ctx = std::make_unique<AppContext>();
        ctx->recordsHome.path = file;
        RecordsWindow* window = EnsureRecordsWindow(*ctx);
        QApplication::processEvents();
        state.ResumeTiming();

        LoadRecords(ctx->recordsHome);
        window->show();
        window->repaint();  // painted now, not at the next turn of the loop

        state.PauseTiming();
        if (window->records()->rowCount() != kLines) state.SkipWithError("wrong row count");
        // Tear-down and the events it leaves run untimed, so they do not count against the next
        // iteration's load.
        ctx.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LoadIntoRecordsWindowAndShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // With no display of any kind, the offscreen platform is chosen so the window can still be
    // created and painted.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
