#pragma once
// The film catalogue: its category pages, keyword search and a film's play
// addresses. Everything here is GBK text in, GBK text out; the Library
// window renders the results. The whole-region harvest is in harvest.h.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/sites.h"

namespace xinglan {

// One film as the catalogue lists it. Each field is the captured text as the
// site wrote it: no trimming, no entity decoding.
struct FilmRecord {
    std::string title;
    std::string region;
    std::string actors;
    std::string pageAddress;  // relative to the catalogue base, begins with "/"

    bool operator==(const FilmRecord&) const = default;
};

// One play or download address of a film.
struct PlayAddress {
    std::string link;

    bool operator==(const PlayAddress&) const = default;
};

// ---- Categories -----------------------------------------------------------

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

// The Library window's browsing state; the harvest worker is the window's.
struct LibraryState {
    int catalogPage = 1;  // the category page shown, or the next one a harvest reads
    bool searchMode = false;
    int searchPage = 1;
};

// ---- Category pages -------------------------------------------------------

// The six-line block pattern of a category page, GBK, lines joined by CR LF.
const std::string& ListPagePattern();

// Every film block of a category page, in page order.
std::vector<FilmRecord> ParseListPage(std::string_view pageText);

// The harvest's filter: the region text occurs in the film's region
// (letter case compared; matches start on a character boundary).
bool RegionMatches(std::string_view filmRegion, std::string_view regionText);

// ---- Keyword search -------------------------------------------------------

// A full search page holds this many hits; only a full page can be followed.
inline constexpr int kSearchPageHits = 18;

// base + "/search.asp?page=<n>&searchword=<escaped keyword>&searchtype=-1".
std::string SearchPageAddress(std::string_view catalogueBase, int page, std::string_view keyword);

// The site's answer to a search it cannot serve.
bool IsNotObtainable(std::string_view pageText);

// The four field extractions of a search page, each in page order. Piece i
// of each list is assumed to belong to hit i: the site gives nothing better.
struct SearchHits {
    std::vector<std::string> titles;
    std::vector<std::string> pageAddresses;
    std::vector<std::string> actors;
    std::vector<std::string> regions;
};
SearchHits ExtractSearchHits(std::string_view pageText);

// The rows the film list shows for a search page, top first. The first
// search counts rows by titles, later ones by page addresses; a piece with
// no row is dropped, a row with no piece keeps that field empty.
std::vector<FilmRecord> ArrangeSearchHits(const SearchHits& hits, bool firstSearch);

// ---- Play addresses -------------------------------------------------------

// The pieces between successive "###" markers anywhere in the page, trimmed
// of half- and full-width spaces, in page order; stops at the first empty one.
std::vector<std::string> SplitAddresses(std::string_view pageText);

// The address list as the film page's script gives it, top row first: the
// pieces in reverse page order above the script's first address, empty rows
// removed, and a row running past the script's end cut back to its address.
std::vector<std::string> ScriptAddressRows(std::string_view pageText);

// Inserts the page's torrent-page addresses (prefix + cid + "/" + mc) at the
// top of `rows` (top row first), the page's last cid on top. A cid without an
// mc at the same position is inserted bare.
void AddBtPageAddresses(std::string_view pageText, std::string_view btPagePrefix,
                        std::vector<std::string>& rows);

// The ten title tags, in the order they are tried.
std::vector<std::string> TitleTags(const Sites& sites);

// The record name of a link: the text after its title tag up to the file
// extension (empty when the extension does not follow the tag), or none when
// the link carries no tag.
std::optional<std::string> CleanTitle(std::string_view link, const std::vector<std::string>& tags);

}  // namespace xinglan
