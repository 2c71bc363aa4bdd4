#pragma once
// The demo film catalogue: category pages, search pages and film pages in
// the catalogue's own layout (GBK, CR LF), and its torrent-page host. The
// films are invented and generated from their numbers, so tests and
// benchmarks can ask this model what a page holds.

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/sites.h"

namespace xinglan::demo {

class DemoSites;

inline constexpr int kCatalogueFilmsPerPage = 20;
inline constexpr int kCatalogueSearchHitsPerPage = 18;

// One film of the demo catalogue; texts are UTF-8.
struct DemoFilm {
    int tab = 0;  // the category tab it is listed under
    int id = 0;
    std::string title;
    std::string region;
    std::string actors;  // empty for a few films
    std::string status;
    std::string pageAddress;  // "/film/<id>.html"
};

// Pages of the category of `tab` (tab order of the Library window).
int CataloguePageCount(int tab);
// The films of one category page in page order; empty past the last page.
std::vector<DemoFilm> CatalogueFilms(int tab, int page);
// Every film whose title holds `keywordUtf8`, in the order the search lists them.
std::vector<DemoFilm> CatalogueSearch(std::string_view keywordUtf8);

// What a film's own page offers.
struct DemoFilmPage {
    std::vector<std::string> scriptAddresses;  // the GvodUrls addresses, in page order (UTF-8)
    std::vector<std::pair<std::string, std::string>> torrents;  // cid and mc, in page order
};
DemoFilmPage CatalogueFilmPage(const DemoFilm& film, const Sites& sites);

// The series of two short episodes, first on page 1 of 电视剧: its page lists
// them, and the demo cores play each as a film of a few seconds, which ends.
DemoFilm CatalogueShortSeries();

// The variety shows, each a search keyword with a known number of hits.
std::vector<std::string> CatalogueShows();

// Knobs the tests turn while the site runs.
struct CatalogueControl {
    std::atomic<int> categoryPageDelayMs{0};  // each category page is answered this late
    // While on, category and search pages are not answered (for a minute at
    // most): the program is caught waiting for one.
    std::atomic<bool> holdPages{false};
    // While not 0, the page of the film with this id is not answered (for a
    // minute at most): a film page that answers late.
    std::atomic<int> heldFilmId{0};
};
CatalogueControl& CatalogueSiteControl(DemoSites& demo);

// Request channels: every request target of the catalogue is reported under
// "catalogue", of the torrent-page host under "btpages".
inline constexpr const char* kCatalogueChannel = "catalogue";
inline constexpr const char* kBtPagesChannel = "btpages";

}  // namespace xinglan::demo
