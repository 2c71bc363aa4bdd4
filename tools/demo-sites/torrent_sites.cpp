/*
 * Fakes two torrent search engines whose results are computed from the keyword, not stored. For a
 * keyword in kKeywords each hit index is hashed with the engine number into a seed, and that seed
 * picks the name, size, date and info hash, so the same keyword, engine and index give the same
 * hit on every request and from DemoHitName and DemoInfoHash. Engine 1 takes a POST form and pages
 * through /list/<hex keyword>-<n>.html; engine 2 carries the encoded keyword in the query. Each
 * request is passed to the observer before its page is built.
 */
#include "demo-sites/torrent_sites.h"

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "demo-sites/demo_sites.h"

namespace xinglan::demo {
namespace {

// One row per keyword the engines know; any other keyword gets an empty result page from both.
struct DemoKeyword {
    std::string_view keyword;
    int engine1Hits;   // 0: nothing found
    int engine2Pages;  // 0: nothing found
    int delayMs = 0;   // how long each answer takes, like a busy site
};

// Rows cover the edge cases: 晨曦 and 海洋 have hits only on engine 1, 荒原 and 怪数 only on engine 2, 长河
// and 迟暮 answer slowly, and 迟暮 finds nothing on either.
constexpr std::array<DemoKeyword, 9> kKeywords{{
    {"星辰", 45, 1},
    {"月光", 60, 3},
    {"晨曦", 7, 0},
    {"山河", 1000, 5},
    {"海洋", 1500, 0},
    {"荒原", 0, 3},
    {"怪数", 0, 2},
    {"长河", 600, 5, 250},
    {"迟暮", 0, 0, 600},
}};

// Accepts null for keywords not in the table; only result pages call it, not hit or info pages.
void Delay(const DemoKeyword* k) {
    if (k && k->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(k->delayMs));
}

const DemoKeyword* FindKeyword(std::string_view keyword) {
    for (const auto& k : kKeywords)
        if (k.keyword == keyword) return &k;
    return nullptr;
}

constexpr std::array<std::string_view, 10> kTitles{"之旅", "往事", "物语", "纪行", "秘境",
                                                   "传说", "日记", "边境", "序曲", "回声"};
constexpr std::array<std::string_view, 6> kTags{"1080P 国语中字", "4K HDR",      "720P 双语",
                                                "蓝光原盘",       "全12集 合集", "BD 中英字幕"};

// Each step is invertible, so distinct inputs stay distinct, and nearby inputs such as consecutive
// indexes give unrelated outputs.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Hashes the keyword's UTF-8 bytes one at a time (xor, then multiply), puts the engine number at
// bit 40 and the index in the low bits, then mixes; engines 1 and 2 thus give different hits for
// the same keyword and index.
std::uint64_t Seed(int engine, std::string_view keyword, int index) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : keyword) h = (h ^ c) * 1099511628211ull;
    return Mix(h ^ (static_cast<std::uint64_t>(engine) << 40) ^ static_cast<std::uint64_t>(index));
}

std::string Number4(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// seed % 420 gives 0..419, so sizes run from 0.3 GB to 42.2 GB in tenths.
std::string SizeText(std::uint64_t seed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f GB", 0.3 + static_cast<double>(seed % 420) / 10.0);
    return buf;
}

// Different bit ranges of one seed pick the parts: year 12..23 from the low bits, month 1..12 from
// bit 8 up, day 1..28 from bit 16 up, so no day overflows its month.
std::string DateText(std::uint64_t seed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "20%02d-%02d-%02d", static_cast<int>(12 + seed % 12),
                  static_cast<int>(1 + (seed >> 8) % 12), static_cast<int>(1 + (seed >> 16) % 28));
    return buf;
}

