// The text toolkit's matcher against std::regex and a bare PCRE2 JIT scan of
// the same GBK bytes (no code-page work: the limit) on a generated 1.5 MB
// catalogue page of 1000 film blocks.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "text/text.h"

namespace {

using xinglan::Gbk;

// The pattern is built and converted to GBK once. It has 13 lazy groups, one for each field the
// list page carries. The run aborts if the GBK bytes are not the expected 474 long, so every
// matcher below sees the same pattern.
const std::string& ListPattern() {
    static const std::string pattern = [] {
        const std::string p = Gbk(
            "<a href=\"(.*?)\" class=\"i\"><img src=\"(.*?)\" alt=\"(.*?)\" /><em class=\"green_score\"><em "
            "class=\"fenshu\">(.*?)<sup>(.*?)</sup></em></em><em class=\"v\">(.*?)</em></a>\r\n"
            "                      <div class=\"info\">\r\n"
            "                      \t<h1 class=\"c0071bc\"><a href=\"(.*?)\">(.*?)</a><em>(.*?)</em></h1>\r\n"
            "                        <div class=\"star\"><p class=\"(.*?)\"></p></div>\r\n"
            "                        <p>主演：(.*?)</p>\r\n"
            "                        <p><b>状态：(.*?)</b><b>地区：(.*?)</b></p>");
        if (p.size() != 474) {
            std::fprintf(stderr, "list-page pattern is %zu bytes, not 474\n", p.size());
            std::abort();
        }
        return p;
    }();
    return pattern;
}

// 1000 blocks in the catalogue's layout (GBK, CR LF), each padded with the
// kind of markup that sits between blocks on a real page.
const std::string& Page() {
    // The page is built in UTF-8 and converted to GBK once. Every benchmark reads this one static
    // string.
    static const std::string page = [] {
        const char* titles[] = {"星澜之夜", "长河落日", "The Long Road 归途", "山海经之赤影传说", "雾都孤儿"};
        // Every fourth block has an empty actor list, so one in four "主演" pieces is an empty
        // string, and it must still be counted.
        const char* actors[] = {"张三 李四 王五", "Anna Lee 刘一", "", "赵六 孙七 周八 吴九 郑十"};
        const char* regions[] = {"大陆", "香港", "欧美", "日本", "台湾"};
        std::string utf8 =
            "<!DOCTYPE html>\r\n<html><head><meta charset=\"gbk\"><title>电影</title></head><body>\r\n";
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(i);
            utf8 += "<li class=\"p1 m1\">";
            utf8 += "<a href=\"/GvodHtml/" + n + ".html\" class=\"i\"><img src=\"/pic/" + n +
                    ".jpg\" alt=\"" + titles[i % 5] + n +
                    "\" /><em class=\"green_score\"><em class=\"fenshu\">" + std::to_string(i % 10) +
                    "<sup>." + std::to_string(i % 7) + "</sup></em></em><em class=\"v\">HD高清</em></a>\r\n";
            utf8 += "                      <div class=\"info\">\r\n";
            utf8 += "                      \t<h1 class=\"c0071bc\"><a href=\"/GvodHtml/" + n + ".html\">" +
                    titles[i % 5] + "</a><em>" + std::to_string(2000 + i % 25) + "</em></h1>\r\n";
            utf8 += "                        <div class=\"star\"><p class=\"star" + std::to_string(i % 5) +
                    "\"></p></div>\r\n";
            // This is the only "<p>主演：" in a block, which is why each AllTextBetween run over it
            // expects exactly 1000 pieces.
            utf8 += "                        <p>主演：" + std::string(actors[i % 4]) + "</p>\r\n";
            utf8 += "                        <p><b>状态：更新至第" + std::to_string(i % 40) +
                    "集</b><b>地区：" + regions[i % 5] + "</b></p>\r\n";
            utf8 += "                      </div></li>\r\n";
            std::string pad = "<!-- 推荐 --><div class=\"ad\" data-id=\"" + n +
                              "\"><span>热门影片，最新更新，在线观看</span></div>\r\n";
            while (utf8.size() < static_cast<std::size_t>(i + 1) * 1500 - pad.size()) utf8 += pad;
        }
        utf8 += "</body></html>\r\n";
        return Gbk(utf8);
    }();
    return page;
}

// This left marker is converted to GBK where it is used. The right marker is plain ASCII, so it is
// the same bytes in either code page.
const std::string kLeftUtf8 = "<p>主演：";
const std::string kRight = "</p>";
// Markers that start with a letter can begin inside a double-byte character,
// so these go the general way: the page is widened to UTF-8 and offsets are
// mapped back.
const std::string kWideLeft = "fenshu\">";
const std::string kWideRight = "<sup>";

// --- AllTextBetween -------------------------------------------------------

