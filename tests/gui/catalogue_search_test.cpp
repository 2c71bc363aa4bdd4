// Keyword search in the Library window against the demo catalogue.

#include <QLineEdit>

#include "catalogue_test_base.h"
#include "support/raw_server.h"

namespace xinglan::test {
namespace {


// `page` is 1-based, and `escaped` is used as given, with no further escaping. An empty word
// leaves "searchword=" with nothing after it.
std::string SearchTarget(int page, const std::string& escaped) {
    return "/search.asp?page=" + std::to_string(page) + "&searchword=" + escaped + "&searchtype=-1";
}

// Unlike category pages, search hits are listed in page order, 18 to a page.
class CatalogueSearch : public LibraryTestBase {
protected:
    // Searching reads whatever the keyword box holds at the time of the click.
    static void Search(LibraryWindow* w, const std::string& utf8) {
        KeywordEdit(w)->setText(U(utf8));
        Click(SearchButton(w));
    }

    // Runs `action` and returns the texts of the message boxes it showed,
    // each answered with OK. The action's handler returns only after its
    // boxes are answered, so a box it would show twice is counted here.
    static std::vector<QString> MessagesOf(const std::function<void()>& action) {
        std::vector<QString> texts;
        // The timer fires inside the message box's own modal loop. That is what lets it answer a
        // box while action() is still blocked in it.
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->accept();
            }
        });
        answerer.start(10);
        action();
        return texts;
    }

    // Rows 1 to n hold page `page` of `hits` in page order. The site leaves out
    // the actors paragraph of a film without actors, so the actors column
    // takes the page's actors in turn and runs short at the bottom.
    static void ExpectHitPage(LibraryWindow* w, const std::vector<demo::DemoFilm>& hits, int page) {
        // Page p covers hits (p-1)*18 up to p*18. For 37 hits, page 3 has first = 36 and n = 1.
        const std::size_t first = static_cast<std::size_t>(page - 1) * 18;
        const std::size_t n = std::min<std::size_t>(18, hits.size() - first);
        QTableView* list = FilmList(w);
        ASSERT_EQ(RowCount(list), static_cast<int>(n));
        // Example: for three hits where the second has no actors, the rows show the first hit's
        // actors, then the third's, then an empty cell. The resize pads the list with empty
        // strings.
        std::vector<std::string> actors;
        for (std::size_t i = 0; i < n; ++i)
            if (!hits[first + i].actors.empty()) actors.push_back(hits[first + i].actors);
        actors.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int row = static_cast<int>(i);
            const demo::DemoFilm& f = hits[first + i];
            SCOPED_TRACE("row " + std::to_string(row));
            // The number column counts 1 to n from the top here, not reversed as on category
            // pages.
            EXPECT_EQ(Cell(list, row, 0), QString::number(row + 1));
            EXPECT_EQ(Cell(list, row, 1), U(f.title));
            EXPECT_EQ(Cell(list, row, 2), U(f.region));
            EXPECT_EQ(Cell(list, row, 3), U(actors[i]));
            EXPECT_EQ(Cell(list, row, 4), U(f.pageAddress));
        }
    }
};

// 中 is sent in %uXXXX script escape form. More than 18 hits guarantees a full first page.
TEST_F(CatalogueSearch, SearchesTheScriptEscapedWordAndListsHitsInPageOrder) {
    LibraryWindow* w = OpenLibrary();
    const auto hits = demo::CatalogueSearch("中");
    ASSERT_GT(hits.size(), 18u);
    Search(w, "中");
    EXPECT_EQ(CatalogueRequests().back(), "/search.asp?page=1&searchword=%u4E2D&searchtype=-1");
    ExpectHitPage(w, hits, 1);
    EXPECT_TRUE(w->state().searchMode);
    EXPECT_EQ(w->state().searchPage, 1);
}

