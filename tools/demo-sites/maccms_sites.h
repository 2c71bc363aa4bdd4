#pragma once
// The demo's resource sites (MacCMS v10 collection API), all on the port of
// Site::Sources, told apart by path:
//   /json/api.php/provide/vod/          JSON, three classes of a few pages
//   /xml/api.php/provide/vod/at/xml/    XML, the same films under other ids
//   /latest/api.php/provide/vod/        JSON that ignores wd= and answers its latest films
//   /closed/api.php/provide/vod/        answers "closed", as a site that shut its API
// Every film has a share-page line first and a direct .m3u8 line second
// (the demo film's HLS copy, served here at /media/hls/index.m3u8, with no
// Referer rule); the share pages are at /share/<id>/<episode>.html. A film
// of the first class has three more direct lines between the two: a dead
// one, one with an advertisement and an H.265 one (demo-sites/tvbox_site.h).

#include <string>
#include <vector>

#include "net/sites.h"

namespace xinglan::demo {

class DemoSites;

inline constexpr int kSourceFilmsPerPage = 20;
inline constexpr int kSourceClassCount = 3;

// The sites as a sites file names them ("source.NAME = ADDRESS"), in order:
// 星澜资源 (JSON), 长河资源 (XML), 最新资源 (ignores wd), 已关闭 (closed).
std::vector<Sites::ResourceSite> DemoResourceSites(const std::string& origin);

// One film of a demo resource site; texts UTF-8.
struct DemoSourceFilm {
    std::string id;
    std::string name;
    std::string area;
    std::string actor;
    std::string classId;
    std::string playFrom;
    std::string playUrl;  // addresses under `origin`
};

// The class ids and names, in the sites' order.
std::vector<std::pair<std::string, std::string>> DemoSourceClasses();
// The films of class `classIndex` (0-based) of site `site` (0: JSON, 1: XML),
// in the order their pages list them.
std::vector<DemoSourceFilm> DemoSourceFilms(int site, int classIndex, const std::string& origin);

void RegisterMacCmsSites(DemoSites& demo);

}  // namespace xinglan::demo
