// What the whole program costs while a film plays: processor time of all
// its processes (the browser engine's children too) over 30 s of the demo
// film playing in the player browser, and their memory (PSS) at the end,
// side by side with a bare QWebEngineView playing the same core page, and
// with ffmpeg decoding the same film in real time (the limit: the decoding
// alone). The program is started with the link on its command line, as a
// user's file manager or browser starts it, and plays it through the first
// core after its start-up sequence; the bare view opens the core as a parse
// page, which plays the link as soon as it has loaded.
//
// Beside them the program's own player: the program started with a direct
// HLS link (the demo film's HLS copy, and its H.265 film cut into segments,
// served by the bench at the pace of playing, so that the segments asked
// tell how far the film has played), each against ffmpeg decoding the same
// stream.
//
// Needs a display: run it as  xvfb-run -a build/bench/bench_film_cost
// It serves the demo sites on their fixed ports (the program is built with
// them), taking the same lock as the end-to-end tests.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <mutex>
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

constexpr auto kMeasured = std::chrono::seconds(30);
// The film has played this far before the measure starts: the page and the
// program have settled.
constexpr double kPlayedBeforeMeasure = 5;
const char kLink[] = "magnet:?xt=urn:btih:c0575c0575c0575c0575c0575c0575c0575c0575";

struct Cost {
    double cores = 0;  // processor seconds per second
    double pssMiB = 0;
};

// utime + stime of `pid` in seconds; 0 once it has gone.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) rest >> field;
    unsigned long long utime = 0, stime = 0;
    rest >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::map<pid_t, double> GroupProcessorSeconds(pid_t group) {
    std::map<pid_t, double> seconds;
    for (pid_t pid : xinglan::bench::GroupMembers(group)) seconds[pid] = ProcessorSeconds(pid);
    return seconds;
}

// Proportional set size of the group: shared pages counted once in all.
double GroupPssMiB(pid_t group) {
    double kib = 0;
    for (pid_t pid : xinglan::bench::GroupMembers(group)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line))
            if (line.rfind("Pss:", 0) == 0) kib += std::strtod(line.c_str() + 4, nullptr);
    }
    return kib / 1024.0;
}

xinglan::demo::DemoSites* g_demo = nullptr;

fs::path H265Film() { return fs::path(XINGLAN_DEMO_FILM).parent_path() / "h265.mp4"; }
std::string g_binary;

// How far the first core's film has played, as its page last told.
double FilmPlayed() {
    const auto told = g_demo->Reports("core1-time");
    return told.empty() ? 0 : std::strtod(told.back().c_str(), nullptr);
}

// An HLS copy of a demo film on a loopback port of the bench's own. A
// segment is served no sooner than the film is 8 s from its start, counted
// from the first segment asked: a player cannot read far ahead, so the
// segments asked tell how far it has played.
class PacedHls {
public:
    static constexpr double kLeadSeconds = 8;

