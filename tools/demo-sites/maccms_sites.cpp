/*
 * Serves fake film catalogues in the collection-site API style on the Sources site, answering
 * either in JSON or in XML, and also serves the share pages and the HLS media that the catalogues
 * link to. Films are generated on demand by DemoSourceFilms from the site, the class and the
 * origin, so every request rebuilds the same list. Select picks and pages films from the query,
 * JsonAnswer or XmlAnswer renders the result, and RegisterMacCmsSites routes each path to them.
 * Four resource entries point at this one server, told apart by the first path segment.
 */
#include "demo-sites/maccms_sites.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "demo-sites/demo_sites.h"
#include "demo-sites/tvbox_site.h"

namespace xinglan::demo {
namespace {

const char* const kClassNames[kSourceClassCount] = {"电影", "连续剧", "综艺"};
const int kClassFilmCounts[kSourceClassCount] = {45, 30, 25};
const char* const kWords[] = {"星澜之夜", "长河落日", "山海传说", "雾都孤影",
                              "青石巷",   "归途",     "赤影",     "松涛"};
const char* const kAreas[] = {"大陆", "香港", "台湾", "美国", "日本"};
const char* const kActors[] = {"张三,李四", "王五", "赵六,孙七,周八"};

std::string JsonText(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '/') {
            out += "\\/";  // as PHP writes it
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A missing file gives an empty string, because a failed stream yields an empty iterator range;
// the media handler turns that into a 404.
std::string FilmFile(const std::string& name) {
    std::ifstream in(std::string(XINGLAN_DEMO_FILM_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Newest first: every class's films, taken in turn.
std::vector<DemoSourceFilm> AllFilms(int site, const std::string& origin) {
    std::vector<DemoSourceFilm> all;
    for (int c = 0; c < kSourceClassCount; ++c) {
        const auto films = DemoSourceFilms(site, c, origin);
        all.insert(all.end(), films.begin(), films.end());
    }
    return all;
}

// classes asks the renderer to add the class list, and playFields asks it to include the play
// sources and links.
struct Answer {
    std::vector<DemoSourceFilm> films;  // the page's
    int page = 1;
    int pageCount = 1;
    int total = 0;
    bool classes = false;
    bool playFields = true;
};

// Filters are tried in a fixed order: ac=detail with ids first, then wd unless ignoresWd is set,
// then a non-empty t, and otherwise every film. Only one of them applies.
Answer Select(int site, bool ignoresWd, const httplib::Request& req, const std::string& origin) {
    Answer a;
    const std::string ac = req.get_param_value("ac");
    std::vector<DemoSourceFilm> films;
    if (ac == "detail" && req.has_param("ids")) {
        // Wrapping both the list and each id in commas matches whole ids only: with
        // ids=10001,10002, the id 1000 does not match inside 10001.
        const std::string ids = "," + req.get_param_value("ids") + ",";
        for (auto& f : AllFilms(site, origin))
            if (ids.find("," + f.id + ",") != std::string::npos) films.push_back(std::move(f));
    } else if (req.has_param("wd") && !ignoresWd) {
        const std::string wd = req.get_param_value("wd");
        for (auto& f : AllFilms(site, origin))
            if (f.name.find(wd) != std::string::npos) films.push_back(std::move(f));
    } else if (req.has_param("t") && !req.get_param_value("t").empty()) {
        const std::string t = req.get_param_value("t");
        for (int c = 0; c < kSourceClassCount; ++c)
            if (DemoSourceClasses()[static_cast<std::size_t>(c)].first == t)
                films = DemoSourceFilms(site, c, origin);
    } else {
        films = AllFilms(site, origin);
    }
    a.classes = ac == "list";
    a.playFields = ac != "list";
    a.total = static_cast<int>(films.size());
    // This rounds up to whole pages and never goes below one. With no filter, AllFilms gives 45 +
    // 30 + 25 = 100 films, and 100 / kSourceFilmsPerPage, rounded up, is the page count.
    a.pageCount = std::max(1, (a.total + kSourceFilmsPerPage - 1) / kSourceFilmsPerPage);
    // A missing or non-numeric pg makes atoi return 0, which becomes page 1. A page past the last
    // one is kept as asked and returns an empty list.
    a.page = std::max(1, std::atoi(req.get_param_value("pg").c_str()));
    const std::size_t from = static_cast<std::size_t>(a.page - 1) * kSourceFilmsPerPage;
    for (std::size_t i = from; i < films.size() && i < from + kSourceFilmsPerPage; ++i)
        a.films.push_back(films[i]);
    return a;
}

std::string JsonAnswer(const Answer& a) {
    // Numbers as real feeds give them: some as numbers, some as text.
    std::string out = "{\"code\":1,\"msg\":" + JsonText("数据列表") + ",\"page\":" + std::to_string(a.page) +
                      ",\"pagecount\":" + std::to_string(a.pageCount) + ",\"limit\":\"" +
                      std::to_string(kSourceFilmsPerPage) + "\",\"total\":" + std::to_string(a.total) +
                      ",\"list\":[";
    for (std::size_t i = 0; i < a.films.size(); ++i) {
        const DemoSourceFilm& f = a.films[i];
        if (i) out += ',';
        // vod_id and type_id are written without quotes, so they come out as JSON numbers; the ids
        // are made only of digits.
        out += "{\"vod_id\":" + f.id + ",\"vod_name\":" + JsonText(f.name) + ",\"type_id\":" + f.classId +
               ",\"vod_remarks\":" + JsonText("HD") + ",\"vod_area\":" + JsonText(f.area) +
               ",\"vod_actor\":" + JsonText(f.actor);
        // A list answer (ac=list) leaves out the play fields and instead carries the class list.
        if (a.playFields)
            out += ",\"vod_play_from\":" + JsonText(f.playFrom) +
                   ",\"vod_play_note\":\"$$$\",\"vod_play_url\":" + JsonText(f.playUrl);
        out += "}";
    }
    out += "]";
    if (a.classes) {
        out += ",\"class\":[";
        const auto classes = DemoSourceClasses();
        for (std::size_t i = 0; i < classes.size(); ++i) {
            if (i) out += ',';
            out += "{\"type_id\":" + classes[i].first +
                   ",\"type_pid\":0,\"type_name\":" + JsonText(classes[i].second) + "}";
        }
        out += "]";
    }
    return out + "}";
}

// The same answer as JsonAnswer in the XML feed shape. Names and actors go inside CDATA, while
// area, flags and class names are written without escaping.
std::string XmlAnswer(const Answer& a) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"5.1\"><list page=\"" +
                      std::to_string(a.page) + "\" pagecount=\"" + std::to_string(a.pageCount) +
                      "\" pagesize=\"" + std::to_string(kSourceFilmsPerPage) + "\" recordcount=\"" +
                      std::to_string(a.total) + "\">";
    for (const DemoSourceFilm& f : a.films) {
        out += "<video><last>2024-05-01 12:00:00</last><id>" + f.id + "</id><tid>" + f.classId +
               "</tid><name><![CDATA[" + f.name + "]]></name><area>" + f.area + "</area><actor><![CDATA[" +
               f.actor + "]]></actor><note><![CDATA[HD]]></note>";
        if (a.playFields) {
            out += "<dl>";
            std::string from = f.playFrom;
            std::string urls = f.playUrl;
            // Pairs sources with links by splitting both on "$$$": "demoshare$$$demom3u8" gives
            // two dd elements. The loop stops as soon as either string runs out of separators.
            while (true) {
                const std::size_t fa = from.find("$$$");
                const std::size_t ua = urls.find("$$$");
                out += "<dd flag=\"" + from.substr(0, fa) + "\"><![CDATA[" + urls.substr(0, ua) + "]]></dd>";
                if (fa == std::string::npos || ua == std::string::npos) break;
                from.erase(0, fa + 3);
                urls.erase(0, ua + 3);
            }
            out += "</dl>";
        }
        out += "</video>";
    }
    out += "</list>";
    if (a.classes) {
        out += "<class>";
        for (const auto& [id, name] : DemoSourceClasses()) out += "<ty id=\"" + id + "\">" + name + "</ty>";
        out += "</class>";
    }
    return out + "</rss>";
}

}  // namespace

// Each entry's path begins with the kind that RegisterMacCmsSites uses to choose the answer; the
// xml entry also ends in at/xml/, which the route pattern accepts.
std::vector<Sites::ResourceSite> DemoResourceSites(const std::string& origin) {
    return {
        {"星澜资源", origin + "/json/api.php/provide/vod/", true},
        {"长河资源", origin + "/xml/api.php/provide/vod/at/xml/", true},
        {"最新资源", origin + "/latest/api.php/provide/vod/", true},
        {"已关闭", origin + "/closed/api.php/provide/vod/", true},
    };
}

// Class ids are 1-based strings, "1" up to kSourceClassCount, paired with kClassNames.
std::vector<std::pair<std::string, std::string>> DemoSourceClasses() {
    std::vector<std::pair<std::string, std::string>> classes;
    for (int c = 0; c < kSourceClassCount; ++c) classes.emplace_back(std::to_string(c + 1), kClassNames[c]);
    return classes;
}

// The result is the same for the same arguments. A class index out of range gives no films.
std::vector<DemoSourceFilm> DemoSourceFilms(int site, int classIndex, const std::string& origin) {
    std::vector<DemoSourceFilm> films;
    if (classIndex < 0 || classIndex >= kSourceClassCount) return films;
    for (int n = 0; n < kClassFilmCounts[classIndex]; ++n) {
        DemoSourceFilm f;
        // For example, site 1, class index 1 and n 0 give 20000 + 2000 + 1 = 22001. The json and
        // latest feeds both use site 0, so they share ids.
        f.id = std::to_string((site + 1) * 10000 + (classIndex + 1) * 1000 + n + 1);
        // The word cycles through the eight kWords entries, offset by the class, and the 1-based
        // index is appended to it, for example kWords[1] + "1" for class index 1, n 0.
        f.name = std::string(kWords[(n + classIndex) % 8]) + std::to_string(n + 1);
        f.area = kAreas[n % 5];
        f.actor = kActors[n % 3];
        f.classId = std::to_string(classIndex + 1);
        // Only class index 1 has three episodes. Episodes within a line are joined with '#', each
        // written as "name$url".
        const int episodes = classIndex == 1 ? 3 : 1;
        std::string share;
        std::string direct;
        for (int e = 1; e <= episodes; ++e) {
            const std::string name = episodes == 1 ? std::string("正片") : "第" + std::to_string(e) + "集";
            if (e > 1) {
                share += '#';
                direct += '#';
            }
            share += name + "$" + origin + "/share/" + f.id + "/" + std::to_string(e) + ".html";
            // Every direct link of every film points at the same HLS playlist.
            direct += name + "$" + origin + "/media/hls/index.m3u8";
        }
        // The share line first, as many sites list them: the program puts
        // the direct line on top itself.
        f.playFrom = "demoshare$$$demom3u8";
        f.playUrl = share + "$$$" + direct;
        // A film (one episode) also has, before its own direct line, a dead
        // line, one with an advertisement and an H.265 one
        // (demo-sites/tvbox_site.h).
        if (classIndex == 0) {
            const DemoExtraLines extra = DemoExtraLinesFor(origin, "正片");
            f.playFrom = "demoshare$$$" + extra.playFrom + "$$$demom3u8";
            f.playUrl = share + "$$$" + extra.playUrl + "$$$" + direct;
        }
        films.push_back(std::move(f));
    }
    return films;
}

// The handlers capture demo by reference, and demo owns this server, so demo outlives them.
void RegisterMacCmsSites(DemoSites& demo) {
    httplib::Server& server = demo.server(Site::Sources);
    server.Get(R"(/(json|xml|latest|closed)/api\.php/provide/vod/(at/xml/)?)",
               [&demo](const httplib::Request& req, httplib::Response& res) {
                   // The first capture group selects the answer: closed always returns a plain
                   // text page, and xml uses site 1 for its films.
                   const std::string kind = req.matches[1].str();
                   if (kind == "closed") {
                       res.set_content("closed", "text/html; charset=utf-8");
                       return;
                   }
                   // The origin is read per request because the port is only known once Start has
                   // bound it.
                   const std::string origin = demo.origin(Site::Sources);
                   // The latest feed ignores wd, so a search there returns every film unfiltered.
                   const Answer a = Select(kind == "xml" ? 1 : 0, kind == "latest", req, origin);
                   if (kind == "xml")
                       res.set_content(XmlAnswer(a), "text/xml; charset=utf-8");
                   else
                       res.set_content(JsonAnswer(a), "application/json; charset=utf-8");
               });
    // The page only echoes the film id and episode number from the path; it does not look up the
    // film.
    server.Get(R"(/share/([0-9]+)/([0-9]+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>分享</title></head><body>"
            "<p>影片 " +
                req.matches[1].str() + " 第 " + req.matches[2].str() + " 集的分享页</p></body></html>",
            "text/html; charset=utf-8");
    });
    server.Get(
        R"(/media/hls/(index\.m3u8|seg[0-9]+\.ts))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string file = req.matches[1].str();
            const std::string bytes = FilmFile("hls/" + file);
            // Both a missing file and an empty file give a 404.
            if (bytes.empty()) {
                res.status = 404;
                return;
            }
            // Allows any origin, so a page served from another loopback port can fetch the media.
            res.set_header("Access-Control-Allow-Origin", "*");
            res.set_content(bytes, file.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
        });
}

}  // namespace xinglan::demo
