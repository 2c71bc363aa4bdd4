#pragma once
// The films the Library window's film list shows, in the list's order, and
// the rules that read them. No widgets: the window draws these rows.

#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_source.h"

namespace xinglan {

// A row of the film list: the film, its 序号, its 资源站 and play fields.
using ListedFilm = SourceFilm;

class LibraryPage {
public:
    LibraryPage() = default;
    // A category page: each film goes on top as it is read, so the page's
    // last film is row 1.
    static LibraryPage FromCategory(std::vector<FilmRecord> films);
    // A page of search hits, in the page's order from row 1.
    static LibraryPage FromSearch(std::vector<FilmRecord> hits);
    // Rows a source listed, top to bottom.
    static LibraryPage FromRows(std::vector<ListedFilm> rows);

    // Top to bottom.
    const std::vector<ListedFilm>& rows() const { return rows_; }
    // Only a full page of hits can have a next one.
    bool HasNextSearchPage() const;

private:
    std::vector<ListedFilm> rows_;
};

// The (name, address) records a list of addresses gives, in its order. An
// address without a title tag has no record name; it is not recorded.
std::vector<std::pair<std::string, std::string>> RecordsForAddresses(const std::vector<std::string>& links,
                                                                     const std::vector<std::string>& titleTags);

}  // namespace xinglan
