// The demo film catalogue and its torrent-page host. Every page is GBK with
// CR LF line ends, in the layout the program cuts: the film blocks of the
// category and search pages, the GvodUrls script variable and the cid/mc
// fragments of a film page. Nothing is stored: a film is made from its
// category and number whenever a page needs it.

#include "demo-sites/catalogue_site.h"

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "demo-sites/demo_sites.h"
#include "net/sites.h"
#include "text/text.h"

namespace xinglan::demo {
namespace {

// ---- The films ------------------------------------------------------------

enum class Kind { Film, Series, Variety, Anime };

// One catalogue tab, identified by its index in kCategories. That index is what every other
// function calls `tab`.
struct CategoryInfo {
    // Appears in the category URL as /GvodHtml/<pageId>.html and forms each film id as pageId *
    // 100000 + n. The film route reverses this with id / 100000 and id % 100000.
    int pageId;
    const char* caption;
    // Number of listing pages the pager announces. It also bounds the page numbers the category
    // route accepts.
    int pages;
    Kind kind;
    // Regions in proportion: each entry is one tenth of the films, except
    // that films numbered 3 modulo 10 in the film categories are 台湾's.
    std::array<const char*, 10> regions;
};

// Tab order. 电影 has 300 pages: enough for a harvest that crosses hundreds.
const std::array<CategoryInfo, 18> kCategories = {{
    {15,
     "电影",
     300,
     Kind::Film,
     {"中国大陆", "美国", "大陆", "台湾", "香港", "中国大陆", "韩国", "日本", "英国", "法国"}},
    {16,
     "电视剧",
     120,
     Kind::Series,
     {"中国大陆", "大陆", "韩国", "台湾", "美国", "中国大陆", "日本", "香港", "英国", "中国大陆"}},
    {8,
     "综艺片",
     22,
     Kind::Variety,
     {"中国大陆", "台湾", "韩国", "台湾", "中国大陆", "日本", "中国大陆", "香港", "韩国", "大陆"}},
    {1,
     "动作片",
     60,
     Kind::Film,
     {"美国", "香港", "中国大陆", "台湾", "中国香港", "韩国", "美国", "泰国", "大陆", "法国"}},
    {2,
     "喜剧片",
     48,
     Kind::Film,
     {"中国大陆", "香港", "美国", "台湾", "大陆", "日本", "韩国", "中国大陆", "英国", "印度"}},
    {3,
     "爱情片",
     40,
     Kind::Film,
     {"韩国", "中国大陆", "日本", "台湾", "美国", "法国", "中国大陆", "香港", "泰国", "欧美"}},
    {4,
     "科幻片",
     36,
     Kind::Film,
     {"美国", "美国", "中国大陆", "台湾", "欧美", "日本", "英国", "美国", "韩国", "其他"}},
    {5,
     "恐怖片",
     25,
     Kind::Film,
     {"泰国", "日本", "美国", "台湾", "韩国", "中国香港", "美国", "中国大陆", "西班牙", "欧美"}},
    {6,
     "剧情片",
     80,
     Kind::Film,
     {"中国大陆", "美国", "日本", "台湾", "法国", "中国大陆", "韩国", "英国", "意大利", "大陆"}},
    {13,
     "战争片",
     18,
     Kind::Film,
     {"中国大陆", "美国", "俄罗斯", "台湾", "德国", "英国", "中国大陆", "韩国", "欧美", "大陆"}},
    {14,
     "其他片",
     12,
     Kind::Film,
     {"其他", "中国大陆", "美国", "台湾", "日本", "澳大利亚", "加拿大", "大陆", "印度", "其他"}},
    {9,
     "国产剧",
     36,
     Kind::Series,
     {"中国大陆", "大陆", "中国大陆", "中国大陆", "大陆", "中国大陆", "中国大陆", "大陆", "中国大陆",
      "大陆"}},
    {10,
     "港台剧",
     20,
     Kind::Series,
     {"香港", "台湾", "中国香港", "台湾", "香港", "中国台湾", "香港", "台湾", "香港", "台湾"}},
    {11,
     "欧美剧",
     28,
     Kind::Series,
     {"美国", "英国", "美国", "欧美", "美国", "加拿大", "英国", "美国", "欧美", "法国"}},
    {12,
     "日韩剧",
     26,
     Kind::Series,
     {"韩国", "日本", "韩国", "日本", "韩国", "韩国", "日本", "韩国", "日本", "韩国"}},
    {17,
     "新马泰",
     6,
     Kind::Series,
     {"新加坡", "马来西亚", "泰国", "新加坡", "泰国", "马来西亚", "泰国", "新加坡", "泰国", "马来西亚"}},
    {7,
     "漫画",
     15,
     Kind::Anime,
     {"日本", "日本", "美国", "中国大陆", "日本", "日本", "大陆", "韩国", "日本", "美国"}},
    {21,
     "3D电影",
     3,
     Kind::Film,
     {"美国", "美国", "中国大陆", "美国", "欧美", "美国", "大陆", "美国", "英国", "美国"}},
}};

// Heads and tails combine into 40 × 40 = 1600 distinct titles. MakeTitle picks the head by combo %
// 40 and the tail by combo / 40.
constexpr std::array<const char*, 40> kTitleHeads = {
    "晨雾", "长夜", "北境", "孤城", "星河", "雨中", "南风", "白鹭", "寒江", "落日",
    "青石", "夜航", "远山", "归途", "深海", "烈火", "银月", "迷途", "梦中", "破晓",
    "无声", "流萤", "逆光", "雪线", "暗涌", "天际", "旧港", "风起", "半城", "断桥",
    "零点", "惊蛰", "沙丘", "灯塔", "春潮", "秋水", "野马", "铁骑", "雾都", "山海"};
constexpr std::array<const char*, 40> kTitleTails = {
    "之城", "来信", "往事", "行动",   "密码", "追踪", "少年", "归来", "传说", "档案",
    "迷局", "风暴", "人间", "誓言",   "旅人", "危机", "之歌", "列车", "故事", "秘境",
    "边缘", "猎手", "天空", "中的你", "之约", "回声", "救援", "奇缘", "计划", "之心",
    "时代", "兄弟", "游戏", "之夏",   "迷踪", "客栈", "信号", "彼岸", "战线", "之光"};
// Surnames and given names are joined into actor names, each picked by different bits of a
// per-actor hash in MakeFilm.
constexpr std::array<const char*, 24> kSurnames = {"林", "苏", "陈", "王", "李", "张", "赵", "周",
                                                   "吴", "郑", "顾", "沈", "韩", "杨", "许", "何",
                                                   "罗", "高", "梁", "宋", "唐", "叶", "程", "江"};
constexpr std::array<const char*, 30> kGivenNames = {
    "远",   "晴",   "默",   "一鸣", "子涵", "若曦", "浩然", "雨桐", "天佑", "思琪",
    "嘉怡", "志强", "晓明", "婉清", "立新", "可馨", "俊杰", "梦瑶", "少华", "欣然",
    "海峰", "丽君", "文博", "静怡", "国栋", "紫萱", "明轩", "雪莹", "建华", "安琪"};

// A 32-bit integer mixing hash; unsigned multiplication wraps. Every varying detail of a film,
// block or page is drawn from bits of Mix of its id, so the same id always yields the same film on
// every request.
std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The variety shows take turns, newest episode first. The first seven have
// 37 episodes, the other five 36: a search for a show fills two full pages
// and, for the first seven, one hit more.
constexpr std::array<const char*, 12> kShows = {"欢乐周末秀", "星光擂台", "开心厨房",   "周末嘉年华",
                                                "奇妙旅行团", "歌声传奇", "脱口秀之夜", "智力大比拼",
                                                "乡村大舞台", "夜话情感", "梦想起飞",   "萌宠总动员"};
// FilmCount adds 7 to 12 × 36 = 432, giving 439 episodes. Episodes 433..439 fall on shows 0..6 in
// week 36, which gives the first seven shows their 37th episode.
constexpr int kShowEpisodes = 36;

// Films of a category; the last page is a few films short of a full one.
int FilmCount(int tab) {
    // `tab` must be a valid index, as nothing here checks it. For 电影 (tab 0, 300 pages) the count
    // is 300 × kCatalogueFilmsPerPage − 3. For 动作片 (tab 3) it is 60 × kCatalogueFilmsPerPage − 6.
    // Since tab % 7 runs 0..6, a last page lacks 3 to 9 films.
    const CategoryInfo& c = kCategories[static_cast<std::size_t>(tab)];
    if (c.kind == Kind::Variety) return static_cast<int>(kShows.size()) * kShowEpisodes + 7;
    return c.pages * kCatalogueFilmsPerPage - 3 - tab % 7;
}

// Zero-pads a non-negative number below 100: 7 gives "07", 12 gives "12".
std::string Pad2(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "2013-MM-DD" of the day `daysBack` days before 2013-06-29.
std::string AirDate(int daysBack) {
    // The non-leap month table is used for every year, and stepping back a year always adds 365
    // days.
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Days before 06-29 sum to 31+28+31+30+31 = 151, plus 29 gives 180. So daysBack 0 leaves day
    // 180, which the month loop turns into "2013-06-29".
    int day = 180 - daysBack;  // 2013-06-29 is day 180 of the year
    int year = 2013;
    // Crosses into earlier years. With daysBack 200, day is −20 and becomes 345 in 2012. The month
    // loop then subtracts January through November (334), leaving "2012-12-11".
    while (day < 1) {
        --year;
        day += 365;
    }
    int month = 0;
    while (day > kMonthDays[month]) day -= kMonthDays[month++];
    return std::to_string(year) + "-" + Pad2(month + 1) + "-" + Pad2(day);
}

// The newest 电视剧 is a series of two short episodes: the demo cores play
// a link that names a short film (短片) as a film of a few seconds.
constexpr int kShortSeriesTab = 1;
// Only film 1 of tab 1 (电视剧) is the short series; its title, status, episode count and addresses
// all branch on this test.
bool IsShortSeries(int tab, int n) { return tab == kShortSeriesTab && n == 1; }

// Titles are rebuilt from (tab, n) alone. CatalogueSearch relies on this, calling MakeTitle for
// every film without building the films.
std::string MakeTitle(int tab, int n) {
    if (IsShortSeries(tab, n)) return "星澜短片";
    // Variety films rotate through the 12 shows; the week counts back from the newest airing. For
    // n = 1, show 0 airs on AirDate(0), giving "欢乐周末秀 2013-06-29". For n = 13, show 0 airs on
    // AirDate(7), giving "2013-06-22". The show % 7 offset makes shows 7..11 share air days with
    // shows 0..4.
    if (kCategories[static_cast<std::size_t>(tab)].kind == Kind::Variety) {
        const int show = (n - 1) % static_cast<int>(kShows.size());
        const int week = (n - 1) / static_cast<int>(kShows.size());
        return std::string(kShows[static_cast<std::size_t>(show)]) + " " + AirDate(week * 7 + show % 7);
    }
    // 7 and 1600 share no factor, so 1600 consecutive n in one tab hit 1600 different combos. For
    // tab 0 and n = 1, combo is 7, giving head "白鹭" plus tail "之城".
    const int combo = (n * 7 + tab * 131) % 1600;
    std::string title = std::string(kTitleHeads[static_cast<std::size_t>(combo % 40)]) +
                        kTitleTails[static_cast<std::size_t>(combo / 40)];
    // Past 1600 films the combos repeat, so a number is appended. For tab 0 and n = 1601, combo is
    // again 7 and the title becomes "白鹭之城2".
    if (const int sequel = (n - 1) / 1600 + 1; sequel > 1) title += std::to_string(sequel);
    return title;
}

// Film n (1 is the newest, first on page 1) of the category of `tab`.
DemoFilm MakeFilm(int tab, int n) {
    const CategoryInfo& c = kCategories[static_cast<std::size_t>(tab)];
    // Hashes the same value as f.id. Block and the film page therefore see the same h that chose
    // region, actors and status.
    const std::uint32_t h = Mix(static_cast<std::uint32_t>(c.pageId * 100000 + n));
    DemoFilm f;
    f.tab = tab;
    f.id = c.pageId * 100000 + n;
    f.title = MakeTitle(tab, n);

    // In Film categories every film numbered 3 modulo 10 is given 台湾. The low hash bit chooses
    // between the two spellings.
    if (c.kind == Kind::Film && n % 10 == 3) {
        f.region = (h & 1) ? "台湾" : "中国台湾";
    } else {
        // Film categories keep 台湾 to one film in ten; the slot names it only here.
        std::size_t slot = h % 10;
        // Hashed picks are moved off slot 3 in Film categories, so only the n % 10 rule above
        // supplies the slot-3 region.
        if (c.kind == Kind::Film && slot == 3) slot = 0;
        f.region = c.regions[slot];
    }

    // Every 23rd film has an empty actor string. Block then drops the 主演 paragraph on search
    // pages, and the film page shows 未知.
    if (n % 23 != 0) {
        // Bit 8 of the hash gives two or three actors.
        const int count = 2 + static_cast<int>(h >> 8) % 2;
        for (int i = 0; i < count; ++i) {
            // Each actor gets its own hash of h offset by i × 977, so the slots draw independent
            // name pairs; duplicates are not excluded.
            const std::uint32_t a = Mix(h + static_cast<std::uint32_t>(i) * 977U);
            if (i) f.actors += " ";
            f.actors +=
                std::string(kSurnames[a % kSurnames.size()]) + kGivenNames[(a >> 8) % kGivenNames.size()];
        }
    }

    switch (c.kind) {
        case Kind::Film: {
            static constexpr std::array<const char*, 5> kStatus = {"HD", "BD", "DVD", "HD国语", "TC"};
            f.status = kStatus[(h >> 4) % kStatus.size()];
            break;
        }
        case Kind::Series:
        case Kind::Anime: {
            // Episodes fall in 8..40.
            const int episodes = 8 + static_cast<int>(h >> 12) % 33;
            // When (h >> 3) % 3 is non-zero (two values in three) the series is complete, as
            // "全N集". Otherwise it is still airing at N/2 + 1; for example, 20 episodes gives
            // "更新至11集".
            f.status = IsShortSeries(tab, n) ? "全2集"
                       : (h >> 3) % 3        ? "全" + std::to_string(episodes) + "集"
                                             : "更新至" + std::to_string(episodes / 2 + 1) + "集";
            break;
        }
        case Kind::Variety: {
            // Takes the "YYYY-MM-DD" after the title's last space and drops the dashes:
            // "2013-06-22" becomes "更新至20130622期".
            const std::string date = f.title.substr(f.title.rfind(' ') + 1);
            f.status = "更新至" + date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) + "期";
            break;
        }
    }
    // Matches the /film/(\d+).html route, which splits the id back into tab and number.
    f.pageAddress = "/film/" + std::to_string(f.id) + ".html";
    return f;
}

// Linear search over the 18 categories. Returns −1 for an unknown page id, which every caller
// turns into a 404.
int TabOfPageId(int pageId) {
    for (std::size_t t = 0; t < kCategories.size(); ++t)
        if (kCategories[t].pageId == pageId) return static_cast<int>(t);
    return -1;
}

// ---- Pages ----------------------------------------------------------------

// Pages are written with "\n" and sent with CR LF, as GBK.
std::string Wire(const std::string& utf8) {
    // The reserve adds one sixteenth as a guess for the inserted CRs.
    std::string crlf;
    crlf.reserve(utf8.size() + utf8.size() / 16);
    for (char ch : utf8) {
        // A '\n' byte never occurs inside a multi-byte UTF-8 sequence, so adding '\r' byte by byte
        // is done before the text is handed to Gbk.
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return Gbk(crlf);
}

// Every page goes through here, so all responses get the same CR LF conversion and content type.
// The content type matches the meta tag that Head writes.
void SendGbk(httplib::Response& res, const std::string& utf8, int status = 200) {
    res.status = status;
    res.set_content(Wire(utf8), "text/html; charset=gb2312");
}

// `title` is inserted as is, with the site name appended. The caller builds the page body after
// this opening.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n"
           "<title>" +
           title +
           " - 星澜片库</title>\n"
           "<style>\n"
           "body { margin: 0; font: 13px/1.6 \"SimSun\", \"WenQuanYi Micro Hei\", sans-serif; color: #333; "
           "}\n"
           ".nav { background: #0071bc; padding: 6px 12px; } .nav a { color: #fff; margin-right: 12px; }\n"
           ".list li { list-style: none; float: left; width: 180px; height: 300px; margin: 8px; }\n"
           ".pages { clear: both; padding: 12px; }\n"
           "</style>\n</head>\n<body>\n";
}

// Category links always use the page-1 form without "_1", which is the only form the category
// route accepts for page 1. The search form's searchtype field is never read by the search
// handler.
std::string Nav() {
    std::string nav = "<div class=\"nav\"><a href=\"/\">首页</a>";
    for (const CategoryInfo& c : kCategories)
        nav += "<a href=\"/GvodHtml/" + std::to_string(c.pageId) + ".html\">" + c.caption + "</a>";
    return nav +
           "<form action=\"/search.asp\" method=\"get\"><input type=\"text\" name=\"searchword\" />"
           "<input type=\"hidden\" name=\"searchtype\" value=\"-1\" /><input type=\"submit\" value=\"搜索\" "
           "/>"
           "</form></div>\n";
}

// One film block, exactly as the site's template writes it. A search page
// leaves out the 主演 paragraph of a film without actors.
std::string Block(const DemoFilm& f, bool searchPage) {
    // Score, year and star class come only from the film id, so a film's block is identical on
    // category and search pages.
    const std::uint32_t h = Mix(static_cast<std::uint32_t>(f.id));
    // The 22- and 24-space indents and the tab before <h1> are part of the block layout the
    // program cuts.
    const std::string indent22(22, ' ');
    const std::string indent24(24, ' ');
    // The score runs 5.0 to 9.9: h % 5 gives the whole part and (h >> 3) % 10 the decimal.
    std::string b = "<li> <a href=\"" + f.pageAddress + "\" class=\"i\"><img src=\"/pic/" +
                    std::to_string(f.id) + ".jpg\" alt=\"" + f.title +
                    "\" /><em class=\"green_score\"><em class=\"fenshu\">" + std::to_string(5 + h % 5) +
                    "<sup>." + std::to_string((h >> 3) % 10) + "</sup></em></em><em class=\"v\">" + f.status +
                    "</em></a>\n";
    b += indent22 + "<div class=\"info\">\n";
    // The year falls in 1998..2013.
    b += indent22 + "\t<h1 class=\"c0071bc\"><a href=\"" + f.pageAddress + "\">" + f.title + "</a><em>" +
         std::to_string(1998 + static_cast<int>(h >> 5) % 16) + "</em></h1>\n";
    // The star class is one of star20, star30, star40 or star50, because % binds before * and the
    // value is ((h >> 7) % 4) × 10.
    b += indent24 + "<div class=\"star\"><p class=\"star" + std::to_string(20 + (h >> 7) % 4 * 10) +
         "\"></p></div>\n";
    // Category pages keep an empty "<p>主演：</p>" for films without actors; only search pages omit
    // it.
    if (!(searchPage && f.actors.empty())) b += indent24 + "<p>主演：" + f.actors + "</p>\n";
    b += indent24 + "<p><b>状态：" + f.status + "</b><b>地区：" + f.region + "</b></p>\n";
    b += indent22 + "</div>\n</li>\n";
    return b;
}

// `page` must lie between 1 and the category's page count, which the route checks before calling.
std::string CategoryPageHtml(int tab, int page) {
    const CategoryInfo& c = kCategories[static_cast<std::size_t>(tab)];
    std::string html = Head(std::string(c.caption) + " 第" + std::to_string(page) + "页") + Nav();
    html += "<div class=\"list\"><ul>\n";
    for (const DemoFilm& f : CatalogueFilms(tab, page)) html += Block(f, false);
    html += "</ul></div>\n<div class=\"pages\">";
    // Page 1 links have no suffix and later pages use "_n". For 电影 (page id 15), page 2 links 首页
    // and 上一页 to /GvodHtml/15.html, then 下一页 to 15_3.html and 尾页 to 15_300.html.
    const auto link = [&](int n, const std::string& text) {
        const std::string href =
            "/GvodHtml/" + std::to_string(c.pageId) + (n > 1 ? "_" + std::to_string(n) : "") + ".html";
        return "<a href=\"" + href + "\">" + text + "</a> ";
    };
    // The first page carries no 首页 or 上一页 links, and the last page carries no 下一页 or 尾页 links, so
    // the pager's link set marks the ends of a category.
    if (page > 1) html += link(1, "首页") + link(page - 1, "上一页");
    html += "第" + std::to_string(page) + "/" + std::to_string(c.pages) + "页 ";
    if (page < c.pages) html += link(page + 1, "下一页") + link(c.pages, "尾页");
    html += "</div>\n</body>\n</html>\n";
    return html;
}

// Sent with status 404, with the usual head and navigation.
std::string NotFoundHtml() {
    return Head("页面不存在") + Nav() +
           "<div class=\"error\"><h1>404 "
           "页面不存在</h1><p>您访问的页面已删除或不存在。</p></div>\n</body>\n</html>\n";
}

// A bare page without Head or Nav, sent with status 200. The search handler returns it for
// requests it refuses.
std::string NotObtainableHtml() {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=gb2312\" />\n"
           "<title>错误：您所请求的网址（URL）无法获取</title>\n</head>\n<body>\n"
           "<h2>错误</h2>\n<h3>您所请求的网址（URL）无法获取</h3>\n"
           "<p>服务器暂时无法处理您的请求，请稍后再试。</p>\n</body>\n</html>\n";
}

// The count line shows the total number of hits, while the list shows only this page's slice of
// kCatalogueSearchHitsPerPage blocks.
std::string SearchPageHtml(const std::string& keyword, int page, const std::vector<DemoFilm>& hits) {
    std::string html = Head("搜索：" + keyword) + Nav();
    html += "<div class=\"sresult\">搜索“" + keyword + "”共找到 " + std::to_string(hits.size()) +
            " 部影片</div>\n";
    html += "<div class=\"list\"><ul>\n";
    // The caller guarantees page ≥ 1, so the subtraction cannot go negative.
    const std::size_t first = static_cast<std::size_t>(page - 1) * kCatalogueSearchHitsPerPage;
    for (std::size_t i = first; i < hits.size() && i < first + kCatalogueSearchHitsPerPage; ++i)
        html += Block(hits[i], true);
    // The no-result line appears only when the whole search is empty. A page past the last hit
    // never reaches here, because the handler refuses it.
    if (hits.empty()) html += "<li class=\"none\">对不起，没有找到相关影片。</li>\n";
    html += "</ul></div>\n</body>\n</html>\n";
    return html;
}

// ---- Film pages -----------------------------------------------------------

struct Tag {
    // The text inside the brackets, placed before the domain.
    const char* label;
    // Values 1..9 index sites.tagDomains from 1.
    int domain;  // 0 the catalogue's own, 1..9 D1..D9
};
// TagText picks an entry by pick % 10. The label text repeats across entries while the domains
// differ.
constexpr std::array<Tag, 10> kTags = {{{"迅雷下载", 1},
                                        {"迅雷下载", 0},
                                        {"迅播影院", 2},
                                        {"久久影视", 3},
                                        {"迅雷下载", 4},
                                        {"爱迅播", 5},
                                        {"潇湘电影", 6},
                                        {"久久爱影院", 7},
                                        {"迅播影院", 8},
                                        {"迅雷下载", 9}}};

// Domain 0, or an index past the configured tag domains, falls back to the catalogue domain. Pick
// 12 selects entry 2 and yields "[迅播影院" + tagDomains[1] + "]" when at least two tag domains exist.
std::string TagText(const Sites& sites, std::uint32_t pick) {
    const Tag& tag = kTags[pick % kTags.size()];
    const std::size_t d = static_cast<std::size_t>(tag.domain);
    const std::string domain = d == 0                         ? sites.catalogueDomain
                               : d <= sites.tagDomains.size() ? sites.tagDomains[d - 1]
                                                              : sites.catalogueDomain;
    return std::string("[") + tag.label + domain + "]";
}

// Uses its own hash (id × 31), separate from the film and page hashes. The same film always gets
// the same host, tag, versions and episode count.
std::vector<std::string> DownloadAddresses(const DemoFilm& f, const Sites& sites) {
    const std::uint32_t h = Mix(static_cast<std::uint32_t>(f.id) * 31U);
    // The host number runs xz1..xz6.
    const std::string host = "ftp://dy:dy@xz" + std::to_string(1 + h % 6) + ".demo-ftp.example:2012/";
    const std::string tag = TagText(sites, h >> 4);
    static constexpr std::array<const char*, 3> kExt = {".rmvb", ".mkv", ".mp4"};
    std::vector<std::string> out;
    const Kind kind = kCategories[static_cast<std::size_t>(f.tab)].kind;
    if (kind == Kind::Series || kind == Kind::Anime) {
        // id % 100000 recovers the film number n.
        const bool shortSeries = IsShortSeries(f.tab, f.id % 100000);
        // Episodes run 2 for the short series and 4..12 otherwise, independent of the episode
        // count in f.status. Episode numbers are zero-padded: "第01集".
        const int episodes = shortSeries ? 2 : 4 + static_cast<int>(h >> 9) % 9;
        // Episodes use only the first two extensions.
        const char* ext = kExt[(h >> 2) % 2];
        for (int e = 1; e <= episodes; ++e) out.push_back(host + tag + f.title + "第" + Pad2(e) + "集" + ext);
    } else {
        static constexpr std::array<const char*, 4> kQuality = {"BD1280高清国语中字", "HD720P中英双字",
                                                                "DVD国粤双语", "HD1080P蓝光"};
        // One to three versions. Quality and extension both step with v, so consecutive versions
        // differ in both.
        const int versions = 1 + static_cast<int>(h >> 11) % 3;
        for (int v = 0; v < versions; ++v)
            out.push_back(host + tag + f.title + "." + kQuality[(h + static_cast<std::uint32_t>(v)) % 4] +
                          kExt[((h >> 6) + static_cast<std::uint32_t>(v)) % 3]);
        // Some sites' mirrors carry no title tag at all.
        if ((h >> 13) % 7 == 0)
            out.push_back("http://down.demo-mirror.example/movie/" + std::to_string(f.id) + ".mkv");
    }
    return out;
}

// Both CatalogueFilmPage and LastAddressUnclosed hash with this, so they agree about the same
// film.
std::uint32_t PageHash(const DemoFilm& f) { return Mix(static_cast<std::uint32_t>(f.id) * 131U); }

// The footer ornament closes the last address when the script leaves it open.
bool LastAddressUnclosed(const DemoFilm& f, const DemoFilmPage& page) {
    // Only when (hash % 5) equals 1 and the page has script addresses. A torrent-only page never
    // drops a separator.
    return !page.scriptAddresses.empty() && PageHash(f) % 5 == 1;
}

// Builds the page from CatalogueFilmPage, so the served HTML and the value the public function
// returns carry the same addresses and torrents.
std::string FilmPageHtml(const DemoFilm& f, const Sites& sites) {
    const DemoFilmPage page = CatalogueFilmPage(f, sites);
    const bool unclosedLast = LastAddressUnclosed(f, page);

    std::string html = Head(f.title) + Nav();
    html += "<div class=\"film\">\n<h1>" + f.title + "</h1>\n";
    html += "<p>主演：" + (f.actors.empty() ? std::string("未知") : f.actors) + "</p>\n";
    html += "<p>地区：" + f.region + "　状态：" + f.status + "</p>\n";
    html += "<p class=\"intro\">剧情：" + f.title + "讲述了一段发生在" + f.region +
            "的故事。面对突如其来的变故，主人公必须在有限的时间里做出选择，而每一个选择都将改变身边人的命运。"
            "</p>\n</div>\n";

    html += "<div class=\"play\">\n<script type=\"text/javascript\">var GvodUrls = \"";
    // Each address is followed by "###". With A and B the value is "A###B###". When the last
    // address is left open it is "A###B", and the only following "###" is the footer comment added
    // further down.
    for (std::size_t i = 0; i < page.scriptAddresses.size(); ++i) {
        html += page.scriptAddresses[i];
        if (i + 1 < page.scriptAddresses.size() || !unclosedLast) html += "###";
    }
    html += "\";</script>\n<script type=\"text/javascript\" src=\"/js/gvod.js\"></script>\n</div>\n";

    // Torrent-only and address-only pages both occur. The section is omitted when there are no
    // torrents.
    if (!page.torrents.empty()) {
        html += "<div class=\"bt\"><h2>种子下载</h2><ul>\n";
        for (std::size_t k = 0; k < page.torrents.size(); ++k) {
            // Inputs are numbered bt1, bt2… in torrent order. Each holds "cid=<cid>&mc=<mc>" for
            // the torrent-page host.
            const auto& [cid, mc] = page.torrents[k];
            const std::string n = std::to_string(k + 1);
            html += "<li><input type=\"hidden\" name=\"bt" + n + "\" value=\"cid=" + cid + "&mc=" + mc +
                    "\"/><a href=\"javascript:;\" class=\"btdown\">" + f.title + " 种子" + n + "</a></li>\n";
        }
        html += "</ul></div>\n";
    }
    if (unclosedLast) html += "<!-- ### 广告位 -->\n";
    html += "<div class=\"foot\">星澜片库 · 仅供演示 · 本站影片均为虚构</div>\n</body>\n</html>\n";
    return html;
}

// `mc` must be non-empty, or the loop never ends; the bt route's hex pattern requires at least one
// digit. A 16-character mc is repeated to 48 and cut to 40 for the magnet hash.
std::string BtPageHtml(const std::string& cid, const std::string& mc) {
    std::string hash = mc;
    while (hash.size() < 40) hash += mc;
    hash.resize(40);
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=gb2312\" />\n"
           "<title>种子下载 " +
           cid +
           "</title>\n</head>\n<body>\n<h1>种子下载</h1>\n"
           "<p>资源编号：" +
           cid + "</p>\n<p><a href=\"magnet:?xt=urn:btih:" + hash +
           "\">磁力链接</a></p>\n"
           "<p><a href=\"/" +
           cid + "/" + mc + ".torrent\">下载种子文件</a></p>\n</body>\n</html>\n";
}

// ---- Requests -------------------------------------------------------------

int ToInt(std::string_view text, int fallback) {
    // Nine digits stay below INT_MAX (999,999,999 < 2,147,483,647). Empty input, longer input,
    // signs or any non-digit give the fallback.
    if (text.empty() || text.size() > 9) return fallback;
    int n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return fallback;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// Returns −1 for anything not a hex digit, which callers test before using the value.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Writes one code point as one to four UTF-8 bytes, chosen by its range.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The inverse of the script escape the program applies (%uXXXX and %XX), as UTF-8.
std::string ScriptUnescape(std::string_view text) {
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs four characters after "%u". A short or non-hex form falls to the %XX test, which
        // fails on 'u', so the '%' is kept literally.
        if (text[i] == '%' && i + 5 < text.size() && text[i + 1] == 'u') {
            int v = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int d = HexValue(text[i + k]);
                // A bad digit clears ok. The garbage value v then gets pushed on no path.
                ok = ok && d >= 0;
                v = v * 16 + d;
            }
            if (ok) {
                units.push_back(static_cast<std::uint32_t>(v));
                i += 5;
                continue;
            }
        }
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            // A %XX escape becomes a code point below 0x100, not a raw byte. So "%E4" becomes
            // U+00E4, written as two UTF-8 bytes.
            units.push_back(static_cast<std::uint32_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
            continue;
        }
        // Unescaped bytes are also taken one by one as code points below 0x100. Raw non-ASCII
        // bytes are therefore re-encoded, not passed through.
        units.push_back(static_cast<unsigned char>(text[i]));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        // A high surrogate followed by a low one becomes one code point. For D83D DE00: (0x3D <<
        // 10) + 0x200 + 0x10000 = 0x1F600. Unpaired surrogates are written as they are.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        AppendUtf8(out, cp);
    }
    return out;
}

// The raw value of `key` in the target's query, undecoded.
std::string RawQueryValue(const std::string& target, const std::string& key) {
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::size_t at = q + 1;
    // The ≤ lets a trailing '&' yield a final empty pair, and then stops at size + 1.
    while (at <= target.size()) {
        std::size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string_view pair(target.data() + at, end - at);
        // Comparing key plus '=' keeps "page" from matching a pair such as "pages=3".
        if (pair.substr(0, key.size() + 1) == key + "=") return std::string(pair.substr(key.size() + 1));
        at = end + 1;
    }
    return {};
}

// Guards every access to the Controls map.
std::mutex gControlsMutex;
// A function-local static, keyed by the DemoSites address. Entries are replaced but never erased
// here.
std::map<const DemoSites*, std::shared_ptr<CatalogueControl>>& Controls() {
    static std::map<const DemoSites*, std::shared_ptr<CatalogueControl>> controls;
    return controls;
}

void HoldWhile(const std::function<bool()>& held) {
    // Polls every 2 ms while `held` is true and gives up after 30000 polls. That is about 60 s of
    // requested sleep; real time can be longer.
    for (int waited = 0; held() && waited < 60000; waited += 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Holds a category or search request for as long as holdPages is set.
void HoldWhileAsked(const CatalogueControl& control) {
    HoldWhile([&] { return control.holdPages.load(); });
}

// The knobs of one DemoSites; `fresh` replaces those of an earlier one that
// lived at the same address.
std::shared_ptr<CatalogueControl> ControlOf(DemoSites& demo, bool fresh = false) {
    std::lock_guard lock(gControlsMutex);
    auto& slot = Controls()[&demo];
    if (!slot || fresh) slot = std::make_shared<CatalogueControl>();
    return slot;
}

}  // namespace

// Returns 0 for a tab outside kCategories, so page checks against it reject every page.
int CataloguePageCount(int tab) {
    return tab >= 0 && tab < static_cast<int>(kCategories.size())
               ? kCategories[static_cast<std::size_t>(tab)].pages
               : 0;
}

// Returns nothing for a page outside 1..page count, which also covers an invalid tab. The last
// page stops at FilmCount.
std::vector<DemoFilm> CatalogueFilms(int tab, int page) {
    std::vector<DemoFilm> films;
    if (page < 1 || page > CataloguePageCount(tab)) return films;
    const int first = (page - 1) * kCatalogueFilmsPerPage + 1;
    const int last = std::min(page * kCatalogueFilmsPerPage, FilmCount(tab));
    for (int n = first; n <= last; ++n) films.push_back(MakeFilm(tab, n));
    return films;
}

// Matches the UTF-8 keyword as a substring of titles only. Hits come in tab order, newest first
// within each tab. Every title is rebuilt on each call. For example, "星光擂台" yields its 37 episodes
// plus any other title containing those bytes.
std::vector<DemoFilm> CatalogueSearch(std::string_view keywordUtf8) {
    std::vector<DemoFilm> hits;
    if (keywordUtf8.empty()) return hits;
    for (int tab = 0; tab < static_cast<int>(kCategories.size()); ++tab) {
        const int count = FilmCount(tab);
        for (int n = 1; n <= count; ++n)
            if (MakeTitle(tab, n).find(keywordUtf8) != std::string::npos) hits.push_back(MakeFilm(tab, n));
    }
    return hits;
}

DemoFilmPage CatalogueFilmPage(const DemoFilm& film, const Sites& sites) {
    const std::uint32_t h = PageHash(film);
    DemoFilmPage page;
    // One film in nine has no ready address, only its torrents.
    const bool noScriptAddresses = h % 9 == 0 && film.id != CatalogueShortSeries().id;
    if (!noScriptAddresses) page.scriptAddresses = DownloadAddresses(film, sites);
    // Zero to three torrents.
    int torrents = static_cast<int>((h >> 5) % 4);
    // A film without script addresses always gets at least one torrent.
    if (noScriptAddresses && torrents == 0) torrents = 1;
    for (int k = 1; k <= torrents; ++k) {
        const std::uint32_t t = Mix(h + static_cast<std::uint32_t>(k));
        // Two 8-digit uppercase hex words plus the terminator fill 17 chars. The cid is id × 10 +
        // k.
        char mc[17];
        std::snprintf(mc, sizeof mc, "%08X%08X", t, Mix(t));
        page.torrents.emplace_back(std::to_string(film.id * 10 + k), mc);
    }
    return page;
}

// Tab 1, film 1: the film IsShortSeries marks.
DemoFilm CatalogueShortSeries() { return MakeFilm(kShortSeriesTab, 1); }

std::vector<std::string> CatalogueShows() { return {kShows.begin(), kShows.end()}; }

// The reference points into the control that the map holds. It changes when RegisterCatalogueSite
// installs a fresh one for this DemoSites.
CatalogueControl& CatalogueSiteControl(DemoSites& demo) { return *ControlOf(demo); }

// Registration always installs a fresh control, so knobs left over from an earlier DemoSites at
// the same address do not carry over. Handlers capture `demo` by reference, so it must outlive
// both servers.
void RegisterCatalogueSite(DemoSites& demo) {
    httplib::Server& site = demo.server(Site::Catalogue);
    httplib::Server& bt = demo.server(Site::BtPages);
    const std::shared_ptr<CatalogueControl> control = ControlOf(demo, /*fresh=*/true);
    // A reused connection otherwise waits out the client's delayed ACK on
    // every page (Nagle holds back the body behind the headers).
    site.set_tcp_nodelay(true);
    bt.set_tcp_nodelay(true);
    // Stopping the site waits for idle kept-alive connections to time out.
    site.set_keep_alive_timeout(1);
    bt.set_keep_alive_timeout(1);

    // The home page lists page 1 of tab 0 with no pager. It ignores the hold and delay knobs.
    site.Get("/", [&demo](const httplib::Request& req, httplib::Response& res) {
        demo.Report(kCatalogueChannel, req.target);
        std::string html = Head("首页") + Nav() + "<div class=\"list\"><ul>\n";
        for (const DemoFilm& f : CatalogueFilms(0, 1)) html += Block(f, false);
        SendGbk(res, html + "</ul></div>\n</body>\n</html>\n");
    });

    site.Get(R"(/GvodHtml/(\d+)(?:_(\d+))?\.html)",
             [&demo, control](const httplib::Request& req, httplib::Response& res) {
                 demo.Report(kCatalogueChannel, req.target);
                 // A hold is waited out first; the configured delay applies only after it ends.
                 HoldWhileAsked(*control);
                 if (const int delay = control->categoryPageDelayMs.load(); delay > 0)
                     std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                 // An id of more than nine digits gives −1, which TabOfPageId maps to −1 and then
                 // to a 404.
                 const int tab = TabOfPageId(ToInt(req.matches[1].str(), -1));
                 const std::string pageText = req.matches[2].str();
                 // Page 1 has no "_1" form on this site.
                 const int page = pageText.empty() ? 1 : (pageText == "1" ? -1 : ToInt(pageText, -1));
                 if (tab < 0 || page < 1 || page > CataloguePageCount(tab))
                     return SendGbk(res, NotFoundHtml(), 404);
                 SendGbk(res, CategoryPageHtml(tab, page));
             });

    site.Get("/search.asp", [&demo, control](const httplib::Request& req, httplib::Response& res) {
        demo.Report(kCatalogueChannel, req.target);
        HoldWhileAsked(*control);
        // Reads the raw target, so ScriptUnescape sees the %uXXXX escapes before any other
        // decoding.
        const std::string keyword = ScriptUnescape(RawQueryValue(req.target, "searchword"));
        // A missing or non-numeric page means page 1.
        const int page = ToInt(RawQueryValue(req.target, "page"), 1);
        const std::vector<DemoFilm> hits = CatalogueSearch(keyword);
        const int pages =
            static_cast<int>((hits.size() + kCatalogueSearchHitsPerPage - 1) / kCatalogueSearchHitsPerPage);
        // The site cannot serve an empty word or a page past the results.
        if (keyword.empty() || page < 1 || (page > 1 && page > pages))
            return SendGbk(res, NotObtainableHtml());
        SendGbk(res, SearchPageHtml(keyword, page, hits));
    });

    site.Get(R"(/film/(\d+)\.html)", [&demo, control](const httplib::Request& req, httplib::Response& res) {
        demo.Report(kCatalogueChannel, req.target);
        const int id = ToInt(req.matches[1].str(), -1);
        // Only the request for the film whose id equals heldFilmId waits. The id > 0 test keeps an
        // unparsable id from matching.
        HoldWhile([&] { return id > 0 && control->heldFilmId.load() == id; });
        // The id splits back as in MakeFilm: /film/1500042.html gives page id 15, tab 0, film 42.
        const int tab = id < 0 ? -1 : TabOfPageId(id / 100000);
        const int n = id < 0 ? 0 : id % 100000;
        if (tab < 0 || n < 1 || n > FilmCount(tab)) return SendGbk(res, NotFoundHtml(), 404);
        SendGbk(res, FilmPageHtml(MakeFilm(tab, n), demo.sites()));
    });

    // Any digits and hex are accepted and echoed back, with no check against the catalogue and no
    // hold.
    bt.Get(R"(/(\d+)/([0-9A-Fa-f]+))", [&demo](const httplib::Request& req, httplib::Response& res) {
        demo.Report(kBtPagesChannel, req.target);
        SendGbk(res, BtPageHtml(req.matches[1].str(), req.matches[2].str()));
    });
}

}  // namespace xinglan::demo
