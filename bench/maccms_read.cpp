// Reading a resource site's videolist page of 100 films (every field kept,
// turned GBK) against the parser's own parse of the same bytes: simdjson's
// DOM for the JSON answer, pugixml's for the XML one.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "catalogue/maccms.h"

namespace {

const char* const kNames[] = {"星澜之夜", "长河落日", "山海经之赤影传说", "雾都孤儿", "The Long Road 归途"};
const char* const kAreas[] = {"大陆", "香港", "台湾", "美国", "日本"};
const char* const kActors[] = {"张三,李四,王五", "Anna Lee,刘一", "赵六,孙七,周八,吴九,郑十"};

// A series of `episodes` on a share line and a direct line, as sites write it.
std::string PlayUrl(int id, int episodes, bool jsonSlashes) {
    const std::string slash = jsonSlashes ? "\\/" : "/";
    std::string share, direct;
    for (int e = 1; e <= episodes; ++e) {
        const std::string n = std::to_string(e);
        // Episodes are joined by '#', each as "name$address", and the share and direct lines are
        // joined by "$$$", which XmlPage later splits on.
        if (e > 1) share += '#', direct += '#';
        share += "第" + n + "集$https:" + slash + slash + "share.example" + slash + "p" + slash +
                 std::to_string(id) + slash + n;
        direct += "第" + n + "集$https:" + slash + slash + "v.example" + slash + "2024" + slash +
                  std::to_string(id) + slash + n + slash + "index.m3u8";
    }
    return share + "$$$" + direct;
}

const std::string& JsonPage() {
    // Built once, on the first call, and kept for the program's life, so no benchmark loop ever
    // pays for making the page.
    static const std::string page = [] {
        std::string out =
            R"({"code":1,"msg":"数据列表","page":1,"pagecount":"57","limit":"100","total":5612,"list":[)";
        // Gives 100 films with ids 40000 to 40099; film i has 1 + i % 20 episodes (1 to 20), and
        // the name, area and actor tables are cycled by i % 5 and i % 3, as in XmlPage, so both
        // pages hold the same films.
        for (int i = 0; i < 100; ++i) {
            const std::string id = std::to_string(40000 + i);
            if (i) out += ',';
            out +=
                R"({"vod_id":)" + id + R"(,"type_id":)" + std::to_string(6 + i % 5) +
                R"(,"type_name":"动作片","vod_name":")" + kNames[i % 5] + std::to_string(i) +
                R"(","vod_sub":"","vod_en":"xinglan)" + id +
                R"(","vod_status":1,"vod_letter":"X","vod_class":"动作,冒险","vod_pic":"\/\/img.example\/upload\/vod\/)" +
                id + R"(.jpg","vod_actor":")" + kActors[i % 3] +
                R"(","vod_director":"某某","vod_blurb":"一段简介，)" +
                R"(讲述了一个关于远方与归途的故事。","vod_remarks":"更新至第)" + std::to_string(i % 40 + 1) +
                R"(集","vod_area":")" + kAreas[i % 5] + R"(","vod_lang":"国语","vod_year":"2024",)" +
                R"("vod_time":"2024-05-01 12:00:00","vod_play_from":"ffyun$$$ffm3u8","vod_play_note":"$$$",)" +
                R"("vod_play_url":")" + PlayUrl(40000 + i, 1 + i % 20, true) + R"("})";
        }
        return out + "]}";
    }();
    return page;
}

const std::string& XmlPage() {
    static const std::string page = [] {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"5.1\"><list page=\"1\" "
            "pagecount=\"57\" pagesize=\"100\" recordcount=\"5612\">";
        for (int i = 0; i < 100; ++i) {
            const std::string id = std::to_string(40000 + i);
            const std::string urls = PlayUrl(40000 + i, 1 + i % 20, false);
            // cut marks the end of the share line; substr(cut + 3) skips the three '$' to get the
            // direct line, and each goes into its own dd with its flag.
            const std::size_t cut = urls.find("$$$");
            out += "<video><last>2024-05-01 12:00:00</last><id>" + id + "</id><tid>" +
                   std::to_string(6 + i % 5) + "</tid><name><![CDATA[" + kNames[i % 5] + std::to_string(i) +
                   "]]></name><type>动作片</type><pic>//img.example/upload/vod/" + id +
                   ".jpg</pic><lang>国语</lang><area>" + kAreas[i % 5] +
                   "</area><year>2024</year><state></state>"
                   "<note><![CDATA[更新至第" +
                   std::to_string(i % 40 + 1) + "集]]></note><actor><![CDATA[" + kActors[i % 3] +
                   "]]></actor><director><![CDATA[某某]]></director><dl><dd flag=\"ffyun\"><![CDATA[" +
                   urls.substr(0, cut) + "]]></dd><dd flag=\"ffm3u8\"><![CDATA[" + urls.substr(cut + 3) +
                   "]]></dd></dl><des><![CDATA[<p>一段简介，讲述了一个关于远方与归途的故事。</p>]]></des></"
                   "video>";
        }
        return out + "</list></rss>";
    }();
    return page;
}

// Aborts rather than reporting through the benchmark state, so a page that does not read as
// expected stops the run before any timing is taken.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "maccms_read: %s\n", what);
        std::abort();
    }
}

void BM_ReadMacCmsJson(benchmark::State& state) {
    const std::string& page = JsonPage();
    // Read once outside the loop to check the result is 100 films; only after that does the timed
    // loop read the page again.
    const auto once = xinglan::ReadMacCms(page);
    Check(once && once->films.size() == 100, "the JSON page does not read as 100 films");
    // DoNotOptimize keeps each result alive so the read cannot be dropped as unused.
    for (auto _ : state) benchmark::DoNotOptimize(xinglan::ReadMacCms(page));
    // Bytes processed are iterations times page size, so this and the simdjson benchmark report
    // throughput over the same bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReadMacCmsJson);

void BM_SimdjsonParse(benchmark::State& state) {
    const std::string& page = JsonPage();
    // The parser is made once outside the loop so its buffers are reused; each iteration times
    // only the parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // get(root) returns an error code that is zero on success, hence the negation.
        Check(!parser.parse(page.data(), page.size()).get(root), "simdjson refuses the page");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_SimdjsonParse);

void BM_ReadMacCmsXml(benchmark::State& state) {
    const std::string& page = XmlPage();
    const auto once = xinglan::ReadMacCms(page);
    Check(once && once->films.size() == 100, "the XML page does not read as 100 films");
    for (auto _ : state) benchmark::DoNotOptimize(xinglan::ReadMacCms(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReadMacCmsXml);

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& page = XmlPage();
    for (auto _ : state) {
        // A fresh document each iteration, so building and freeing the tree are part of the
        // timing, as in a real read.
        pugi::xml_document doc;
        // The reader's own options: pugixml's defaults.
        Check(static_cast<bool>(
                  doc.load_buffer(page.data(), page.size(), pugi::parse_default, pugi::encoding_utf8)),
              "pugixml refuses the page");
        // Using the first child keeps the parsed tree from being treated as unused.
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PugixmlParse);

}  // namespace

BENCHMARK_MAIN();
