#pragma once
// The catalogue's keyword search: its page addresses and its hits.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/film_record.h"

namespace xinglan {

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

}  // namespace xinglan