// Lowercase, two digits per byte; the /list/ route's pattern accepts only lowercase.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Any non-hex character makes the whole result empty; an odd last digit is ignored.
std::string Unhex(std::string_view hex) {
    std::string out;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Form-style decoding: %XX and '+' for a space.
std::string FormDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            const std::string byte = Unhex(text.substr(i + 1, 2));
            if (byte.size() == 1) {
                out += byte;
                i += 2;
            } else {
                out += '%';
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Returns the decoded value of the first field named `name`; a missing field or an empty body
// gives the empty string, which FindKeyword does not find.
std::string FormField(std::string_view body, std::string_view name) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return FormDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

// Covers the four characters that could end an element or an attribute value, for the keyword in
// text and titles.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Origin(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

const char* kHtml = "text/html; charset=utf-8";

// --- Engine 1 ---------------------------------------------------------------

std::string Engine1Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) +
           "</title></head>\n<body>\n<div class=\"top\"><a href=\"/\">种子搜索</a>"
           "<form action=\"/search.php\" method=\"post\"><input name=\"keyword\">"
           "<input type=\"submit\" name=\"submit\" value=\"搜 索\"><input type=\"hidden\" name=\"type\" "
           "value=\"all\"></form></div>\n";
}

// Engine 1 marks the keyword in every name it shows.
std::string Engine1Name(std::string_view keyword, int index) {
    const std::uint64_t seed = Seed(1, keyword, index);
    const std::string mark = "<b class=srchHL>" + std::string(keyword) + "</b>";
    std::string name = mark + std::string(kTitles[seed % kTitles.size()]);
    if (index % 5 == 4) name += "·" + mark + "篇";
    return name + " [" + Number4(index + 1) + "] " + std::string(kTags[(seed >> 12) % kTags.size()]);
}

std::string Engine1ResultPage(const std::string& origin, std::string_view keyword, int page) {
    const DemoKeyword* k = FindKeyword(keyword);
    Delay(k);
    const int hits = k ? k->engine1Hits : 0;
    // Rounds up, so a last partial page exists; with 0 hits there are 0 pages, and any page
    // number, including 0, falls to the empty answer below.
    const int pages = (hits + kEngine1PageSize - 1) / kEngine1PageSize;
    std::string html = Engine1Head(std::string(keyword) + " - 种子搜索");
    if (hits == 0 || page < 1 || page > pages) {
        return html + "<div class=\"empty\">抱歉，没有找到与“" + Escape(keyword) +
               "”有关的种子，换个关键词试试。</div>\n</body></html>\n";
    }
    html += "<div class=\"stats\"><span>找到与“" + Escape(keyword) + "”相关的BT种子 " + std::to_string(hits) +
            "个：</span></div><table><thead><tr><th>名称</th><th>大小</th><th>收录时间</th></tr></thead>"
            "<tbody>\n";
    // Page p holds indexes from (p-1)*kEngine1PageSize up to the next page's first, capped at
    // hits.
    const int first = (page - 1) * kEngine1PageSize;
    for (int i = first; i < hits && i < first + kEngine1PageSize; ++i) {
        const std::uint64_t seed = Seed(1, keyword, i);
        html += "<tr><td><span class=\"ico\"><em class=\"v" + std::to_string(seed % 4) +
                "\"></em></span><a href=\"" + origin + "/hash/" + DemoInfoHash(1, keyword, i) +
                ".html\" target=\"_blank\">" + Engine1Name(keyword, i) + "</a></td><td>" + SizeText(seed) +
                "</td><td>" + DateText(seed) + "</td></tr>\n";
    }
    html += "</tbody></table>\n<div class=\"pager\">";
    // Page links carry the keyword as hex of its UTF-8 bytes, which the /list/ route turns back
    // with Unhex.
    const std::string prefix = origin + "/list/" + Hex(keyword) + "-";
    for (int p = 1; p <= pages; ++p) {
        if (p == page)
            html += "<span>" + std::to_string(p) + "</span>";
        else
            html += "<a href=\"" + prefix + std::to_string(p) + ".html\">" + std::to_string(p) + "</a>";
    }
    // The next-page link appears only before the last page, so a walker can stop on its absence.
    if (page < pages) html += "<a href=\"" + prefix + std::to_string(page + 1) + ".html\">下一页</a>";
    return html + "</div>\n</body></html>\n";
}

std::string Engine1HitPage(std::string_view hash) {
    // The route's pattern admits either case; the page and magnet link always show uppercase.
    std::string upper(hash);
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return Engine1Head("种子详情") +
           "<div class=\"detail\"><h2>种子详情</h2>\n<p><strong>种子特征码(info hash)：</strong>" + upper +
           "。</p>\n<p><strong>文件数：</strong>3。</p>\n<p><a href=\"magnet:?xt=urn:btih:" + upper +
           "\">磁力链接</a></p></div>\n</body></html>\n";
}

