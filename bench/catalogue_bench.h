#pragma once
// What the two region-harvest benchmarks share: the demo sites, the tab and
// region they harvest, and the limit (the category's pages by plain GET).

#include <cstdlib>
#include <string>

#include "catalogue/harvest.h"
#include "demo-sites/catalogue_site.h"
#include "demo-sites/demo_sites.h"
#include "net/plain_get.h"

namespace xinglan::bench {

constexpr int kTab = 0;  // 电影

inline demo::DemoSites& Demo() {
    static demo::DemoSites* sites = [] {
        auto* s = new demo::DemoSites;
        if (!s->Start(0)) std::abort();
        return s;
    }();
    return *sites;
}

// The rows a harvest of 台湾 over the whole tab lists.
inline int TaiwanRows() {
    int rows = 0;
    for (int page = 1; page <= demo::CataloguePageCount(kTab); ++page)
        for (const auto& film : demo::CatalogueFilms(kTab, page))
            rows += film.region.find("台湾") != std::string::npos;
    return rows;
}

// Every page the harvest reads, the empty one after the last included.
inline std::size_t FetchWholeTab() {
    const std::string base = Demo().sites().catalogueBase;
    std::size_t bytes = 0;
    for (int page = 1; page <= demo::CataloguePageCount(kTab) + 1; ++page)
        bytes += FetchPageText(CategoryPageAddress(base, kTab, page)).body().size();
    return bytes;
}

}  // namespace xinglan::bench
