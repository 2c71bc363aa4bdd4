#pragma once
// The catalogue's categories (the Library window's tabs), its regions, and
// the category pages with their film blocks.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/film_record.h"

namespace xinglan {

struct Category {
    const char* caption;  // UTF-8, the tab caption
    int pageId;           // the site's id; not in tab order, 18 to 20 unused
    bool harvestable;     // whether a whole-region harvest may walk it
};

inline constexpr int kCategoryCount = 18;
// Tab order of the Library window's tab strip.
const std::array<Category, kCategoryCount>& Categories();
bool IsHarvestableTab(int tab);

// The regions of the harvest filter, in combo order (UTF-8).
inline constexpr std::array<const char*, 7> kRegions = {"大陆", "台湾", "韩国", "欧美",
                                                        "日本", "香港", "其他"};

// base + "/GvodHtml/<id>.html" for page 1, "/GvodHtml/<id>_<n>.html" from 2 on.
// Empty for a tab outside the table.
std::string CategoryPageAddress(std::string_view catalogueBase, int tab, int page);

// The six-line block pattern of a category page, GBK, lines joined by CR LF.
const std::string& ListPagePattern();

// Every film block of a category page, in page order.
std::vector<FilmRecord> ParseListPage(std::string_view pageText);

// The harvest's filter: the region text occurs in the film's region
// (letter case compared; matches start on a character boundary).
bool RegionMatches(std::string_view filmRegion, std::string_view regionText);

}  // namespace xinglan
