// The Library window browsing the demo catalogue page by page.

#include "catalogue_test_base.h"

#include <QAbstractItemModel>

#include "catalogue/harvest.h"
#include "net/plain_get.h"
#include "support/http_fixture.h"

namespace xinglan::test {
namespace {

// Fixture whose checks compare the film table with the demo catalogue's own record of each page,
// so every expected row comes from the demo data rather than from the window.
class CatalogueBrowse : public LibraryTestBase {
protected:
    // The film list shows `page` of `tab`: the page's last film on top,
    // numbered 1 to k from the top.
    static void ExpectPageListed(LibraryWindow* w, int tab, int page) {
        // Films come back in page order; the table is expected to show them reversed.
        const auto films = demo::CatalogueFilms(tab, page);
        // Guards against a vacuous pass: an empty demo page would otherwise match an empty table
        // with zero rows checked. The ASSERT only returns from this helper, not from the calling
        // test.
        ASSERT_FALSE(films.empty());
        ExpectPageListedFrom(FilmList(w), films);
    }
    // With k films, row r must show films[k-1-r]. For k = 3, row 0 shows films[2] and row 2 shows
    // films[0]. The number column still counts 1, 2, 3 from the top.
    static void ExpectPageListedFrom(QTableView* list, const std::vector<demo::DemoFilm>& films) {
        ASSERT_EQ(RowCount(list), static_cast<int>(films.size()));
        const int k = static_cast<int>(films.size());
        for (int row = 0; row < k; ++row) {
            const demo::DemoFilm& f = films[static_cast<std::size_t>(k - 1 - row)];
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(Cell(list, row, 0), QString::number(row + 1));
            EXPECT_EQ(Cell(list, row, 1), U(f.title));
            EXPECT_EQ(Cell(list, row, 2), U(f.region));
            EXPECT_EQ(Cell(list, row, 3), U(f.actors));
            EXPECT_EQ(Cell(list, row, 4), U(f.pageAddress));
        }
    }
};

// Opening the window lists page 1 of tab 0 with a single request. The first page's address has no
// _1 suffix. The region combo already holds its default even though it stays disabled until a
// harvest is armed.
TEST_F(CatalogueBrowse, OpensOnPageOneOfFilmsInReversePageOrder) {
    LibraryWindow* w = OpenLibrary();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Tabs(w)->currentIndex(), 0);
    ExpectPageListed(w, 0, 1);
    EXPECT_EQ(CatalogueRequests(), std::vector<std::string>{"/GvodHtml/15.html"});
    EXPECT_FALSE(HarvestBox(w)->isChecked());
    EXPECT_FALSE(RegionCombo(w)->isEnabled());
    EXPECT_EQ(RegionCombo(w)->currentText(), Ui("大陆"));
    EXPECT_EQ(w->state().catalogPage, 1);
    EXPECT_FALSE(w->state().searchMode);
}

// Page n > 1 of tab 0 is read from 15_n.html. Each page step fetches again; no page is taken from
// a cache, so the request list records every click.
TEST_F(CatalogueBrowse, PagesForwardAndBackWithThePagesOwnAddresses) {
    LibraryWindow* w = OpenLibrary();
    Click(NextButton(w));
    ExpectPageListed(w, 0, 2);
    Click(NextButton(w));
    ExpectPageListed(w, 0, 3);
    Click(PrevButton(w));
    Click(PrevButton(w));
    ExpectPageListed(w, 0, 1);
    // Stepping back from page 1 does not stop at the edge. It fetches 15.html again, which is why
    // the expected requests end with two 15.html entries.
    Click(PrevButton(w));  // on page 1 it lists page 1 again
    ExpectPageListed(w, 0, 1);
    EXPECT_EQ(w->state().catalogPage, 1);
    EXPECT_EQ(CatalogueRequests(),
              (std::vector<std::string>{"/GvodHtml/15.html", "/GvodHtml/15_2.html", "/GvodHtml/15_3.html",
                                        "/GvodHtml/15_2.html", "/GvodHtml/15.html", "/GvodHtml/15.html"}));
}

// Each tab has its own page id, and picking a tab resets to page 1. Tab 6 goes to page 2 through
// 4_2.html, which is fetched exactly once. Tab 17, reached by index, starts at 21.html.
TEST_F(CatalogueBrowse, PickingATabListsItsFirstPage) {
    LibraryWindow* w = OpenLibrary();
    PickTab(w, 6);  // 科幻片
    ExpectPageListed(w, 6, 1);
    Click(NextButton(w));
    ExpectPageListed(w, 6, 2);
    PickTab(w, 17);  // 3D电影, beyond the visible tabs
    ExpectPageListed(w, 17, 1);
    EXPECT_EQ(w->state().catalogPage, 1);
    const auto requests = CatalogueRequests();
    EXPECT_EQ(requests.back(), "/GvodHtml/21.html");
    EXPECT_EQ(CountRequests("/GvodHtml/4_2.html"), 1u);
}

// From page 1 it takes last - 1 clicks to reach the last page. One more Next reads a page the demo
// does not have.
TEST_F(CatalogueBrowse, PastTheLastPageTellsTheReadFailedAndLeavesTheListEmpty) {
    LibraryWindow* w = OpenLibrary();
    PickTab(w, 17);
    const int last = demo::CataloguePageCount(17);
    for (int page = 2; page <= last; ++page) Click(NextButton(w));
    ExpectPageListed(w, 17, last);

    // The answerer is set up before the click, because the failure box is modal.
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Click(NextButton(w));
    ASSERT_TRUE(WaitFor([&] { return box->seen; }));
    EXPECT_EQ(box->text, Ui("读取数据失败，请关闭软件多试几次"));
    EXPECT_EQ(RowCount(FilmList(w)), 0);
    // The page number moves on to last + 1 even though the read failed. That is why the next Prev
    // lands on the last page rather than on last - 1.
    EXPECT_EQ(w->state().catalogPage, last + 1);

    Click(PrevButton(w));
    ExpectPageListed(w, 17, last);
}

// Nothing listens on port 1, so the very first load made by OpenLibrary fails. The answerer
// therefore has to be in place before the window opens.
TEST_F(CatalogueBrowse, AnUnreachableSiteTellsTheReadFailed) {
    ctx().program.sites.catalogueBase = "http://127.0.0.1:1";
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    LibraryWindow* w = OpenLibrary();
    ASSERT_TRUE(WaitFor([&] { return box->seen; }));
    EXPECT_EQ(box->text, Ui("读取数据失败，请关闭软件多试几次"));
    EXPECT_EQ(RowCount(FilmList(w)), 0);
}

// The 50 ms probe timer can only tick while the event loop runs. During a fetch held back by 600
// ms, at least 5 ticks show the fetch did not block the loop. Listing page 2 right after
// probe.stop() shows that Click returns only once the page is listed.
TEST_F(CatalogueBrowse, StaysResponsiveWhileAPageIsOnItsWay) {
    LibraryWindow* w = OpenLibrary();
    demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 600;
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(50);
    Click(NextButton(w));
    probe.stop();
    ExpectPageListed(w, 0, 2);
    EXPECT_GE(ticks, 5) << "the event loop ran while the page was fetched";
}

// The first click asks for page 2, which answers after about 300 ms. The timer's click at about
// 100 ms asks for page 3, which answers at about 400 ms. Page 2's late answer must not replace
// page 3's listing.
TEST_F(CatalogueBrowse, AQuickSecondPageTurnWins) {
    LibraryWindow* w = OpenLibrary();
    demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 300;
    // The second 下页 arrives while the first page is still on its way.
    QTimer::singleShot(100, w, [w] { NextButton(w)->click(); });
    Click(NextButton(w));
    // Page 3 answers after page 2 would have: once it is listed, page 2 had
    // its chance to land.
    const QString thirdTop = U(demo::CatalogueFilms(0, 3).back().pageAddress);
    ASSERT_TRUE(WaitFor([&] {
        return RowCount(FilmList(w)) > 0 && Cell(FilmList(w), 0, 4) == thirdTop;
    })) << "top row " << Cell(FilmList(w), 0, 4).toStdString();
    EXPECT_EQ(w->state().catalogPage, 3);
    ExpectPageListed(w, 0, 3);
}

// A page of many films goes into the list in several steps; at every step
// the list already reads as the end of the page's listing does: the films
// found so far, the latest on top, each with its final number.
TEST_F(CatalogueBrowse, ALongPageGrowsFromTheTopInItsFinalOrder) {
    // One page holding the films of the demo's first 30 pages of 电影.
    constexpr int kPages = 30;
    // Builds one page holding 30 pages' films. The list block between the opening tag and
    // "</ul></div>" is cut from each fetched page and appended in page order, so `blocks` matches
    // the order of `films`.
    std::vector<demo::DemoFilm> films;
    std::string blocks;
    const std::string open = "<div class=\"list\"><ul>\n";
    std::string page;
    for (int p = 1; p <= kPages; ++p) {
        page = FetchPageText(CategoryPageAddress(ctx().program.sites.catalogueBase, 0, p)).body();
        const std::size_t from = page.find(open) + open.size();
        blocks += page.substr(from, page.find("</ul></div>", from) - from);
        for (demo::DemoFilm& f : demo::CatalogueFilms(0, p)) films.push_back(std::move(f));
    }
    // The head and tail come from the last page fetched, which is still held in `page`.
    const std::size_t from = page.find(open) + open.size();
    HttpFixture site;
    // Only 15.html is served, so page 1 of tab 0 is this combined page.
    site.Page("/GvodHtml/15.html", page.substr(0, from) + blocks + page.substr(page.find("</ul></div>", from)));
    site.Start();
    ctx().program.sites.catalogueBase = site.Url("");
    const int k = static_cast<int>(films.size());

    LibraryWindow* w = OpenLibrary();
    // Waits for the first full listing before connecting the watcher, so `steps` counts only the
    // reload below.
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) == k; }));
    QTableView* list = FilmList(w);
    int steps = 0;
    int wrongSteps = 0;
    // After each insertion with `shown` rows, the top row must be films[shown-1], numbered as it
    // will be at the end. With k = 10 and shown = 4, row 0 is films[3] numbered 7, and row 3 is
    // films[0] numbered 10.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&] {
        ++steps;
        const int shown = RowCount(list);
        for (int row = 0; row < shown; ++row) {
            const demo::DemoFilm& f = films[static_cast<std::size_t>(shown - 1 - row)];
            if (Cell(list, row, 0) != QString::number(k - shown + 1 + row) || Cell(list, row, 4) != U(f.pageAddress)) {
                ++wrongSteps;
                ADD_FAILURE() << "with " << shown << " rows shown, row " << row << " is "
                              << Cell(list, row, 0).toStdString() << " " << Cell(list, row, 4).toStdString();
                // Reports only the first wrong row of a step.
                break;
            }
        }
    });
    // Prev on page 1 reloads the same long page, and the connected watcher sees it arrive.
    Click(PrevButton(w));  // on page 1: lists page 1 again
    ASSERT_TRUE(WaitFor([&] { return RowCount(list) == k; }));
    // Two or more insertion signals mean the rows came in batches rather than all at once.
    EXPECT_GE(steps, 2) << "the first row shows before the rest";
    EXPECT_EQ(wrongSteps, 0);
    ExpectPageListedFrom(list, films);
}

}  // namespace
}  // namespace xinglan::test