    // The copy in `folder` (index.m3u8 and its segNNN.ts).
    explicit PacedHls(fs::path folder) : folder_(std::move(folder)) {
        // Where each segment starts in the film, from the playlist's #EXTINF.
        std::ifstream playlist(folder_ / "index.m3u8");
        double at = 0;
        for (std::string line; std::getline(playlist, line);) {
            if (line.rfind("#EXTINF:", 0) != 0) continue;
            starts_.push_back(at);
            at += std::strtod(line.c_str() + 8, nullptr);
        }
        server_.Get(R"(/hls/(index\.m3u8|seg([0-9]+)\.ts))", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
            const std::string file = req.matches[1].str();
            std::ifstream in(folder_ / file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.empty()) {
                res.status = 404;
                return;
            }
            if (file.ends_with(".ts")) {
                const int segment = std::stoi(req.matches[2].str());
                Clock::time_point due;
                {
                    std::lock_guard lock(mutex_);
                    if (first_ == Clock::time_point{}) first_ = Clock::now();
                    due = first_ + std::chrono::milliseconds(static_cast<int>(Ahead(segment) * 1000));
                }
                std::this_thread::sleep_until(due);
                std::lock_guard lock(mutex_);
                highest_ = std::max(highest_, segment);
            }
            res.set_content(bytes, file.ends_with(".ts") ? "video/mp2t" : "application/vnd.apple.mpegurl");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PacedHls() {
        server_.stop();
        thread_.join();
    }
    bool Ready() const { return !starts_.empty() && port_ > 0; }
    std::string Link() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hls/index.m3u8"; }
    void Restart() {
        std::lock_guard lock(mutex_);
        first_ = {};
        highest_ = -1;
    }
    // Seconds of film up to the last segment served, less the lead.
    double Played() const {
        std::lock_guard lock(mutex_);
        return highest_ < 0 ? 0 : Ahead(highest_);
    }

private:
    double Ahead(int segment) const {
        const double start = segment < static_cast<int>(starts_.size()) ? starts_[static_cast<std::size_t>(segment)]
                                                                          : starts_.empty() ? 0 : starts_.back();
        return std::max(0.0, start - kLeadSeconds);
    }

    fs::path folder_;
    std::vector<double> starts_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    Clock::time_point first_{};
    int highest_ = -1;
};

// The demo's H.265 film cut into HLS segments as it is (no new encoding),
// in a folder of the bench's own: the same stream ffmpeg decodes beside it.
fs::path H265HlsFolder() { return fs::temp_directory_path() / ("xinglan-bench-h265-" + std::to_string(getpid())); }

fs::path H265Hls() {
    static const fs::path folder = [] {
        const fs::path out = H265HlsFolder();
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string command = std::string(XINGLAN_FFMPEG) +
                                    " -nostdin -hide_banner -loglevel error -y -i '" + H265Film().string() +
                                    "' -c copy -f hls -hls_time 4 -hls_playlist_type vod -hls_segment_filename '" +
                                    (out / "seg%03d.ts").string() + "' '" + (out / "index.m3u8").string() + "'";
        if (std::system(command.c_str()) != 0) fs::remove_all(out);
        return out;
    }();
    return folder;
}

// Starts `args`, waits until the film has played a few seconds, then
// measures the whole process group over the measured time.
bool MeasureBrowser(const std::vector<std::string>& args, Cost& cost, std::string& fault,
                    const std::function<double()>& played = FilmPlayed) {
    const fs::path home = fs::temp_directory_path() / ("xinglan-bench-film-" + std::to_string(getpid()));
    g_demo->ClearReports();
    xinglan::bench::FreshHome(home);
    const pid_t child = xinglan::bench::StartInHome(args, home);
    const auto started = Clock::now();
    bool ok = true;
    while (played() < kPlayedBeforeMeasure) {
        if (Clock::now() - started > std::chrono::seconds(90)) {
            fault = args[0] + ": the film did not play";
            ok = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ok) {
        const double playedBefore = played();
        const std::map<pid_t, double> before = GroupProcessorSeconds(child);
        const auto from = Clock::now();
        std::this_thread::sleep_for(kMeasured);
        const std::map<pid_t, double> after = GroupProcessorSeconds(child);
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        cost.pssMiB = GroupPssMiB(child);
        double seconds = 0;
        for (const auto& [pid, s] : after) {
            const auto was = before.find(pid);
            seconds += s - (was == before.end() ? 0 : was->second);
        }
        cost.cores = seconds / wall;
        // A film that stopped would cost nothing and prove nothing.
        if (played() < playedBefore + 20) {
            fault = args[0] + ": the film stopped playing";
            ok = false;
        }
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    fs::remove_all(home);
    return ok;
}

void Report(benchmark::State& state, const Cost& cost) {
    state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    state.counters["cores"] = cost.cores;
    state.counters["pss_MiB"] = cost.pssMiB;
}

void BM_Xinglan(benchmark::State& state) {
    for (auto _ : state) {
        Cost cost;
        std::string fault;
        if (!MeasureBrowser({g_binary + "/bin/xinglan", kLink}, cost, fault)) {
            state.SkipWithError(fault.c_str());
            break;
        }
        Report(state, cost);
    }
}

// The own player: the program started with a direct .m3u8 link.
void MeasureOwnPlayer(benchmark::State& state, PacedHls& hls) {
    if (!hls.Ready()) {
        state.SkipWithError("no HLS copy of the film");
        return;
    }
    for (auto _ : state) {
        Cost cost;
        std::string fault;
        hls.Restart();
        if (!MeasureBrowser({g_binary + "/bin/xinglan", hls.Link()}, cost, fault, [&] { return hls.Played(); })) {
            state.SkipWithError(fault.c_str());
            break;
        }
        Report(state, cost);
    }
}

void BM_XinglanOwnPlayerHls(benchmark::State& state) {
    static PacedHls hls(fs::path(XINGLAN_DEMO_FILM).parent_path() / "hls");
    MeasureOwnPlayer(state, hls);
}

void BM_XinglanOwnPlayerHlsH265(benchmark::State& state) {
    static PacedHls hls(H265Hls());
    MeasureOwnPlayer(state, hls);
}

std::string PercentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

void BM_BareWebView(benchmark::State& state) {
    const std::string page = g_demo->origin(xinglan::demo::Site::Core1) + "/jx/?url=" + PercentEncoded(kLink);
    for (auto _ : state) {
        Cost cost;
        std::string fault;
        if (!MeasureBrowser({g_binary + "/bench/minimal_webview", "--autoplay", page}, cost, fault)) {
            state.SkipWithError(fault.c_str());
            break;
        }
        Report(state, cost);
    }
}

// The same film decoded in real time for as long, its picture and sound
// thrown away: what decoding alone costs.
void Decode(benchmark::State& state, const fs::path& film) {
    for (auto _ : state) {
        const auto from = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string seconds = std::to_string(kMeasured.count());
            execl(XINGLAN_FFMPEG, XINGLAN_FFMPEG, "-nostdin", "-re", "-i", film.c_str(), "-t", seconds.c_str(),
                  "-f", "null", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        const auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        state.SetIterationTime(wall);
        state.counters["cores"] = (secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime)) / wall;
    }
}

void BM_FfmpegDecoding(benchmark::State& state) { Decode(state, XINGLAN_DEMO_FILM); }
void BM_FfmpegDecodingH265(benchmark::State& state) { Decode(state, H265Film()); }

BENCHMARK(BM_Xinglan)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XinglanOwnPlayerHls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XinglanOwnPlayerHlsH265)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWebView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecoding)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecodingH265)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_binary = XINGLAN_BINARY_DIR;
    xinglan::demo::DemoSites demo;
    if (!xinglan::bench::ServeDemoOnItsPorts(demo, "bench_film_cost")) return 1;
    g_demo = &demo;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(H265HlsFolder());
    return 0;
}
