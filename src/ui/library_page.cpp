/*
 * Builds library pages from category films, search hits or ready rows, numbering category and
 * search rows as they are made.
 */
#include "ui/library_page.h"

#include "catalogue/keyword_search.h"
#include "catalogue/play_addresses.h"

namespace xinglan {

LibraryPage LibraryPage::FromCategory(std::vector<FilmRecord> films) {
    LibraryPage page;
    const std::size_t k = films.size();
    page.rows_.reserve(k);
    for (std::size_t row = 0; row < k; ++row)
        page.rows_.push_back({std::move(films[k - 1 - row]), std::to_string(row + 1)});
    return page;
}

LibraryPage LibraryPage::FromSearch(std::vector<FilmRecord> hits) {
    LibraryPage page;
    page.rows_.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) page.rows_.push_back({std::move(hits[i]), std::to_string(i + 1)});
    return page;
}

LibraryPage LibraryPage::FromRows(std::vector<ListedFilm> rows) {
    LibraryPage page;
    page.rows_ = std::move(rows);
    return page;
}

// Only a search page holding exactly kSearchPageHits rows counts as having a next page; a shorter
// one is the last.
bool LibraryPage::HasNextSearchPage() const { return rows_.size() == static_cast<std::size_t>(kSearchPageHits); }

std::vector<std::pair<std::string, std::string>> RecordsForAddresses(const std::vector<std::string>& links,
                                                                     const std::vector<std::string>& titleTags) {
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string& link : links)
        if (auto name = CleanTitle(link, titleTags)) records.emplace_back(std::move(*name), link);
    return records;
}

}  // namespace xinglan
