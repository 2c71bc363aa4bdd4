// Cleaning a 10,000-segment playlist with three advertisement groups (the
// film's names relative, as most sites write them) against splitting the
// same text into lines, the least any reading of it costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/transfer.h"
#include "playback/hls_clean.h"

namespace {

const std::string kAddress = "https://v.cdn.example/20240101/a1b2c3d4/2000kb/hls/index.m3u8";

const std::string& Playlist() {
    // Built once, on the first call, and shared by all three benchmarks, so building the text is
    // never part of a timed iteration.
    static const std::string text = [] {
        std::string s =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:5\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"/20240101/a1b2c3d4/2000kb/hls/key.key\"\n";
        // Each advertisement group is five 3-second segments on another host, fenced by a
        // discontinuity tag on each side.
        auto ad = [&s](int n) {
            s += "#EXT-X-DISCONTINUITY\n";
            for (int i = 0; i < 5; ++i)
                s += "#EXTINF:3.000000,\nhttps://ad.example/tz/" + std::to_string(n) + "/o8ab" + std::to_string(i) +
                     ".ts\n";
            s += "#EXT-X-DISCONTINUITY\n";
        };
        char name[32];
        // Groups go in before segments 1500, 5000 and 8500, so the text holds exactly three; every
        // seventh film segment lasts 4.17 s instead of 4 s.
        for (int i = 0; i < 10000; ++i) {
            if (i == 1500 || i == 5000 || i == 8500) ad(i);
            // The name is 20 characters with its newline, well inside the 32-byte buffer.
            std::snprintf(name, sizeof name, "6c1a7b0e4f%06d.ts\n", i);
            s += i % 7 == 0 ? "#EXTINF:4.170000,\n" : "#EXTINF:4.000000,\n";
            s += name;
        }
        s += "#EXT-X-ENDLIST\n";
        return s;
    }();
    return text;
}

void BM_CleanPlaylist_10000Segments_3Ads(benchmark::State& state) {
    for (auto _ : state) {
        const xinglan::CleanedPlaylist cleaned = xinglan::CleanPlaylist(Playlist(), kAddress);
        // Anything but three means the cleaner missed a group or removed film segments.
        if (cleaned.removedGroups != 3) state.SkipWithError("not three groups removed");
        benchmark::DoNotOptimize(cleaned.text.data());
    }
    // Bytes per iteration give a throughput that compares directly with the line split below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Playlist().size()));
}

void BM_SplitIntoLines(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<std::string> lines = xinglan::net_detail::SplitLines(Playlist());
        // 10,000 segments alone make 20,000 lines, so fewer means the split dropped lines.
        if (lines.size() < 20000) state.SkipWithError("too few lines");
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Playlist().size()));
}

// The same with a configured regular expression (no goal: the matcher's cost).
void BM_CleanPlaylist_WithRegexRule(benchmark::State& state) {
    // Only ad segments last 3.000000 s, so the pattern can start only at a group's opening tag;
    // the lazy middle stops at the first closing tag, making each group one match.
    const std::vector<xinglan::AdRule> rules = {
        {{"cdn.example"}, {"#EXT-X-DISCONTINUITY\\r*\\n*#EXTINF:3\\.000000,[\\s\\S]*?#EXT-X-DISCONTINUITY\\r*\\n*"}, {}}};
    for (auto _ : state) {
        const xinglan::CleanedPlaylist cleaned = xinglan::CleanPlaylist(Playlist(), kAddress, rules);
        if (cleaned.removedGroups != 3) state.SkipWithError("not three groups removed");
        benchmark::DoNotOptimize(cleaned.text.data());
    }
}

BENCHMARK(BM_CleanPlaylist_10000Segments_3Ads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitIntoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanPlaylist_WithRegexRule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