// --- Engine 2 ---------------------------------------------------------------

std::string Engine2Name(std::string_view keyword, int index) {
    const std::uint64_t seed = Seed(2, keyword, index);
    return std::string(keyword) + std::string(kTitles[seed % kTitles.size()]) + " [" + Number4(index + 1) +
           "] " + std::string(kTags[(seed >> 12) % kTags.size()]);
}

// Hits of one engine 2 page; 荒原's last page is empty.
int Engine2HitsOnPage(const DemoKeyword* k, int page) {
    // 月光 has 3 pages, so pages 1 and 2 hold kEngine2PageSize hits and page 3 holds 5; 星辰 has 1
    // page and keeps the full count, since the 5-hit rule needs more than one page.
    if (!k || page < 1 || page > k->engine2Pages) return 0;
    if (k->keyword == "荒原" && page == k->engine2Pages) return 0;
    if (page == k->engine2Pages && k->engine2Pages > 1) return 5;
    return kEngine2PageSize;
}

std::string Engine2ResultPage(std::string_view encodedKeyword, std::string_view keyword, int page) {
    const DemoKeyword* k = FindKeyword(keyword);
    Delay(k);
    const int pages = k ? k->engine2Pages : 0;
    std::string countText = std::to_string(pages);
    // The summary then carries a word instead of a number, while the pager still links 怪数's 2
    // pages.
    if (k && k->keyword == "怪数") countText = "许多";
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(keyword) +
        " 的搜索结果</title></head>\n<body>\n<div class=\"head\"><a href=\"../\">首页</a></div>\n"
        "<div class=\"summary\">“" +
        Escape(keyword) + "”的搜索结果：共" + countText +
        "页面</div>\n<table class=\"list\">"
        "<tr><th>名称</th><th>大小</th><th>操作</th></tr>\n";
    const int onPage = Engine2HitsOnPage(k, page);
    for (int j = 0; j < onPage; ++j) {
        // Indexes continue across pages as if every page were full, so page 3 starts at index
        // 2*kEngine2PageSize.
        const int i = (page - 1) * kEngine2PageSize + j;
        html += "<tr><td class=\"name\">" + Engine2Name(keyword, i) + "</td><td class=\"size\">" +
                SizeText(Seed(2, keyword, i)) + "</td><td class=\"action\"><a href='../information/?" +
                DemoInfoHash(2, keyword, i) + "' title=\"查看详情\">详情</a></td></tr>\n";
    }
    html += "</table>\n<div class=\"pages\">";
    // Links reuse the keyword as the client encoded it, not re-encoded from the decoded text.
    for (int p = 1; p <= pages; ++p)
        html += "<a href=\"/search/?" + std::string(encodedKeyword) + "/" + std::to_string(p) + "\">" +
                std::to_string(p) + "</a> ";
    return html + "</div>\n</body></html>\n";
}

std::string Engine2InfoPage(std::string_view hash) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>种子信息</title></head>\n<body>\n"
           "<h2>种子信息</h2><p>特征码：" +
           Escape(hash) + "</p><p><a href=\"magnet:?xt=urn:btih:" + Escape(hash) +
           "\">磁力链接</a></p>\n</body></html>\n";
}

}  // namespace

std::string DemoHitName(int engine, std::string_view keywordUtf8, int index) {
    return engine == 1 ? Engine1Name(keywordUtf8, index) : Engine2Name(keywordUtf8, index);
}

