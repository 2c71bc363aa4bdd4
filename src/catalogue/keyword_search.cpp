/*
 * Builds search page addresses, recognises the site's refusal page and turns a results page into
 * film records. ExtractSearchHits pulls each field into a list of its own with AllTextBetween, and
 * ArrangeSearchHits zips those lists by position into records.
 */
#include "catalogue/keyword_search.h"

#include "catalogue/gbk_scan.h"
#include "text/text.h"

namespace xinglan {

std::string SearchPageAddress(std::string_view catalogueBase, int page, std::string_view keyword) {
    std::string address(catalogueBase);
    address += "/search.asp?page=";
    address += std::to_string(page);
    address += "&searchword=";
    address += ScriptEscape(keyword);
    address += "&searchtype=-1";
    return address;
}

bool IsNotObtainable(std::string_view pageText) {
    static const std::string marker = Gbk("您所请求的网址（URL）无法获取");
    // Case is ignored only for ASCII letters in single-byte characters; the double-byte characters
    // of the marker must match exactly.
    return gbk::Find(pageText, marker, 0, /*caseSensitive=*/false) != std::string_view::npos;
}

SearchHits ExtractSearchHits(std::string_view pageText) {
    static const std::string actorsLeft = Gbk("<p>主演：");
    static const std::string regionLeft = Gbk("<b>地区：");
    SearchHits hits;
    AllTextBetween(pageText, "alt=\"", "\" /><em class=", hits.titles);
    AllTextBetween(pageText, "<li> <a href=\"", "\" class=\"i\"><img src=", hits.pageAddresses);
    AllTextBetween(pageText, actorsLeft, "</p>", hits.actors);
    AllTextBetween(pageText, regionLeft, "</b></p>", hits.regions);
    return hits;
}

std::vector<FilmRecord> ArrangeSearchHits(const SearchHits& hits, bool firstSearch) {
    // Example: a later page with 18 addresses and 17 titles gives 18 rows, the last with an empty
    // title; on a first search the same hits give 17 rows, and the 18th address is dropped.
    const std::size_t rows = firstSearch ? hits.titles.size() : hits.pageAddresses.size();
    std::vector<FilmRecord> films(rows);
    const auto fill = [&](const std::vector<std::string>& pieces, std::string FilmRecord::*field) {
        for (std::size_t i = 0; i < rows && i < pieces.size(); ++i) films[i].*field = pieces[i];
    };
    fill(hits.titles, &FilmRecord::title);
    fill(hits.pageAddresses, &FilmRecord::pageAddress);
    fill(hits.actors, &FilmRecord::actors);
    fill(hits.regions, &FilmRecord::region);
    return films;
}

}  // namespace xinglan
