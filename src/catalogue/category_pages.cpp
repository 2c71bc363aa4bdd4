/*
 * Holds the catalogue's category tabs and the addresses of their pages. A table maps each tab to
 * the site's page id and says whether a harvest may walk it. CategoryPageAddress builds page
 * addresses from that table. ParseListPage matches a page against the exact GBK layout of its film
 * blocks and yields one FilmRecord per block. RegionMatches filters those records by region for
 * the harvest.
 */
#include "catalogue/category_pages.h"

#include "catalogue/gbk_scan.h"
#include "text/text.h"

namespace xinglan {

const std::array<Category, kCategoryCount>& Categories() {
    // Rows are in tab order and the page ids are not; only the first eleven rows are harvestable.
    static constexpr std::array<Category, kCategoryCount> table = {{
        {"电影", 15, true},
        {"电视剧", 16, true},
        {"综艺片", 8, true},
        {"动作片", 1, true},
        {"喜剧片", 2, true},
        {"爱情片", 3, true},
        {"科幻片", 4, true},
        {"恐怖片", 5, true},
        {"剧情片", 6, true},
        {"战争片", 13, true},
        {"其他片", 14, true},
        {"国产剧", 9, false},
        {"港台剧", 10, false},
        {"欧美剧", 11, false},
        {"日韩剧", 12, false},
        {"新马泰", 17, false},
        {"漫画", 7, false},
        {"3D电影", 21, false},
    }};
    return table;
}

// The bounds are checked before indexing, so -1 or 18 gives false instead of reading past the
// table.
bool IsHarvestableTab(int tab) { return tab >= 0 && tab < kCategoryCount && Categories()[tab].harvestable; }

std::string CategoryPageAddress(std::string_view catalogueBase, int tab, int page) {
    if (tab < 0 || tab >= kCategoryCount) return {};
    std::string address(catalogueBase);
    address += "/GvodHtml/";
    address += std::to_string(Categories()[tab].pageId);
    // Page 1 and anything below it get no suffix. Example: base B, tab 1 (id 16) and page 3 give
    // "B/GvodHtml/16_3.html"; page 1 or 0 gives "B/GvodHtml/16.html".
    if (page >= 2) {
        address += '_';
        address += std::to_string(page);
    }
    address += ".html";
    return address;
}

const std::string& ListPagePattern() {
    // The site's block layout, whitespace included: a block indented any
    // other way is not a film block.
    static const std::string pattern = [] {
        const std::string crlf = "\r\n";
        const std::string indent22(22, ' ');
        const std::string indent24(24, ' ');
        std::string p;
        p += R"re(<a href="(.*?)" class="i"><img src="(.*?)" alt="(.*?)" /><em class="green_score">)re"
             R"re(<em class="fenshu">(.*?)<sup>(.*?)</sup></em></em><em class="v">(.*?)</em></a>)re";
        p += crlf + indent22 + R"re(<div class="info">)re";
        p += crlf + indent22 + "\t" +
             R"re(<h1 class="c0071bc"><a href="(.*?)">(.*?)</a><em>(.*?)</em></h1>)re";
        p += crlf + indent24 + R"re(<div class="star"><p class="(.*?)"></p></div>)re";
        // Gbk turns the Chinese labels into GBK bytes, so they match the raw page text.
        p += crlf + indent24 + Gbk("<p>主演：(.*?)</p>");
        p += crlf + indent24 + Gbk("<p><b>状态：(.*?)</b><b>地区：(.*?)</b></p>");
        return p;
    }();
    return pattern;
}

std::vector<FilmRecord> ParseListPage(std::string_view pageText) {
    std::vector<FilmRecord> films;
    if (pageText.empty()) return films;
    RegexMatcher matcher;
    // The engine's own defaults: letter case compared, no multi-line mode.
    if (!matcher.Execute(ListPagePattern(), pageText, /*caseSensitive=*/true, /*multiline=*/false,
                         /*global=*/true)) {
        return films;
    }
    const int count = matcher.MatchCount();
    films.reserve(static_cast<std::size_t>(count));
    // Matches count from 1. Groups 3, 7, 11 and 13 are the image's alt text, the heading link's
    // href, the 主演 text and the 地区 text.
    for (int m = 1; m <= count; ++m) {
        films.push_back(FilmRecord{
            .title = matcher.SubmatchText(m, 3),
            .region = matcher.SubmatchText(m, 13),
            .actors = matcher.SubmatchText(m, 11),
            .pageAddress = matcher.SubmatchText(m, 7),
        });
    }
    return films;
}

bool RegionMatches(std::string_view filmRegion, std::string_view regionText) {
    // gbk::Find is used instead of a plain byte search so that a match cannot begin inside a
    // two-byte character.
    return gbk::Find(filmRegion, regionText) != std::string_view::npos;
}

}  // namespace xinglan
