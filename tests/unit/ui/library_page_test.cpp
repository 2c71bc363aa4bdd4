// The Library window's rows as data: their order and numbers, the search's
// paging rule and which addresses become records.

#include "ui/library_page.h"

#include <gtest/gtest.h>

#include "catalogue/keyword_search.h"

namespace xinglan {
namespace {

// The address is built from the title, so films with different titles are different records.
FilmRecord Film(const std::string& title) { return {title, "region", "actors", "/film/" + title + ".html"}; }

// Joins each row's serial and title, so one comparison checks both the order and the numbering.
std::vector<std::string> Shown(const LibraryPage& page) {
    std::vector<std::string> out;
    for (const ListedFilm& row : page.rows()) out.push_back(row.serial + " " + row.film.title);
    return out;
}

// Category pages reverse the films but still number the rows from 1 at the top, so "c", listed
// last, is shown as "1 c". Search pages keep the given order, and an empty list shows no rows.
TEST(LibraryPage, CategoryPagesShowTheLastFilmOnTopAndSearchPagesInOrder) {
    struct Case {
        bool search;
        std::vector<std::string> titles;
        std::vector<std::string> shown;
    } cases[] = {
        {false, {}, {}},
        {false, {"a"}, {"1 a"}},
        {false, {"a", "b", "c"}, {"1 c", "2 b", "3 a"}},
        {true, {"a", "b", "c"}, {"1 a", "2 b", "3 c"}},
    };
    for (const Case& c : cases) {
        std::vector<FilmRecord> films;
        for (const std::string& t : c.titles) films.push_back(Film(t));
        const LibraryPage page =
            c.search ? LibraryPage::FromSearch(std::move(films)) : LibraryPage::FromCategory(std::move(films));
        EXPECT_EQ(Shown(page), c.shown);
    }
}

// Only exactly kSearchPageHits hits offer a next page; one hit fewer or one more does not.
TEST(LibraryPage, OnlyAFullPageOfHitsHasANextPage) {
    for (const int hits : {0, 1, kSearchPageHits - 1, kSearchPageHits, kSearchPageHits + 1}) {
        std::vector<FilmRecord> films(static_cast<std::size_t>(hits), Film("x"));
        EXPECT_EQ(LibraryPage::FromSearch(std::move(films)).HasNextSearchPage(), hits == kSearchPageHits) << hits;
    }
}

// Only addresses that contain one of the given tags become records, titled by the text between the
// tag and the extension: "[one.example]First.rmvb" gives "First". Untagged addresses and unknown
// tags are dropped, and the order is kept.
TEST(LibraryPage, AnAddressWithoutATitleTagIsNotRecorded) {
    const std::vector<std::string> tags = {"[one.example]", "[two.example]"};
    const std::vector<std::string> links = {
        "ftp://h/[one.example]First.rmvb",
        "ftp://h/untagged.rmvb",
        "ftp://h/[two.example]Second.mkv",
        "ftp://h/[three.example]Third.mp4",
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"First", links[0]},
        {"Second", links[2]},
    };
    EXPECT_EQ(RecordsForAddresses(links, tags), expected);
    EXPECT_TRUE(RecordsForAddresses({}, tags).empty());
}

}  // namespace
}  // namespace xinglan
