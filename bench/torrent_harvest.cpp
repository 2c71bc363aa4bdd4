// Engine 1's whole-result harvest of 1000 hits (the POST and 33 page GETs,
// each converted and cut into hits) next to fetching the same 34 pages on one
// reused connection and doing nothing with them: the limit for the harvest.
// Then, with the site answering at once and 50 ms late, the harvest (four
// pages in flight) next to the same pages fetched one after another.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "demo-sites/connection_threads.h"
#include "demo-sites/pace.h"
#include "demo-sites/torrent_sites.h"
#include "net/http_client.h"
#include "text/text.h"
#include "torrent/torrent_producers.h"

namespace {

using namespace xinglan;

// Starts one loopback copy of the engine-1 demo site on a background thread, reached through the
// static that Server returns, so every benchmark below shares one server and one port. The
// benchmarks either drive HarvestEngine1 with CountingSink, which tallies the hits it is told of,
// or fetch the same POST and pages 2 to 34 directly. SetDelay writes into the Pace object the
// server was paced with; the delay benchmarks set it before timing and put it back to zero after.
// The last two benchmarks time one cached page's conversion and cutting alone.
class Engine1Server {
public:
    Engine1Server() {
        // The callback given here ignores both strings it receives, so mounting adds no work of
        // its own to the timings.
        demo::MountTorrentEngine1(server_, [](const std::string&, const std::string&) {});
        demo::ServeEveryConnection(server_);
        demo::PaceServer(server_, pace_);
        // Binding to any port on loopback lets the system pick a free one, which port() hands to
        // the benchmarks.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), hence its own thread; the loop below holds the
        // constructor until the server runs, so no first request races the start.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Engine1Server() {
        // stop() must come first: the listening thread only returns once the server is stopped, so
        // joining before it would wait forever.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Writes through the same pointer that was handed to PaceServer, so the running server is
    // re-paced without being rebuilt.
    void SetDelay(int ms) { pace_->delayMs = ms; }

private:
    std::shared_ptr<demo::Pace> pace_ = std::make_shared<demo::Pace>();
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

Engine1Server& Server() {
    // Built on first call, with the language's thread-safe rule for local statics, and destroyed
    // at program exit after every benchmark has run.
    static Engine1Server server;
    return server;
}

class CountingSink : public TorrentSearchSink {
public:
    std::size_t rows = 0;
    void Report(TorrentSearchEvent event) override {
        // A new search start zeroes the tally, so only hits after the last SearchStarted count;
        // each HitsFound adds the size of its batch.
        if (std::holds_alternative<SearchStarted>(event)) rows = 0;
        if (const auto* found = std::get_if<HitsFound>(&event)) rows += found->hits.size();
    }
    void ChangeState(TorrentStateChange) override {}
    std::optional<std::string> AskInput(std::string) override { return std::nullopt; }
    std::string Keyword() override { return Gbk("山河"); }
};

void BM_HarvestEngine1_1000Hits(benchmark::State& state) {
    const std::string search = "http://127.0.0.1:" + std::to_string(Server().port()) + "/search.php";
    // Never asked to stop, so its token lets each harvest run to its end.
    std::stop_source stop;
    for (auto _ : state) {
        CountingSink sink;
        HarvestEngine1(search, sink, stop.get_token());
        // Any count but exactly 1000 marks the run failed rather than timing a partial result.
        if (sink.rows != 1000) state.SkipWithError("harvest did not list 1000 hits");
        benchmark::DoNotOptimize(sink.rows);
    }
}
BENCHMARK(BM_HarvestEngine1_1000Hits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SamePagesOnOneConnection(benchmark::State& state) {
    httplib::Client client("127.0.0.1", Server().port());
    // Keep-alive lets the POST and all 33 GETs share one connection; no-delay keeps the small
    // requests from being held back by Nagle batching.
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = Engine1SearchBody(Gbk("山河"));
    // Page addresses are this prefix, the page number and ".html", e.g. page 2 is
    // /list/e5b1b1e6b2b3-2.html.
    const std::string prefix = "/list/" + std::string("e5b1b1e6b2b3") + "-";
    for (auto _ : state) {
        std::size_t bytes = 0;
        auto first = client.Post("/search.php", body, "application/x-www-form-urlencoded");
        if (!first)
            state.SkipWithError("request failed");
        else
            bytes += first->body.size();
        // Pages 2 to 34 are 33 GETs, which with the POST make 34 requests.
        for (int page = 2; page <= 34; ++page) {
            auto res = client.Get((prefix + std::to_string(page) + ".html").c_str());
            if (!res)
                state.SkipWithError("request failed");
            else
                bytes += res->body.size();
        }
        // The summed body sizes are kept observable so reading the bodies is not optimised away.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SamePagesOnOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The harvest's own requests and conversions without the cutting into hits:
// what is left between this and the harvest is the matcher's share.
void BM_SamePagesThroughHttpClient(benchmark::State& state) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(Server().port());
    const std::string body = Engine1SearchBody(Gbk("山河"));
    const std::string prefix = origin + "/list/e5b1b1e6b2b3-";
    for (auto _ : state) {
        HttpOptions first;
        first.url = origin + "/search.php";
        first.method = HttpMethod::Post;
        first.bodyBytes = body;
        // Each answer goes through Utf8ToGbk, and only the converted size is kept.
        std::size_t bytes = Utf8ToGbk(SendHttpRequest(first)).size();
        for (int page = 2; page <= 34; ++page)
            bytes += Utf8ToGbk(SendHttpRequest(Engine1PageAddress(prefix, page))).size();
        // Only a zero total over all 34 answers marks the run failed; a single empty answer
        // passes.
        if (bytes == 0) state.SkipWithError("requests failed");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SamePagesThroughHttpClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HarvestEngine1_1000Hits_Delay(benchmark::State& state) {
    const std::string search = "http://127.0.0.1:" + std::to_string(Server().port()) + "/search.php";
    // state.range(0) is the Arg value, 0 or 50, set as the server's delay before timing starts.
    Server().SetDelay(static_cast<int>(state.range(0)));
    std::stop_source stop;
    for (auto _ : state) {
        CountingSink sink;
        HarvestEngine1(search, sink, stop.get_token());
        if (sink.rows != 1000) state.SkipWithError("harvest did not list 1000 hits");
        benchmark::DoNotOptimize(sink.rows);
    }
    // Put back to zero so later benchmarks on the shared server are not slowed.
    Server().SetDelay(0);
}
BENCHMARK(BM_HarvestEngine1_1000Hits_Delay)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The POST and the 33 pages through the program's own client, one after another.
void BM_SamePagesOneAfterAnother(benchmark::State& state) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(Server().port());
    const std::string body = Engine1SearchBody(Gbk("山河"));
    const std::string prefix = origin + "/list/e5b1b1e6b2b3-";
    Server().SetDelay(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        HttpOptions first;
        first.url = origin + "/search.php";
        first.method = HttpMethod::Post;
        first.bodyBytes = body;
        // Unlike the benchmark above, the sizes here are of the raw answers, with no conversion.
        std::size_t bytes = SendHttpRequest(first).size();
        for (int page = 2; page <= 34; ++page) bytes += SendHttpRequest(Engine1PageAddress(prefix, page)).size();
        if (bytes == 0) state.SkipWithError("requests failed");
        benchmark::DoNotOptimize(bytes);
    }
    Server().SetDelay(0);
}
BENCHMARK(BM_SamePagesOneAfterAnother)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One result page's share of the harvest: its conversion and its cutting.
const std::string& OneResultPage() {
    // Fetched once on first call and reused, so the network stays outside both timings below.
    static const std::string page =
        SendHttpRequest("http://127.0.0.1:" + std::to_string(Server().port()) + "/list/e5b1b1e6b2b3-2.html");
    return page;
}

void BM_ConvertOneResultPage(benchmark::State& state) {
    const std::string& utf8 = OneResultPage();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToGbk(utf8));
    // Throughput counts input bytes: e.g. 1000 iterations over a 50,000-byte page report
    // 50,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_ConvertOneResultPage)->Unit(benchmark::kMicrosecond);

void BM_HitsOfOneResultPage(benchmark::State& state) {
    // Converted once before the loop, so only PageHits is timed.
    const std::string gbk = Utf8ToGbk(OneResultPage());
    for (auto _ : state) benchmark::DoNotOptimize(PageHits(gbk, Engine1Markers()));
    // One more untimed call, to report how many hits the page yields.
    state.counters["hits"] = static_cast<double>(PageHits(gbk, Engine1Markers()).size());
}
BENCHMARK(BM_HitsOfOneResultPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
