// Keep-alive: 500 sequential GETs of a 40 KB loopback page through the plain
// GET facility (one reused handle per thread) against the same 500 made the
// naive way, a fresh libcurl handle and connection each. Also how long a
// request stuck on a silent server takes to give up once its stop is asked.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "net/plain_get.h"
#include "net/stop.h"
#include "support/http_fixture.h"
#include "support/raw_server.h"

namespace {

constexpr int kRequests = 500;

xinglan::test::HttpFixture& PageServer() {
    static xinglan::test::HttpFixture* site = [] {
        auto* fixture = new xinglan::test::HttpFixture;
        fixture->server().set_keep_alive_max_count(100000);
        fixture->Page("/page.html", std::string(40 * 1024, 'p'));
        fixture->Start();
        return fixture;
    }();
    return *site;
}

void BM_PlainGetReusedConnection(benchmark::State& state) {
    const std::string url = PageServer().Url("/page.html");
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            const std::string body = xinglan::PlainGet(url).body();
            if (body.size() != 40 * 1024) state.SkipWithError("short body");
        }
    }
    state.counters["per_request_us"] = benchmark::Counter(
        static_cast<double>(kRequests) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PlainGetReusedConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_FreshConnectionEach(benchmark::State& state) {
    const std::string url = PageServer().Url("/page.html");
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            std::string body;
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(easy);
            curl_easy_cleanup(easy);
            if (body.size() != 40 * 1024) state.SkipWithError("short body");
        }
    }
}
BENCHMARK(BM_FreshConnectionEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// Time from the stop request to the return of a request whose server sends
// half a body and then nothing.
void BM_StopLatency(benchmark::State& state) {
    xinglan::test::RawServer server(
        {xinglan::test::RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf").Hang()});
    for (auto _ : state) {
        std::stop_source source;
        std::chrono::steady_clock::time_point returned;
        const std::size_t before = server.RequestCount();
        std::thread worker([&] {
            xinglan::ScopedStopToken scoped(source.get_token());
            benchmark::DoNotOptimize(xinglan::PlainGet(server.Url("/slow")).body());
            returned = std::chrono::steady_clock::now();
        });
        server.WaitForRequests(before + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto stopped = std::chrono::steady_clock::now();
        source.request_stop();
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - stopped).count());
    }
}
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