// 37 hits split into pages of 18, 18 and 1.
TEST_F(CatalogueSearch, OnlyAFullPageLetsNextGoOn) {
    LibraryWindow* w = OpenLibrary();
    const std::string show = demo::CatalogueShows().front();
    const auto hits = demo::CatalogueSearch(show);
    ASSERT_EQ(hits.size(), 37u);
    const std::string word = EscapedCjk(show);

    Search(w, show);
    ExpectHitPage(w, hits, 1);
    Click(NextButton(w));
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(2, word));
    ExpectHitPage(w, hits, 2);
    Click(NextButton(w));
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(3, word));
    ExpectHitPage(w, hits, 3);

    const auto asked = CatalogueRequests().size();
    // A page with fewer than 18 rows ends the results. Next sends nothing and leaves searchPage at
    // 3. The pump gives any wrongly sent request time to show up.
    Click(NextButton(w));  // one row is no full page
    Pump(100);
    EXPECT_EQ(CatalogueRequests().size(), asked);
    EXPECT_EQ(w->state().searchPage, 3);
    ExpectHitPage(w, hits, 3);

    Click(PrevButton(w));
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(2, word));
    ExpectHitPage(w, hits, 2);
}

// The page step searches the new word in the box, not the word of the earlier search.
TEST_F(CatalogueSearch, PagingSearchesTheWordNowInTheBox) {
    LibraryWindow* w = OpenLibrary();
    const auto shows = demo::CatalogueShows();
    Search(w, shows[0]);
    KeywordEdit(w)->setText(U(shows[1]));
    Click(NextButton(w));
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(2, EscapedCjk(shows[1])));
    ExpectHitPage(w, demo::CatalogueSearch(shows[1]), 2);
}

// 36 hits make exactly two full pages, so Next from page 2 is allowed. Page 3 comes back without
// hits: the rows of page 2 stay, and searchPage still rises to 3.
TEST_F(CatalogueSearch, ANotObtainablePageKeepsTheRowsAndTheRaisedPage) {
    LibraryWindow* w = OpenLibrary();
    const std::string show = demo::CatalogueShows().back();
    const auto hits = demo::CatalogueSearch(show);
    ASSERT_EQ(hits.size(), 36u);
    Search(w, show);
    Click(NextButton(w));
    ExpectHitPage(w, hits, 2);
    Click(NextButton(w));  // page 3 is past the results
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(3, EscapedCjk(show)));
    ExpectHitPage(w, hits, 2);
    EXPECT_EQ(w->state().searchPage, 3);
    // Prev from the raised page 3 asks for page 2.
    Click(PrevButton(w));
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(2, EscapedCjk(show)));
    ExpectHitPage(w, hits, 2);
}

// A catalogue that is down, or hangs up without an answer, is told apart
// from a search without hits: each search and page step says the read
// failed, once, and lists nothing.
TEST_F(CatalogueSearch, AnUnreadableSearchPageSaysTheReadFailedOncePerAction) {
    LibraryWindow* w = OpenLibrary();
    const std::string site = ctx().program.sites.catalogueBase;
    const std::string show = demo::CatalogueShows().front();
    ASSERT_EQ(demo::CatalogueSearch(show).size(), 37u);
    RawServer hangsUp({RawReply().Close()});
    const std::string down = "http://127.0.0.1:1";  // nobody listens there
    const QString failed = Ui("读取数据失败，请关闭软件多试几次");
    // Each pass first restores the live site, either to get back to category mode or to get a full
    // page. Only then does it switch to the unreadable address.
    for (const std::string& unreadable : {down, hangsUp.Url("")}) {
        SCOPED_TRACE(unreadable);
        // The first search, from category mode.
        ctx().program.sites.catalogueBase = site;
        PickTab(w, 0);
        ASSERT_FALSE(w->state().searchMode);
        ctx().program.sites.catalogueBase = unreadable;
        EXPECT_EQ(MessagesOf([&] { Search(w, show); }), std::vector<QString>{failed});
        EXPECT_EQ(RowCount(FilmList(w)), 0);
        EXPECT_TRUE(w->state().searchMode);
        EXPECT_EQ(w->state().searchPage, 1);

        // Page steps from a full page of hits.
        ctx().program.sites.catalogueBase = site;
        Search(w, show);
        ASSERT_EQ(RowCount(FilmList(w)), 18);
        ctx().program.sites.catalogueBase = unreadable;
        // A failed Next still raises searchPage to 2 and empties the list.
        EXPECT_EQ(MessagesOf([&] { Click(NextButton(w)); }), std::vector<QString>{failed});
        EXPECT_EQ(RowCount(FilmList(w)), 0);
        EXPECT_EQ(w->state().searchPage, 2);
        // From the emptied page 2, Prev goes to page 1 and fails the same way.
        EXPECT_EQ(MessagesOf([&] { Click(PrevButton(w)); }), std::vector<QString>{failed});
        EXPECT_EQ(w->state().searchPage, 1);
    }
    // The server that hangs up is reached by at least the search, the Next and the Prev.
    EXPECT_GE(hangsUp.RequestCount(), 3u);
}

