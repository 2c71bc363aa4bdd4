// The demo catalogue against the catalogue core over loopback: every page
// the demo serves must be cut the way the real site's pages are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "demo-sites/catalogue_site.h"
#include "demo-sites/demo_sites.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// One DemoSites instance is shared by every test in the suite. It is started once in
// SetUpTestSuite and deleted in TearDownTestSuite, and tests read its addresses through sites().
class DemoCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new demo::DemoSites;
        ASSERT_TRUE(demo_->Start(0));
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    static const Sites& sites() { return demo_->sites(); }
    // Only the body of the fetch is kept.
    static std::string Fetch(const std::string& address) { return FetchPageText(address).body(); }
    static std::string FilmPage(const demo::DemoFilm& film) {
        return Fetch(sites().catalogueBase + film.pageAddress);
    }

    static demo::DemoSites* demo_;
};
demo::DemoSites* DemoCatalogue::demo_ = nullptr;

// The demo's text fields go through Gbk, matching the GBK bytes that ParseListPage returns; the
// page address stays as it is.
FilmRecord AsRecord(const demo::DemoFilm& f) {
    return {Gbk(f.title), Gbk(f.region), Gbk(f.actors), f.pageAddress};
}

// For each tab this checks the first, second and last page, then checks that the page after the
// last parses to no film.
TEST_F(DemoCatalogue, EveryCategoryPageListsItsFilmsInPageOrder) {
    for (int tab = 0; tab < kCategoryCount; ++tab) {
        const int last = demo::CataloguePageCount(tab);
        ASSERT_GE(last, 3) << tab;
        for (int page : {1, 2, last}) {
            SCOPED_TRACE("tab " + std::to_string(tab) + " page " + std::to_string(page));
            std::vector<FilmRecord> expected;
            for (const auto& f : demo::CatalogueFilms(tab, page)) expected.push_back(AsRecord(f));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(ParseListPage(Fetch(CategoryPageAddress(sites().catalogueBase, tab, page))), expected);
        }
        EXPECT_THAT(ParseListPage(Fetch(CategoryPageAddress(sites().catalogueBase, tab, last + 1))),
                    IsEmpty());
    }
}

TEST_F(DemoCatalogue, PagesAreGbkWithCrLf) {
    const std::string page = Fetch(CategoryPageAddress(sites().catalogueBase, 0, 1));
    ASSERT_FALSE(page.empty());
    // The first LF must follow a CR; the loop below then checks every other LF.
    EXPECT_EQ(page.find('\n'), page.find("\r\n") + 1);
    for (std::size_t at = page.find('\n'); at != std::string::npos; at = page.find('\n', at + 1))
        ASSERT_EQ(page[at - 1], '\r') << "a bare line feed at byte " << at;
    EXPECT_NE(page.find(Gbk("主演：")), std::string::npos);
}

TEST_F(DemoCatalogue, TheFilmCategoryIsBigEnoughToHarvestAcrossHundredsOfPages) {
    EXPECT_GE(demo::CataloguePageCount(0), 300);
    int taiwan = 0;
    int all = 0;
    for (int page = 1; page <= 30; ++page) {
        for (const auto& f : demo::CatalogueFilms(0, page)) {
            ++all;
            taiwan += RegionMatches(Gbk(f.region), Gbk("台湾"));
        }
    }
    // Over the first 30 pages, exactly one film in ten has a region matching 台湾.
    EXPECT_EQ(taiwan * 10, all) << "one film in ten is 台湾's";
}

TEST_F(DemoCatalogue, SearchPagesHoldEighteenHitsThenTheRest) {
    const auto hits = demo::CatalogueSearch("中");
    ASSERT_GT(hits.size(), 18u);
    ASSERT_NE(hits.size() % 18, 0u);
    // Because the hit count is not a multiple of 18, the last page is count/18 + 1. For example,
    // 40 hits give three pages, the last holding 4 hits.
    const int lastPage = static_cast<int>(hits.size() / 18 + 1);
    const std::string first = Fetch(SearchPageAddress(sites().catalogueBase, 1, Gbk("中")));
    const auto rows = ArrangeSearchHits(ExtractSearchHits(first), true);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0].title, Gbk(hits[0].title));
    EXPECT_EQ(rows[17].pageAddress, hits[17].pageAddress);
    const auto last = ArrangeSearchHits(
        ExtractSearchHits(Fetch(SearchPageAddress(sites().catalogueBase, lastPage, Gbk("中")))), false);
    EXPECT_EQ(last.size(), hits.size() % 18);
    // Both a page past the end and an empty keyword must give a page that IsNotObtainable
    // recognises.
    EXPECT_TRUE(IsNotObtainable(Fetch(SearchPageAddress(sites().catalogueBase, lastPage + 1, Gbk("中")))));
    EXPECT_TRUE(IsNotObtainable(Fetch(SearchPageAddress(sites().catalogueBase, 1, ""))));
    EXPECT_FALSE(IsNotObtainable(first));
}

TEST_F(DemoCatalogue, FilmPagesGiveAddressesOfEveryKind) {
    const auto tags = TitleTags(sites());
    // Each kind of address must turn up at least once among the films of the first three pages.
    int withScript = 0, btOnly = 0, cutAtScriptEnd = 0, untagged = 0;
    for (int page = 1; page <= 3; ++page) {
        for (const auto& film : demo::CatalogueFilms(0, page)) {
            const std::string text = FilmPage(film);
            ASSERT_FALSE(text.empty()) << film.pageAddress;
            std::vector<std::string> rows = ScriptAddressRows(text);
            const std::size_t scriptRows = rows.size();
            (scriptRows ? withScript : btOnly)++;
            for (const std::string& piece : SplitAddresses(text))
                cutAtScriptEnd += piece.find("\";</script>") != std::string::npos;
            AddBtPageAddresses(text, sites().btPagePrefix, rows);
            ASSERT_FALSE(rows.empty()) << film.pageAddress;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::string& row = rows[i];
                EXPECT_EQ(row.find("\";</script>"), std::string::npos) << row;
                EXPECT_EQ(row.find("\r\n"), std::string::npos) << row;
                // The first rows.size() - scriptRows rows are the torrent page addresses added by
                // AddBtPageAddresses; the script rows follow them.
                if (i < rows.size() - scriptRows) {
                    EXPECT_THAT(row, StartsWith(sites().btPagePrefix));
                    continue;
                }
                const auto name = CleanTitle(row, tags);
                // Rows that CleanTitle rejects are counted as untagged; every other row must start
                // with the film's title.
                if (!name) {
                    ++untagged;
                    continue;
                }
                EXPECT_THAT(*name, StartsWith(Gbk(film.title))) << row;
            }
        }
    }
    EXPECT_GT(withScript, 0);
    EXPECT_GT(btOnly, 0);
    EXPECT_GT(cutAtScriptEnd, 0);
    EXPECT_GT(untagged, 0);
}

TEST_F(DemoCatalogue, TorrentPagesAreServedUnderThePrefix) {
    const auto film = demo::CatalogueFilms(0, 1).front();
    std::vector<std::string> rows;
    // Scans films of the first three pages until one yields a torrent page address.
    for (int page = 1; rows.empty() && page <= 3; ++page)
        for (const auto& f : demo::CatalogueFilms(0, page))
            if (rows.empty()) AddBtPageAddresses(FilmPage(f), sites().btPagePrefix, rows);
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(Fetch(rows.front()).find(Gbk("种子下载")), std::string::npos);
}

}  // namespace
}  // namespace xinglan