void BM_AllTextBetween_Toolkit(benchmark::State& state) {
    const std::string left = Gbk(kLeftUtf8);
    std::vector<std::string> out;
    for (auto _ : state) {
        // The returned count, not the size of out, is what gets checked against the 1000 blocks.
        const int n = xinglan::AllTextBetween(Page(), left, kRight, out);
        if (n != 1000) state.SkipWithError("wrong piece count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}

void BM_AllTextBetween_StdRegex(benchmark::State& state) {
    // The regex is compiled outside the loop, so only the scanning is timed. [\s\S]*? lets a piece
    // span line breaks, and the flags match the PCRE2 options used for the same search below.
    const std::regex re(
        xinglan::EscapeMarker(Gbk(kLeftUtf8)) + "([\\s\\S]*?)" + xinglan::EscapeMarker(kRight),
        std::regex::ECMAScript | std::regex::icase | std::regex::multiline);
    std::vector<std::string> out;
    for (auto _ : state) {
        out.clear();
        // Page() returns the same static string each time, so both iterators refer to one buffer.
        for (std::sregex_iterator it(Page().begin(), Page().end(), re), end; it != end; ++it)
            out.push_back((*it)[1].str());
        if (out.size() != 1000) state.SkipWithError("wrong piece count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}

// A bare PCRE2 JIT scan of the GBK bytes: no widening, no offset map.
void BarePcre2(benchmark::State& state, const std::string& pattern, uint32_t options, int expected) {
    // The pattern is compiled and JIT-compiled once, and the match data is sized from it. Only the
    // scan loop is timed. The capture count sets how many pieces each match adds.
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &err, &errOffset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const std::string& page = Page();
    std::vector<std::string> out;
    for (auto _ : state) {
        out.clear();
        PCRE2_SIZE start = 0;
        while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), start, 0, md,
                           nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            for (uint32_t g = 1; g <= groups; ++g)
                out.push_back(page.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
            // When a match is empty (end equals start), the next search starts one byte further
            // on. An empty match at 10..10 resumes at 11 instead of matching there again forever.
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        // The expected total is matches times groups: 1000 pieces for the between-marker patterns
        // and 13000 for the list pattern.
        if (out.size() != static_cast<std::size_t>(expected) * groups)
            state.SkipWithError("wrong match count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    // The match data and the compiled pattern are freed only after every iteration has used them.
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}

void BM_AllTextBetween_BarePcre2(benchmark::State& state) {
    // These are the same escaped markers and lazy group as the std::regex version, scanned
    // straight over GBK bytes.
    BarePcre2(state, xinglan::EscapeMarker(Gbk(kLeftUtf8)) + "([\\s\\S]*?)" + xinglan::EscapeMarker(kRight),
              PCRE2_CASELESS | PCRE2_MULTILINE, 1000);
}

void BM_AllTextBetweenWidened_Toolkit(benchmark::State& state) {
    std::vector<std::string> out;
    for (auto _ : state) {
        // The widened markers are ASCII and are passed unconverted. The toolkit takes its general
        // path for them, as the comment above them describes.
        const int n = xinglan::AllTextBetween(Page(), kWideLeft, kWideRight, out);
        if (n != 1000) state.SkipWithError("wrong piece count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}

void BM_AllTextBetweenWidened_BarePcre2(benchmark::State& state) {
    // The bare scan needs no widening for ASCII markers. That gives the lower limit for the
    // toolkit's widened path.
    BarePcre2(state, xinglan::EscapeMarker(kWideLeft) + "([\\s\\S]*?)" + xinglan::EscapeMarker(kWideRight),
              PCRE2_CASELESS | PCRE2_MULTILINE, 1000);
}

// --- the 13-group list-page pattern ---------------------------------------

void BM_ListPattern_Toolkit(benchmark::State& state) {
    std::vector<std::string> out;
    for (auto _ : state) {
        out.clear();
        // A fresh matcher is made in each iteration, so its setup is part of the time. Matches and
        // groups are both numbered from 1.
        xinglan::RegexMatcher m;
        m.Execute(ListPattern(), Page(), true, false, true);
        for (int i = 1; i <= m.MatchCount(); ++i)
            for (int g = 1; g <= 13; ++g) out.push_back(m.SubmatchText(i, g));
        if (out.size() != 13000) state.SkipWithError("wrong match count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}

void BM_ListPattern_StdRegex(benchmark::State& state) {
    // No flags beyond ECMAScript are set here, which matches the options value of 0 given to the
    // bare PCRE2 run of the same pattern.
    const std::regex re(ListPattern(), std::regex::ECMAScript);
    std::vector<std::string> out;
    for (auto _ : state) {
        out.clear();
        for (std::sregex_iterator it(Page().begin(), Page().end(), re), end; it != end; ++it)
            for (int g = 1; g <= 13; ++g) out.push_back((*it)[g].str());
        if (out.size() != 13000) state.SkipWithError("wrong match count");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().size()));
}

void BM_ListPattern_BarePcre2(benchmark::State& state) { BarePcre2(state, ListPattern(), 0, 1000); }

// All eight benchmarks report in milliseconds and set bytes processed from the page size, so their
// throughputs can be compared directly.
BENCHMARK(BM_AllTextBetween_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTextBetween_StdRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTextBetween_BarePcre2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTextBetweenWidened_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTextBetweenWidened_BarePcre2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPattern_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPattern_StdRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPattern_BarePcre2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