// A page that came and holds no hit is an empty result, as before: no message.
TEST_F(CatalogueSearch, ASearchPageWithoutHitsShowsAnEmptyListAndNoMessage) {
    LibraryWindow* w = OpenLibrary();
    // A well-formed reply with an empty body counts as a search without hits, not as a failure.
    RawServer empty({RawReply::Ok("")});
    ctx().program.sites.catalogueBase = empty.Url("");
    EXPECT_EQ(MessagesOf([&] { Search(w, "中"); }), std::vector<QString>{});
    EXPECT_EQ(empty.RequestCount(), 1u);
    EXPECT_EQ(RowCount(FilmList(w)), 0);
    EXPECT_TRUE(w->state().searchMode);
    // Prev on page 1 searches again, silently, so the server sees a second request.
    EXPECT_EQ(MessagesOf([&] { Click(PrevButton(w)); }), std::vector<QString>{});
    EXPECT_EQ(empty.RequestCount(), 2u);
}

// An empty word from category mode shows a Critical box, sends nothing, stays in category mode and
// keeps the listed page.
TEST_F(CatalogueSearch, TheFirstSearchRefusesAnEmptyWord) {
    LibraryWindow* w = OpenLibrary();
    const auto asked = CatalogueRequests().size();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            icon = box->icon();
            text = box->text();
            box->accept();
        }
    });
    answerer.start(20);
    Search(w, "");
    ASSERT_TRUE(WaitFor([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, Ui("内容不能为空"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(CatalogueRequests().size(), asked);
    EXPECT_FALSE(w->state().searchMode);
    EXPECT_EQ(RowCount(FilmList(w)), static_cast<int>(demo::CatalogueFilms(0, 1).size()));
}

// Once in search mode, an empty box is searched with an empty searchword and no box appears. The
// list still reads as page 1 of the hits for 中.
TEST_F(CatalogueSearch, InSearchModeAnEmptyBoxSearchesAnEmptyWordSilently) {
    LibraryWindow* w = OpenLibrary();
    const auto hits = demo::CatalogueSearch("中");
    Search(w, "中");
    Search(w, "");
    Pump(100);
    EXPECT_EQ(CatalogueRequests().back(), SearchTarget(1, ""));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ExpectHitPage(w, hits, 1);
}

// Prev on the first search page repeats that page's request, so the last two requests are
// identical.
TEST_F(CatalogueSearch, PreviousOnTheFirstPageSearchesItAgain) {
    LibraryWindow* w = OpenLibrary();
    Search(w, "中");
    Click(PrevButton(w));
    const auto requests = CatalogueRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 1], SearchTarget(1, "%u4E2D"));
    EXPECT_EQ(requests[requests.size() - 2], SearchTarget(1, "%u4E2D"));
    EXPECT_EQ(w->state().searchPage, 1);
}

// Picking a tab leaves search mode. Tab 2 starts at 8.html, and Next then pages the category, not
// the search.
TEST_F(CatalogueSearch, PickingATabReturnsToTheCategory) {
    LibraryWindow* w = OpenLibrary();
    Search(w, "中");
    PickTab(w, 2);  // 综艺片
    EXPECT_FALSE(w->state().searchMode);
    EXPECT_EQ(CatalogueRequests().back(), "/GvodHtml/8.html");
    Click(NextButton(w));
    EXPECT_EQ(CatalogueRequests().back(), "/GvodHtml/8_2.html");
    const auto films = demo::CatalogueFilms(2, 2);
    // Page 2's last film is on top.
    EXPECT_EQ(Cell(FilmList(w), 0, 1), U(films.back().title));
}

}  // namespace
}  // namespace xinglan::test
