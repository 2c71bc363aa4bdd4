/*
 * Serves a Torznab-style RSS search feed on engine 1's server at kTorznabPath. The handler reads
 * q, offset and limit, reports the query, and checks the key. Page then builds the feed from the
 * keyword table through Find, writing one Item per hit with Attr and Escape. Hit titles and hashes
 * come from the public TorznabHitTitle and TorznabHitHash, so callers can compute the same values
 * the feed carries.
 */
#include "demo-sites/torznab_site.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>

#include "demo-sites/demo_sites.h"
#include "demo-sites/torrent_sites.h"

namespace xinglan::demo {
namespace {

// One searchable keyword and its hit count. When total is true, the feed carries a
// torznab:response total and byte-count sizes; when false, it omits the total and writes sizes as
// text.
struct IndexerKeyword {
    std::string_view keyword;
    int hits;
    bool total;  // the answer says how many there are
};

constexpr IndexerKeyword kIndexerKeywords[] = {{"星辰", 120, true}, {"月光", 7, false}};

// Linear lookup by exact byte comparison of the UTF-8 query. An unknown or empty query gives
// nullptr, which Page answers with an empty feed of total 0.
const IndexerKeyword* Find(std::string_view keyword) {
    for (const auto& k : kIndexerKeywords)
        if (k.keyword == keyword) return &k;
    return nullptr;
}

// Escapes the four characters that matter in XML text and in double-quoted attributes; apostrophes
// pass through, since Attr quotes its values with double quotes.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Attr(std::string_view name, std::string_view value) {
    return "      <torznab:attr name=\"" + std::string(name) + "\" value=\"" + Escape(value) + "\" />\n";
}

std::string Item(const IndexerKeyword& k, int i) {
    const std::string hash = TorznabHitHash(k.keyword, i);
    // Sizes grow by 104857600 bytes a hit: hit 0 is 734003200 bytes and hit 3 is 1048576000.
    const long long bytes = 734003200LL + static_cast<long long>(i) * 104857600LL;
    const std::string magnet = "magnet:?xt=urn:btih:" + hash + "&dn=" + std::to_string(i + 1);
    std::string title = Escape(TorznabHitTitle(k.keyword, i));
    // An indexer that passes a tracker's title on without escaping it.
    if (i == 0) title = TorznabHitTitle(k.keyword, i);
    std::string item = "    <item>\n      <title>" + title + "</title>\n      <guid>" + hash + "</guid>\n";
    // Jackett's download link carries the key; the program never uses it.
    item += "      <link>http://127.0.0.1/dl/" + hash + "?jackett_apikey=" + std::string(kTorznabKey) + "</link>\n";
    if (k.total) {
        item += "      <size>" + std::to_string(bytes) + "</size>\n";
    } else {
        char text[32];
        // Divides by 1073741824 and rounds to one decimal: hit 6 has 1363148800 bytes and gives
        // "1.3 GB".
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1073741824.0);
        item += "      <size>" + std::string(text) + "</size>\n";
    }
    // Seeder counts cycle below 50; for example, hit 8 gives 56 % 50 = 6.
    item += Attr("seeders", std::to_string((i * 7) % 50));
    // Only odd hits carry the infohash attribute; even hits leave it to be read from the magnet
    // link's btih.
    if (i % 2 == 1) item += Attr("infohash", hash);
    item += Attr("magneturl", magnet);
    return item + "    </item>\n";
}

// Number has already made offset and limit non-negative. An offset past the hits makes end smaller
// than offset, so no items are written. Example: 星辰 with offset 100 and limit 100 gives end =
// min(120, 200) = 120, so items 100 to 119.
std::string Page(const IndexerKeyword* k, long long offset, long long limit) {
    std::string rss =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n  <channel>\n"
        "    <title>demo indexer</title>\n";
    const int hits = k ? k->hits : 0;
    // The total appears for unknown keywords (as 0) and for keywords with total set, so never for
    // 月光.
    if (!k || k->total) rss += "    <torznab:response offset=\"" + std::to_string(offset) + "\" total=\"" +
                               std::to_string(hits) + "\" />\n";
    const long long end = std::min<long long>(hits, offset + limit);
    for (long long i = offset; k && i < end; ++i) rss += Item(*k, static_cast<int>(i));
    return rss + "  </channel>\n</rss>\n";
}

long long Number(const httplib::Request& req, const char* name, long long fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    // Anything other than one to nine plain digits, including a sign, falls back. So stoll can
    // neither throw nor overflow, and the result is never negative.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return fallback;
    return std::stoll(text);
}

}  // namespace

std::string TorznabEndpoint(const DemoSites& demo) {
    return demo.origin(Site::Engine1) + std::string(kTorznabPath);
}

std::string TorznabHitTitle(std::string_view keywordUtf8, int index) {
    // Titles are engine 2's hit names; hit 0 gets the extra " Tom & Jerry" suffix, which Item
    // sends unescaped.
    return DemoHitName(2, keywordUtf8, index) + (index == 0 ? " Tom & Jerry" : "");
}

// Passes engine number 3 to DemoInfoHash. Item uses this one function for the guid, the infohash
// attribute and the magnet, so all three agree.
std::string TorznabHitHash(std::string_view keywordUtf8, int index) { return DemoInfoHash(3, keywordUtf8, index); }

void RegisterTorznabSite(DemoSites& demo) {
    demo.server(Site::Engine1).Get(std::string(kTorznabPath), [&demo](const httplib::Request& req,
                                                                      httplib::Response& res) {
        const std::string q = req.get_param_value("q");
        const long long offset = Number(req, "offset", 0);
        // A missing limit means 100, and larger requests are cut to 100.
        const long long limit = std::min<long long>(Number(req, "limit", 100), 100);
        // Reported before the key check, so requests with a wrong key show up too; the key itself
        // is left out of the report.
        demo.Report("torznab", "t=" + req.get_param_value("t") + "&q=" + q + "&offset=" + std::to_string(offset) +
                                   "&limit=" + std::to_string(limit));
        // A wrong or missing key gets the error document instead of a feed.
        if (req.get_param_value("apikey") != kTorznabKey) {
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<error code=\"100\" description=\"Invalid API Key\" />\n",
                            "application/xml; charset=utf-8");
            return;
        }
        res.set_content(Page(Find(q), offset, limit), "application/rss+xml; charset=utf-8");
    });
}

}  // namespace xinglan::demo
