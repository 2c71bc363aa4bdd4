// Whole-process comparison of start-up: time from process start to the
// Player window shown (the start-up sequence's fixed 2000 ms wait comes after
// the window is shown, so it is not counted), and the peak memory of the
// program with all its browser processes, side by side with a minimal
// program that only shows one QWebEngineView on the same core page.
//
// Needs a display: run it as  xvfb-run -a build/bench/bench_startup
// It serves the demo sites on their fixed ports (the program is built with
// them), taking the same lock as the end-to-end tests.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo-sites/demo_sites.h"
#include "process_group.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long each run goes on after its window is shown before memory is read:
// long enough for the page to load and the start-up sequence to crop it.
constexpr auto kSettle = std::chrono::seconds(5);

struct Run {
    double secondsToShown = 0;
    double peakMiB = 0;
};

std::string WindowTitle(Display* display, Window w) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

bool TitledWindowShown(Display* display, const std::string& title) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &n)) return false;
    bool shown = false;
    for (unsigned int i = 0; i < n && !shown; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display, children[i], &attrs) && attrs.map_state == IsViewable)
            shown = WindowTitle(display, children[i]) == title;
    }
    if (children) XFree(children);
    return shown;
}

// Peak resident memory (VmHWM) of every process in process group `group`.
double GroupPeakMiB(pid_t group) {
    double kib = 0;
    for (pid_t pid : xinglan::bench::GroupMembers(group)) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) kib += std::strtod(line.c_str() + 6, nullptr);
    }
    return kib / 1024.0;
}

Display* g_display = nullptr;

Run RunOnce(const std::vector<std::string>& args, const std::string& title, const fs::path& home) {
    Display* display = g_display;
    xinglan::bench::FreshHome(home);
    const auto start = Clock::now();
    const pid_t child = xinglan::bench::StartInHome(args, home);
    Run run;
    while (!TitledWindowShown(display, title)) {
        if (Clock::now() - start > std::chrono::seconds(60)) {
            std::fprintf(stderr, "bench_startup: %s never showed its window\n", args[0].c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.secondsToShown = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(kSettle);
    run.peakMiB = GroupPeakMiB(child);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    return run;
}

std::map<std::string, Run> g_means;

void Measure(benchmark::State& state, const std::string& key, const std::vector<std::string>& args,
             const std::string& title) {
    const fs::path home = fs::temp_directory_path() / ("xinglan-bench-" + std::to_string(getpid()));
    Run total;
    int n = 0;
    for (auto _ : state) {
        const Run r = RunOnce(args, title, home);
        state.SetIterationTime(r.secondsToShown);
        total.secondsToShown += r.secondsToShown;
        total.peakMiB += r.peakMiB;
        ++n;
    }
    fs::remove_all(home);
    Run mean{total.secondsToShown / n, total.peakMiB / n};
    state.counters["peak_MiB"] = mean.peakMiB;
    g_means[key] = mean;
}

std::string g_binary;
std::string g_corePage;

void BM_MinimalWebView(benchmark::State& state) {
    Measure(state, "minimal", {g_binary + "/bench/minimal_webview", g_corePage}, "minimal-webview");
}
void BM_Xinglan(benchmark::State& state) {
    Measure(state, "xinglan", {g_binary + "/bin/xinglan"}, "星澜云点播1.5正式版");
}
BENCHMARK(BM_MinimalWebView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xinglan)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_binary = XINGLAN_BINARY_DIR;
    xinglan::demo::DemoSites demo;
    if (!xinglan::bench::ServeDemoOnItsPorts(demo, "bench_startup")) return 1;
    g_corePage = demo.sites().corePages[0];
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "bench_startup: no display (run it under xvfb-run -a)\n");
        return 1;
    }
    // Windows come and go while the tree is read; a vanished one is no error.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Run base = g_means["minimal"];
    const Run ours = g_means["xinglan"];
    if (base.secondsToShown > 0 && base.peakMiB > 0)
        std::printf(
            "xinglan vs minimal QWebEngineView: start-up %.0f ms vs %.0f ms (%.2fx), "
            "peak memory %.0f MiB vs %.0f MiB (%.2fx)\n",
            ours.secondsToShown * 1000, base.secondsToShown * 1000, ours.secondsToShown / base.secondsToShown,
            ours.peakMiB, base.peakMiB, ours.peakMiB / base.peakMiB);
    return 0;
}