// 20 bytes are drawn from the seed, re-mixed at bytes 0, 8 and 16 and taken low byte first; the 40
// uppercase hex digits match engine 1's /hash/ pattern and the magnet links.
std::string DemoInfoHash(int engine, std::string_view keywordUtf8, int index) {
    std::string bytes;
    std::uint64_t x = Seed(engine, keywordUtf8, index);
    for (int i = 0; i < 20; ++i) {
        if (i % 8 == 0) x = Mix(x);
        bytes += static_cast<char>((x >> ((i % 8) * 8)) & 0xFF);
    }
    std::string hex = Hex(bytes);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

int Engine1HitCount(std::string_view keywordUtf8) {
    const DemoKeyword* k = FindKeyword(keywordUtf8);
    return k ? k->engine1Hits : 0;
}

int Engine2PageCount(std::string_view keywordUtf8) {
    const DemoKeyword* k = FindKeyword(keywordUtf8);
    return k ? k->engine2Pages : 0;
}

void MountTorrentEngine1(httplib::Server& server, RequestObserver observe) {
    // Header and body go out in separate writes; without this each answer
    // waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    // The root and GET /search.php show only the search form; results come from the POST.
    server.Get("/", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("GET " + req.target, req.body);
        res.set_content(Engine1Head("种子搜索") + "</body></html>\n", kHtml);
    });
    server.Get("/search.php", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("GET " + req.target, req.body);
        res.set_content(Engine1Head("种子搜索") + "</body></html>\n", kHtml);
    });
    server.Post("/search.php", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("POST " + req.target, req.body);
        // The form's keyword gives page 1; Origin takes the Host header, so hit and page links
        // point back at the address the client used.
        res.set_content(Engine1ResultPage(Origin(req), FormField(req.body, "keyword"), 1), kHtml);
    });
    server.Get(R"(/list/([0-9a-f]*)-(\d+)\.html)",
               [observe](const httplib::Request& req, httplib::Response& res) {
                   observe("GET " + req.target, req.body);
                   // Page 0 or a page past the last falls to Engine1ResultPage's empty answer.
                   const int page = std::atoi(req.matches[2].str().c_str());
                   res.set_content(Engine1ResultPage(Origin(req), Unhex(req.matches[1].str()), page), kHtml);
               });
    server.Get(R"(/hash/([0-9A-Fa-f]{40})\.html)",
               [observe](const httplib::Request& req, httplib::Response& res) {
                   observe("GET " + req.target, req.body);
                   res.set_content(Engine1HitPage(req.matches[1].str()), kHtml);
               });
}

void MountTorrentEngine2(httplib::Server& server, RequestObserver observe) {
    server.set_tcp_nodelay(true);
    server.Get("/", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("GET " + req.target, req.body);
        res.set_content(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>种子库</title></head>\n<body>\n"
            "<h2>种子库</h2><input id=\"k\"><button onclick=\"location.href='search/?'+"
            "encodeURIComponent(document.getElementById('k').value)+'/'\">搜索</button>\n</body></html>\n",
            kHtml);
    });
    // The keyword sits in the query: /search/?ENCODED/ or /search/?ENCODED/N.
    server.Get("/search/", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("GET " + req.target, req.body);
        // /search/?abc/3 gives encoded abc and page 3; /search/?abc/ gives page 1, and so does
        // /search/?abc, where with no slash the whole query is the keyword.
        const auto q = req.target.find('?');
        const std::string query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        const auto slash = query.rfind('/');
        const std::string encoded = query.substr(0, slash == std::string::npos ? query.size() : slash);
        const std::string tail = slash == std::string::npos ? std::string() : query.substr(slash + 1);
        const int page = tail.empty() ? 1 : std::atoi(tail.c_str());
        res.set_content(Engine2ResultPage(encoded, FormDecode(encoded), page), kHtml);
    });
    server.Get("/information/", [observe](const httplib::Request& req, httplib::Response& res) {
        observe("GET " + req.target, req.body);
        const auto q = req.target.find('?');
        // Whatever follows '?' is shown as the hash, escaped, with no check of its form.
        res.set_content(Engine2InfoPage(q == std::string::npos ? std::string() : req.target.substr(q + 1)),
                        kHtml);
    });
}

// Both observers capture demo by reference, so it must outlive the two servers; engine 1 reports
// each request line plus every POST body under engine1-body, engine 2 only the lines.
void RegisterTorrentSites(DemoSites& demo) {
    MountTorrentEngine1(demo.server(Site::Engine1),
                        [&demo](const std::string& line, const std::string& body) {
                            demo.Report("engine1", line);
                            if (line.rfind("POST ", 0) == 0) demo.Report("engine1-body", body);
                        });
    MountTorrentEngine2(demo.server(Site::Engine2), [&demo](const std::string& line, const std::string&) {
        demo.Report("engine2", line);
    });
}

}  // namespace xinglan::demo
