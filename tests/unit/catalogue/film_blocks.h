#pragma once
// Film blocks of a category or search page, in the catalogue's layout, for
// the catalogue's tests. Every piece of the layout can be broken on purpose.

#include <string>

#include "text/text.h"

namespace xinglan::testing {

struct BlockLayout {
    int infoIndent = 22;  // spaces before the info div and the h1 line
    bool h1Tab = true;    // the tab after those spaces on the h1 line
    int detailIndent = 24;
    std::string colon = "：";  // UTF-8; the site writes the full-width colon
    std::string lineBreak = "\r\n";
    std::string infoClass = "info";
    bool withActors = true;
};

struct Film {
    std::string title;  // UTF-8
    std::string region;
    std::string actors;
    std::string pageAddress;
    std::string posterHref = {};  // the poster's link; the page address when empty
};

// One block as GBK text, preceded by "<li> " as the site writes it.
inline std::string Block(const Film& f, const BlockLayout& l = {}) {
    const std::string nl = l.lineBreak;
    const std::string poster = f.posterHref.empty() ? f.pageAddress : f.posterHref;
    std::string b = "<li> <a href=\"" + poster + "\" class=\"i\"><img src=\"/pic/" + f.pageAddress +
                    ".jpg\" alt=\"" + f.title +
                    "\" /><em class=\"green_score\"><em class=\"fenshu\">7<sup>.5</sup></em></em>"
                    "<em class=\"v\">HD</em></a>";
    b +=
        nl + std::string(static_cast<std::size_t>(l.infoIndent), ' ') + "<div class=\"" + l.infoClass + "\">";
    b += nl + std::string(static_cast<std::size_t>(l.infoIndent), ' ') + (l.h1Tab ? "\t" : "") +
         "<h1 class=\"c0071bc\"><a href=\"" + f.pageAddress + "\">" + f.title + "</a><em>2012</em></h1>";
    const std::string d(static_cast<std::size_t>(l.detailIndent), ' ');
    b += nl + d + "<div class=\"star\"><p class=\"star40\"></p></div>";
    if (l.withActors) b += nl + d + "<p>主演" + l.colon + f.actors + "</p>";
    b += nl + d + "<p><b>状态" + l.colon + "完结</b><b>地区" + l.colon + f.region + "</b></p>";
    b += nl + "                      </div>" + nl + "</li>" + nl;
    return Gbk(b);
}

inline std::string Page(const std::string& blocksGbk) {
    return Gbk("<html>\r\n<head><meta charset=\"gb2312\"><title>片库</title></head>\r\n<body><ul>\r\n") +
           blocksGbk + "</ul></body></html>\r\n";
}

}  // namespace xinglan::testing
