// The resource sites (MacCMS collection API) on loopback servers of the
// bench's own, each answering as late as it is told.
//
// The search of every site: eight sites answering 50, 100, ... 400 ms late
// and a ninth that takes the connection and never answers, asked as the
// Library window's "全部资源站" asks them. Reported: how long after the
// fastest site's answer its rows are handed over, how long after the slowest
// answering site's answer every answering site's rows are, and the whole
// search beyond the one time-out the silent site costs.
//
// A class harvest of 40 pages with the site answering 50 ms late, next to
// the same 40 pages fetched one after another.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_source.h"
#include "catalogue/catalogue_sources.h"
#include "catalogue/maccms.h"
#include "net/fetch_ahead.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace {

using namespace xinglan;
using Clock = std::chrono::steady_clock;

constexpr int kFilmsPerPage = 20;
constexpr int kHarvestPages = 40;
const char* const kAreas[] = {"大陆", "香港", "台湾", "美国", "日本"};

// One videolist page of `pageCount`, films named 星澜<site>-<n>.
std::string VideoListPage(int site, int page, int pageCount) {
    std::string out = R"({"code":1,"msg":"数据列表","page":)" + std::to_string(page) + R"(,"pagecount":)" +
                      std::to_string(pageCount) + R"(,"limit":"20","total":)" +
                      std::to_string(pageCount * kFilmsPerPage) + R"(,"list":[)";
    for (int i = 0; i < kFilmsPerPage; ++i) {
        const int n = (page - 1) * kFilmsPerPage + i;
        const std::string id = std::to_string(site * 100000 + n);
        if (i) out += ',';
        out += R"({"vod_id":)" + id + R"(,"type_id":1,"type_name":"电影","vod_name":"星澜)" + std::to_string(site) +
               "-" + std::to_string(n) + R"(","vod_pic":"\/\/img.example\/)" + id +
               R"(.jpg","vod_actor":"张三,李四","vod_remarks":"HD","vod_area":")" + kAreas[n % 5] +
               R"(","vod_year":"2024","vod_play_from":"ffm3u8","vod_play_url":"正片$https:\/\/v.example\/)" + id +
               R"(\/index.m3u8"})";
    }
    return out + "]}";
}

