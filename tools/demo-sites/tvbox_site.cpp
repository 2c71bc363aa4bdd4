/*
 * Serves the demo's shared TVBox-style configuration and the media its extra lines point at, all
 * on the Site::Sources server. RegisterTvboxSite mounts fixed routes: the configuration text as
 * written, an advertisement playlist that AdPlaylist builds from the film's HLS playlist, film
 * files that FilmFile reads from disk, a route that answers 404, and two parse endpoints.
 * DemoExtraLinesFor builds the play-from and play-url strings that point one episode at the dead,
 * advertisement and H.265 routes.
 */
#include "demo-sites/tvbox_site.h"

#include <httplib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "demo-sites/demo_sites.h"

namespace xinglan::demo {
namespace {

// Reads the whole file under the film directory fixed at build time. A missing or unreadable file
// gives an empty string, which the handlers turn into a 404.
std::string FilmFile(const std::string& name) {
    std::ifstream in(std::string(XINGLAN_DEMO_FILM_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Served as given; "./" addresses are the file's own site.
constexpr const char* kTvboxFile = R"json(// 演示用的共享配置（tools/demo-sites/tvbox_site.cpp）
{
  "spider": "./jar/spider.jar;md5;0123456789abcdef",  // code: never fetched, never run
  "wallpaper": "https://example.invalid/wall.jpg",
  "sites": [
    {"key": "yuanshan", "name": "远山资源", "type": 1, "api": "./json/api.php/provide/vod/", "searchable": 1, "quickSearch": 1},
    {"key": "qingxi", "name": "清溪资源", "type": 0, "api": "./xml/api.php/provide/vod/at/xml/", "searchable": 0},
    // {"key": "gone", "name": "已停站", "type": 1, "api": "./gone/api.php/provide/vod/"},
    {"key": "csp_Demo", "name": "要运行代码的站", "type": 3, "api": "csp_Demo", "jar": "./jar/demo.jar"},
    {"key": "remote", "name": "别的程序的站", "type": 4, "api": "./remote/api"},
  ],
  "parses": [
    {"name": "演示解析", "type": 1, "url": "./parse/json?url="},  // answers JSON with the film's address
    {"name": "演示网页解析", "type": 0, "url": "./parse/page?url=", "ext": {"flag": ["demoshare"]}},
  ],
  "rules": [
    // the demo advertisement's two segments: 6 s in all
    {"name": "演示广告", "hosts": ["127.0.0.1"], "regex": ["6"]},
    {"name": "页面嗅探", "hosts": ["example.invalid"], "script": ["document.querySelector('video')"]},
  ],
  "ads": ["ads.example.invalid", "track.example.invalid"],
}
)json";

// Rebuilt on every request from the film's playlist on disk; if that file is missing, the result
// is empty.
std::string AdPlaylist() {
    std::istringstream film(FilmFile("hls/index.m3u8"));
    std::string out;
    std::string line;
    int segments = 0;
    while (std::getline(film, line)) {
        // Drops a trailing CR, so playlists saved with CRLF line ends still give clean addresses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') {
            // The ad playlist sits under /media/ad/, so each of the film's segments is addressed
            // back to /media/hls/.
            out += "../hls/" + line + "\n";
            // Only the third segment triggers the insertion, so one advertisement group appears.
            // It is fenced by discontinuity tags because its clips are a different series.
            if (++segments == 3) {
                out += "#EXT-X-DISCONTINUITY\n";
                // kDemoAdSeconds / 3 clips of 3 s each: with 6 s, that is adv000.ts and adv001.ts.
                for (int i = 0; i < kDemoAdSeconds / 3; ++i)
                    out += "#EXTINF:3.000000,\n../adclips/adv00" + std::to_string(i) + ".ts\n";
                out += "#EXT-X-DISCONTINUITY\n";
            }
            continue;
        }
        // Tag lines and blank lines pass through unchanged.
        out += line + "\n";
    }
    return out;
}

}  // namespace

// playFrom and playUrl list the three lines in the same order: dead, ad, H.265. Each group is one
// episode as name$address. For origin O and episode E, playUrl is
// "E$O/media/dead/index.m3u8$$$E$O/media/ad/index.m3u8$$$E$O/media/h265.mp4".
DemoExtraLines DemoExtraLinesFor(const std::string& origin, const std::string& episodeName) {
    // The dead line first of the direct ones, so a play starts on it and
    // moves on by itself.
    return {"demodead$$$demoad$$$demoh265",
            episodeName + "$" + origin + "/media/dead/index.m3u8$$$" + episodeName + "$" + origin +
                "/media/ad/index.m3u8$$$" + episodeName + "$" + origin + "/media/h265.mp4"};
}

// Some handlers capture demo by reference, so demo must outlive the server's handling of requests.
void RegisterTvboxSite(DemoSites& demo) {
    httplib::Server& server = demo.server(Site::Sources);
    server.Get(kDemoTvboxPath, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kTvboxFile, "application/json; charset=utf-8");
    });
    server.Get("/media/ad/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(AdPlaylist(), "application/vnd.apple.mpegurl");
    });
    // Only names made of adv, digits and .ts match. Each is reported under "adclips" before the
    // file is read, so requests for missing clips are reported too.
    server.Get(R"(/media/adclips/(adv[0-9]+\.ts))", [&demo](const httplib::Request& req, httplib::Response& res) {
        demo.Report("adclips", req.matches[1].str());
        const std::string bytes = FilmFile("adclips/" + req.matches[1].str());
        if (bytes.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(bytes, "video/mp2t");
    });
    server.Get("/media/h265.mp4", [](const httplib::Request&, httplib::Response& res) {
        const std::string bytes = FilmFile("h265.mp4");
        if (bytes.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(bytes, "video/mp4");
    });
    // Always answers 404 with an HTML body, whatever the request carries.
    server.Get("/media/dead/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
    });
    server.Get("/parse/json", [&demo](const httplib::Request& req, httplib::Response& res) {
        // A share page of the resource sites is the film's HLS copy, as a
        // parse finds the media behind a page; anything else comes back as is.
        const std::string origin = demo.origin(Site::Sources);
        std::string url = req.get_param_value("url");
        // Only addresses under this site's own /share/ are swapped for the film's HLS playlist;
        // for example, O/share/abc becomes O/media/hls/index.m3u8.
        if (url.starts_with(origin + "/share/")) url = origin + "/media/hls/index.m3u8";
        std::string escaped;
        // Backslash-escapes quotes and backslashes and drops bytes below 0x20, so the address
        // stays one JSON string literal; the bytes of UTF-8 text pass through unchanged.
        for (char c : url) {
            if (c == '"' || c == '\\') escaped += '\\';
            if (static_cast<unsigned char>(c) >= 0x20) escaped += c;
        }
        res.set_content(R"({"code":200,"msg":"解析成功","url":")" + escaped + R"("})",
                        "application/json; charset=utf-8");
    });
    server.Get("/parse/page", [](const httplib::Request& req, httplib::Response& res) {
        std::string url;
        // Escapes quote, less-than and ampersand for the src attribute that the address is placed
        // in.
        for (char c : req.get_param_value("url")) {
            if (c == '"') url += "&quot;";
            else if (c == '<') url += "&lt;";
            else if (c == '&') url += "&amp;";
            else url += c;
        }
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>解析</title></head>"
                        "<body style=\"margin:0;background:#000\"><video src=\"" +
                            url + "\" controls autoplay style=\"width:100%;height:100%\"></video></body></html>",
                        "text/html; charset=utf-8");
    });
}

}  // namespace xinglan::demo