// A MacCMS site answering every videolist request `delayMs` late; it notes
// when it last finished an answer.
class LateSite {
public:
    LateSite(int site, int delayMs, int pageCount) : site_(site), delayMs_(delayMs), pageCount_(pageCount) {
        server_.set_keep_alive_timeout(1);
        server_.Get("/api.php/provide/vod/", [this](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
            const int page = std::clamp(std::atoi(req.get_param_value("pg").c_str()), 1, pageCount_);
            res.set_content(VideoListPage(site_, page, pageCount_), "application/json; charset=utf-8");
            answeredAt_.store(Clock::now().time_since_epoch().count());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) std::abort();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LateSite() {
        server_.stop();
        thread_.join();
    }
    std::string Api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api.php/provide/vod/"; }
    Clock::time_point AnsweredAt() const { return Clock::time_point(Clock::duration(answeredAt_.load())); }
    void SetDelay(int ms) { delayMs_ = ms; }

private:
    int site_;
    std::atomic<int> delayMs_;
    int pageCount_;
    std::atomic<Clock::rep> answeredAt_{0};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A site whose port takes connections (the kernel's backlog) and never
// reads or answers a byte.
class SilentSite {
public:
    SilentSite() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 128) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
    }
    ~SilentSite() { ::close(fd_); }
    std::string Api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api.php/provide/vod/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

constexpr int kAnsweringSites = 8;

struct EverySite {
    std::vector<std::unique_ptr<LateSite>> late;
    SilentSite silent;
    std::vector<std::shared_ptr<CatalogueSource>> sources;

    EverySite() {
        for (int i = 0; i < kAnsweringSites; ++i) {
            late.push_back(std::make_unique<LateSite>(i + 1, 50 * (i + 1), 3));
            sources.push_back(
                MakeResourceSource({Gbk("资源") + std::to_string(i + 1), late.back()->Api(), true}));
        }
        sources.push_back(MakeResourceSource({Gbk("不答资源"), silent.Api(), true}));
    }
};

// When each site's rows were handed over.
struct AnswerTimes : EverySourceSink {
    void Answered(SourceSearchAnswer answer) override {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        if (answer.timedOut || answer.answer != SourceAnswer::Listed || answer.films.empty()) {
            ++notListed;
            return;
        }
        if (first == Clock::time_point{}) first = now;
        last = now;
        ++listed;
    }
    std::mutex mutex;
    Clock::time_point first{}, last{};
    int listed = 0;
    int notListed = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_SearchEverySite_8Late_1Silent(benchmark::State& state) {
    static EverySite sites;
    const std::string keyword = Gbk("星澜");
    double firstAfterFastest = 0, allAfterSlowest = 0, beyondLimit = 0, total = 0;
    for (auto _ : state) {
        AnswerTimes sink;
        std::stop_source stop;
        const auto start = Clock::now();
        const EverySourceOutcome outcome = SearchEverySource(sites.sources, keyword, sink, stop.get_token());
        const auto end = Clock::now();
        Clock::time_point fastest = Clock::time_point::max(), slowest{};
        for (const auto& site : sites.late) {
            fastest = std::min(fastest, site->AnsweredAt());
            slowest = std::max(slowest, site->AnsweredAt());
        }
        if (sink.listed != kAnsweringSites || outcome.silent.size() != 1 || fastest < start) {
            state.SkipWithError("not every answering site was listed, or the silent one was");
            break;
        }
        firstAfterFastest = std::max(firstAfterFastest, Ms(sink.first - fastest));
        allAfterSlowest = std::max(allAfterSlowest, Ms(sink.last - slowest));
        total = std::max(total, Ms(end - start));
        beyondLimit = std::max(beyondLimit, Ms(end - start) - Ms(kSourceAnswerLimit));
    }
    state.counters["first_rows_after_fastest_ms"] = firstAfterFastest;
    state.counters["all_rows_after_slowest_ms"] = allAfterSlowest;
    state.counters["total_ms"] = total;
    state.counters["beyond_time_out_ms"] = beyondLimit;
}
BENCHMARK(BM_SearchEverySite_8Late_1Silent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

LateSite& HarvestSite() {
    static LateSite site(1, 50, kHarvestPages);
    return site;
}

struct RowCount : HarvestSink {
    std::string Region() override { return Gbk("台湾"); }
    void AddRow(const FilmRecord&, int serial) override { rows = serial; }
    void PageDone(int next) override { nextPage = next; }
    int rows = 0;
    int nextPage = 1;
};

// The window's harvest of a class (as many pages in flight as it uses).
void BM_HarvestClass_40Pages_50ms(benchmark::State& state) {
    LateSite& site = HarvestSite();
    const auto source = MakeResourceSource({Gbk("慢资源"), site.Api(), true});
    const SourceClass cls{"1", Gbk("电影"), true};
    std::stop_source stop;
    for (auto _ : state) {
        RowCount sink;
        const HarvestEnd end = source->Harvest(cls, sink, stop.get_token(), kMaxPagesInFlight);
        if (end != HarvestEnd::CategoryEnd || sink.nextPage != kHarvestPages + 1 ||
            sink.rows != kHarvestPages * kFilmsPerPage / 5) {
            state.SkipWithError("the harvest did not walk the 40 pages");
            break;
        }
    }
    state.counters["pages"] = kHarvestPages;
    state.counters["pages_in_flight"] = kMaxPagesInFlight;
}
BENCHMARK(BM_HarvestClass_40Pages_50ms)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pages by plain GET, one after another.
void BM_Same40PagesOneAfterAnother_50ms(benchmark::State& state) {
    LateSite& site = HarvestSite();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int page = 1; page <= kHarvestPages; ++page)
            bytes += PlainGet(MacCmsClassPageAddress(site.Api(), "1", page)).body().size();
        if (bytes == 0) state.SkipWithError("no page came");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Same40PagesOneAfterAnother_50ms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
