// Waiting never hides the user's things, never freezes a window and never
// tears state: a second press during a wait, a slow site at start-up, a
// closed window whose workers would go on, megabyte-long texts.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_test_base.h"
#include "net/fetch_ahead.h"
#include "platform/qt_text.h"
#include "playback/page_driver.h"
#include "records/records.h"
#include "support/torrent_controls.h"
#include "support/file_bytes.h"
#include "support/http_fixture.h"
#include "support/recording_driver.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/play_flow.h"
#include "ui/proportional_layout.h"
#include "ui/records_model.h"
#include "ui/shell.h"
#include "ui/torrent_window.h"
#include "platform/window_placement.h"
#include "ui/shown_text.h"

namespace xinglan::test {
namespace {

// Runs `fn` once the event loop turns again: from inside whatever handler
// is waiting then.
void Later(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

// A click that reaches the button as a queued event, behind whatever the
// test does next in the same turn.
void PostClick(QWidget* button) {
    QMetaObject::invokeMethod(
        button, [button] { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center()); },
        Qt::QueuedConnection);
}

// How late the event loop answers a 10 ms timer, at worst, while it runs.
class LatencyProbe {
public:
    LatencyProbe() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_ - 10);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 worstMs() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

// A frozen window is one that does not answer for seconds; a busy machine
// may delay a timer, but not by this much.
constexpr qint64 kAnswersWithinMs = 1500;

// --- The Library window -------------------------------------------------------

class LibraryWaits : public LibraryTestBase {
protected:
    static demo::CatalogueControl& Control() { return demo::CatalogueSiteControl(demoSites()); }
    static bool Asked(const std::string& target) { return CountRequests(target) > 0; }
    static std::string SearchTarget(int page, const std::string& utf8) {
        return "/search.asp?page=" + std::to_string(page) + "&searchword=" + EscapedCjk(utf8) +
               "&searchtype=-1";
    }
    // The film list shows hits [first, first + 18) of `hits` by title.
    static bool ShowsHitPage(LibraryWindow* w, const std::vector<demo::DemoFilm>& hits, int page) {
        const std::size_t first = static_cast<std::size_t>(page - 1) * 18;
        const std::size_t n = std::min<std::size_t>(18, hits.size() - first);
        if (RowCount(FilmList(w)) != static_cast<int>(n)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (Cell(FilmList(w), static_cast<int>(i), 1) != U(hits[first + i].title)) return false;
        return true;
    }
};

TEST_F(LibraryWaits, TheWindowIsUpWhileItsFirstListingLoads) {
    Control().holdPages = true;
    bool upWhileLoading = false;
    bool seen = false;
    Later([&] {
        seen = WaitFor([] { return !CatalogueRequests().empty(); });
        upWhileLoading = ctx().windows.library && ctx().windows.library->isVisible();
        Control().holdPages = false;
    });
    LibraryWindow* w = OpenLibrary();
    ASSERT_TRUE(seen) << "the first listing was never asked for";
    EXPECT_TRUE(upWhileLoading);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(RowCount(FilmList(w)), demo::kCatalogueFilmsPerPage);
}

TEST_F(LibraryWaits, ASearchStartedDuringTheFirstListingStaysInSearchMode) {
    const std::string show = demo::CatalogueShows().front();
    const auto hits = demo::CatalogueSearch(show);
    Control().holdPages = true;
    Later([&] {
        ASSERT_TRUE(WaitFor([] { return !CatalogueRequests().empty(); }));
        LibraryWindow* w = ctx().windows.library;
        ASSERT_NE(w, nullptr);
        KeywordEdit(w)->setText(U(show));
        PostClick(SearchButton(w));
        Control().holdPages = false;
    });
    LibraryWindow* w = OpenLibrary();
    ASSERT_TRUE(WaitFor([&] { return Asked(SearchTarget(1, show)) && ShowsHitPage(w, hits, 1); }));
    EXPECT_TRUE(w->state().searchMode) << "opening switched the search off";
    EXPECT_EQ(w->state().searchPage, 1);

    // Paging goes on through the search, not the category.
    Click(NextButton(w));
    EXPECT_TRUE(ShowsHitPage(w, hits, 2));
    EXPECT_EQ(w->state().searchPage, 2);
}

// "下页" pressed again while the next search page loads: the second press
// counts against the page that arrives, so the number and the list agree.
TEST_F(LibraryWaits, NextPressedAgainWhileASearchPageLoads) {
    const std::string show = demo::CatalogueShows().front();
    const auto hits = demo::CatalogueSearch(show);
    ASSERT_EQ(hits.size(), 37u);  // pages of 18, 18 and 1

    for (const int from : {1, 2}) {
        SCOPED_TRACE("from page " + std::to_string(from));
        LibraryWindow* w = OpenLibrary();
        KeywordEdit(w)->setText(U(show));
        Click(SearchButton(w));
        ASSERT_TRUE(ShowsHitPage(w, hits, 1));
        if (from == 2) Click(NextButton(w));
        ASSERT_TRUE(ShowsHitPage(w, hits, from));
        demoSites().ClearReports();

        Control().holdPages = true;
        bool pressedDuringLoad = false;
        Later([&] {
            pressedDuringLoad = WaitFor([&] { return Asked(SearchTarget(from + 1, show)); });
            PostClick(NextButton(w));
            Control().holdPages = false;
        });
        Click(NextButton(w));
        ASSERT_TRUE(pressedDuringLoad);
        // Page 2 is full, so the second press goes on to 3; page 3 is not.
        ASSERT_TRUE(WaitFor([&] { return ShowsHitPage(w, hits, 3); }));
        EXPECT_EQ(w->state().searchPage, 3);
        EXPECT_TRUE(w->state().searchMode);
        EXPECT_FALSE(Asked(SearchTarget(4, show)));
        delete ctx().windows.library.data();
    }
}

// Presses that come while a page is on its way take their turns: whatever
// the order, the page number and the list shown move together. A tab pick
// takes over at once and drops the presses still waiting before it.
TEST_F(LibraryWaits, PressSequencesEndWithThePageNumberAndTheListTogether) {
    const std::string show = demo::CatalogueShows().front();
    const auto hits = demo::CatalogueSearch(show);
    ASSERT_EQ(hits.size(), 37u);  // pages of 18, 18 and 1
    enum Press { Next, Prev, Search, Tab2, Tab6 };
    const char* const kNames[] = {"next", "previous", "search", "tab 2", "tab 6"};
    struct Case {
        std::vector<Press> presses;
        bool searchMode;
        int tab;   // in category mode
        int page;  // the category or search page shown
    } cases[] = {
        {{Next, Next, Tab6}, false, 6, 1},
        {{Next, Next, Prev}, false, 0, 2},
        {{Tab6, Next, Next}, false, 6, 3},
        {{Prev, Prev, Next}, false, 0, 2},
        {{Search, Next, Prev}, true, 0, 1},
        {{Search, Next, Next, Next}, true, 0, 3},
        {{Next, Search, Next}, true, 0, 2},
        {{Search, Next, Tab2, Next}, false, 2, 2},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const Press p : c.presses) name += std::string(kNames[p]) + " ";
        SCOPED_TRACE(name);
        LibraryWindow* w = OpenLibrary();
        KeywordEdit(w)->setText(U(show));
        demoSites().ClearReports();

        // All presses arrive while the first one's page is held.
        Control().holdPages = true;
        bool delivered = false;
        for (const Press p : c.presses) {
            if (p == Next) PostClick(NextButton(w));
            if (p == Prev) PostClick(PrevButton(w));
            if (p == Search) PostClick(SearchButton(w));
            if (p == Tab2 || p == Tab6)
                QMetaObject::invokeMethod(
                    Tabs(w), [w, tab = p == Tab2 ? 2 : 6] { Tabs(w)->setCurrentIndex(tab); },
                    Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(w, [&] { delivered = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitFor([&] { return delivered && !CatalogueRequests().empty(); }));
        Control().holdPages = false;
        Settle(w);

        EXPECT_EQ(w->state().searchMode, c.searchMode);
        if (c.searchMode) {
            EXPECT_EQ(w->state().searchPage, c.page);
            EXPECT_TRUE(ShowsHitPage(w, hits, c.page));
        } else {
            EXPECT_EQ(Tabs(w)->currentIndex(), c.tab);
            EXPECT_EQ(w->state().catalogPage, c.page);
            const auto films = demo::CatalogueFilms(c.tab, c.page);
            std::vector<QString> expected;
            for (auto it = films.rbegin(); it != films.rend(); ++it) expected.push_back(U(it->pageAddress));
            EXPECT_EQ(Column(FilmList(w), 4), expected);
        }
        delete ctx().windows.library.data();
    }
}

TEST_F(LibraryWaits, ClosingTheWindowStopsItsHarvest) {
    LibraryWindow* w = OpenLibrary();
    Control().categoryPageDelayMs = 500;  // a harvest that runs long enough to be closed
    auto asked = AnswerNextMessageBox(QMessageBox::Yes);
    ClickBox(HarvestBox(w));
    ASSERT_TRUE(WaitFor([&] { return asked->seen; }));
    demoSites().ClearReports();
    PickTab(w, 1);
    ASSERT_TRUE(WaitFor([] { return CatalogueRequests().size() >= 3; })) << "no harvest ran";
    ASSERT_TRUE(w->HarvestRunning());

    w->close();
    const std::size_t atClose = CatalogueRequests().size();
    ASSERT_TRUE(WaitFor([&] { return w->HarvestEnded(); })) << "the harvest went on after the close";
    // Only pages already asked for (fetched ahead) may still come in.
    EXPECT_LE(CatalogueRequests().size(), atClose + 4);
}

// --- The Torrent window ------------------------------------------------------

// Engines that announce 999,999,999 hits, each page promising a next one.
class EndlessEngines {
public:
    EndlessEngines() {
        site_.server().Post("/search.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(Engine1Page(), "text/html; charset=utf-8");
        });
        site_.server().Get(R"(/list/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++engine1Pages;
            res.set_content(Engine1Page(), "text/html; charset=utf-8");
        });
        site_.server().Get("/e2/search/", [this](const httplib::Request&, httplib::Response& res) {
            ++engine2Pages;
            res.set_content(
                "<html><body><div>共999999999页面</div><table>"
                "<tr><td class=\"name\">第几部</td><td class=\"size\">1 GB</td><td class=\"action\">"
                "<a href='../information/?0123456789ABCDEF0123456789ABCDEF01234567' title=\"x\">x</a>"
                "</td></tr></table></body></html>",
                "text/html; charset=utf-8");
        });
        site_.Start();
    }
    std::string Engine1Search() const { return site_.Url("/search.php"); }
    std::string Engine2Site() const { return site_.Url("/e2/"); }
    std::atomic<int> engine1Pages{0};
    std::atomic<int> engine2Pages{0};

private:
    std::string Engine1Page() const {
        const std::string prefix = site_.Url("/list/k-");
        return "<html><body><div class=\"stats\"><span>找到与“k”相关的BT种子 999999999个：</span></div>"
               "<table><thead><tr><th>名称</th></tr></thead><tbody>"
               "<tr><td><span class=\"ico\"><em class=\"v1\"></em></span><a href=\"" +
               site_.Url("/hash/1.html") +
               "\" target=\"_blank\">第几部</a></td><td>1 GB</td></tr></tbody></table>"
               "<div class=\"pager\"><span>1</span><a href=\"" +
               prefix + "2.html\">2</a><a href=\"" + prefix + "2.html\">下一页</a></div></body></html>";
    }
    HttpFixture site_;
};

class TorrentWaits : public GuiTestBase {};

TEST_F(TorrentWaits, ClosingTheWindowStopsBothSearchSlots) {
    EndlessEngines engines;
    ctx().program.sites.engine1Search = engines.Engine1Search();
    ctx().program.sites.engine2Site = engines.Engine2Site();
    struct Case {
        const char* name;
        bool engine2;
        std::atomic<int>* pages;
        Worker* slot;
    };
    const Case cases[] = {
        {"engine 1, whole result (slot B)", false, &engines.engine1Pages, &ctx().torrentSearch.SlotB()},
        {"engine 2, whole result (slot A)", true, &engines.engine2Pages, &ctx().torrentSearch.SlotA()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TorrentWindow* w = ShowTorrentWindow(ctx());
        Controls(w).keywordEdit->setText(QStringLiteral("k"));
        if (c.engine2) Click(Controls(w).engine2Box);
        // Engine 1 asks how many of so many hits to fetch: all of them.
        std::shared_ptr<AnsweredBox> limit;
        if (!c.engine2) limit = AnswerNextInputDialog(QStringLiteral("999999999"));
        Click(Controls(w).searchButton);
        ASSERT_TRUE(WaitFor([&] { return c.pages->load() >= 3; })) << "the harvest never ran";

        QPointer<TorrentWindow> gone(w);
        w->close();
        // The window goes, and stops its slots, at the event loop's next turn.
        ASSERT_TRUE(WaitFor([&] { return gone.isNull(); }));
        const int atClose = c.pages->load();
        ASSERT_TRUE(WaitFor([&] { return c.slot->Ended(); })) << "the harvest went on after its window closed";
        // At most the pages already on their way: a harvest fetches ahead.
        EXPECT_LE(c.pages->load(), atClose + kMaxPagesInFlight);
        if (limit) {
            EXPECT_TRUE(limit->seen);
        }
    }
}

// --- Playing -------------------------------------------------------------------

using PlayWaits = RecordingPlayTest;

TEST_F(PlayWaits, APlayPressedDuringTheInputOfAnEarlierOneTakesThePageOver) {
    PlayerWindow* player = Player();
    const std::string first = "http://127.0.0.1/first.rmvb";
    const std::string second = "http://127.0.0.1/second.rmvb";
    SetLinkBoxText(ctx().windows, first);
    bool secondPressed = false;
    driver_->onInput = [&] {
        SetLinkBoxText(ctx().windows, second);
        secondPressed = true;
        Click(player->playButton());
    };
    Click(player->playButton());  // returns once both plays are over
    ASSERT_TRUE(secondPressed);

    // The first play ends at its input; only the second clicks, once.
    EXPECT_EQ(driver_->Count("navigate"), 2);
    EXPECT_EQ(driver_->Count("input"), 2);
    EXPECT_EQ(driver_->Count("click"), 1);
    EXPECT_EQ(driver_->calls.back(), "hide");
    EXPECT_EQ(LinkBoxText(ctx().windows), second);
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }));
    EXPECT_EQ(demoSites().receivedLinks(1), std::vector<std::string>{second});
}

// --- Long texts ----------------------------------------------------------------

constexpr std::size_t kTenMegabytes = 10u << 20;

TEST_F(PlayWaits, ATenMegabyteAddressIsPlayedWholeWithoutFreezingTheWindow) {
    PlayerWindow* player = Player();
    const std::string address = "http://127.0.0.1/" + std::string(kTenMegabytes, 'a') + ".rmvb";
    LatencyProbe probe;
    SetLinkBoxText(ctx().windows, address);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(player));
    WaitFor([] { return false; }, 100);  // the box is laid out and painted meanwhile
    Click(player->playButton());

    EXPECT_LE(player->linkBox()->toPlainText().size(), kShownTextLimit);
    EXPECT_TRUE(address.starts_with(ToGbk(player->linkBox()->toPlainText())));
    EXPECT_EQ(LinkBoxText(ctx().windows), address);  // the data stays whole
    ASSERT_EQ(driver_->inputSizes.size(), 1u);
    EXPECT_EQ(driver_->inputSizes[0], address.size());
    // The core's page got all of it. A loaded machine may take a while to
    // answer a script over a page holding ten megabytes.
    QVariant lengths;
    EXPECT_TRUE(WaitFor(
        [&] {
            lengths = RunScript(
                player->playerBrowser(),
                QStringLiteral("Array.from(document.getElementsByTagName('input')).map(e => e.value.length)"),
                15000);
            return lengths.toList().contains(QVariant(static_cast<double>(address.size())));
        },
        60000))
        << lengths.toList().size();
    EXPECT_LT(probe.worstMs(), kAnswersWithinMs);
    std::printf("worst event-loop delay, 10 MB address played: %lld ms\n",
                static_cast<long long>(probe.worstMs()));

    // Once the user edits the box, the box's own text is what counts.
    player->linkBox()->setPlainText(QStringLiteral("http://127.0.0.1/typed.rmvb"));
    EXPECT_EQ(LinkBoxText(ctx().windows), "http://127.0.0.1/typed.rmvb");
}

class RecordsWaits : public GuiTestBase {};

TEST_F(RecordsWaits, ATenMegabyteNameShowsCutButIsKeptWhole) {
    EnsurePlayerWindow(ctx())->show();
    const std::string name = Gbk("长名") + std::string(kTenMegabytes, 'n');
    const std::string address = "http://127.0.0.1/long.rmvb";
    LatencyProbe probe;
    ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, name, address));
    RecordsWindow* records = ShowRecordsWindow(ctx());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(records));
    QTableView* list = records->recordList();
    list->viewport()->repaint();
    WaitFor([] { return false; }, 100);

    const QString shown = list->model()->index(0, 0).data().toString();
    EXPECT_LE(shown.size(), kShownTextLimit);
    EXPECT_TRUE(shown.startsWith(Ui("长名nnn")));
    ASSERT_TRUE(RecordAtRow(ctx().recordsHome, 0).has_value());
    EXPECT_EQ(RecordAtRow(ctx().recordsHome, 0)->name, name);
    EXPECT_LT(probe.worstMs(), kAnswersWithinMs);
    std::printf("worst event-loop delay, 10 MB records name shown: %lld ms\n",
                static_cast<long long>(probe.worstMs()));

    SaveRecords(ctx().recordsHome);
    const std::string file = testing_support::ReadFileBytes(ctx().recordsHome.path);
    EXPECT_NE(file.find(name), std::string::npos) << "the saved file lost part of the name";
}

TEST(ShownText, CutsAtACharacterBoundaryAndKeepsShortTextsWhole) {
    const std::string han = Gbk("汉");
    ASSERT_EQ(han.size(), 2u);
    struct Row {
        std::string gbk;
        QString shown;
    } rows[] = {
        {"", QString()},
        {"abc", QStringLiteral("abc")},
        {std::string(kShownTextLimit, 'x'), QString(kShownTextLimit, QLatin1Char('x'))},
        {std::string(kShownTextLimit + 1, 'x'), QString(kShownTextLimit, QLatin1Char('x'))},
        // 4000 characters of two bytes each: cut after the 4000th, not inside one.
        {[&] {
             std::string s;
             for (int i = 0; i < kShownTextLimit + 5; ++i) s += han;
             return s;
         }(),
         QString(kShownTextLimit, QChar(0x6C49))},
        // A byte below 0x40 after a lead byte stands alone and counts as one.
        {"\x81<" + std::string(kShownTextLimit, 'y'), QString()},
    };
    for (const Row& row : rows) {
        const QString shown = ShownText(row.gbk);
        if (!row.shown.isNull()) {
            EXPECT_EQ(shown, row.shown) << row.gbk.size();
        }
        EXPECT_LE(shown.size(), kShownTextLimit);
    }
    const QString mixed = ShownText("\x81<" + std::string(kShownTextLimit, 'y'));
    EXPECT_EQ(mixed.size(), kShownTextLimit);
    EXPECT_EQ(mixed.mid(1, 1), QStringLiteral("<"));
}

// --- Start-up ----------------------------------------------------------------

class StartupWaits : public GuiTestBase {};

TEST_F(StartupWaits, RecordsShowAndResizesStayProportionalWhileTheNoticeStalls) {
    const std::vector<RecordEntry> entries = {{Gbk("泰囧"), "http://127.0.0.1/a.rmvb"},
                                              {Gbk("人再囧途"), "http://127.0.0.1/b.rmvb"}};
    ASSERT_TRUE(SaveRecordsFile(ctx().recordsHome.path, entries));
    const std::string before = testing_support::ReadFileBytes(ctx().recordsHome.path);

    // A notice page that answers only when the test lets it.
    std::atomic<bool> release{false};
    std::atomic<int> asked{0};
    HttpFixture notice;
    notice.server().Get("/notice.html", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        for (int waited = 0; !release && waited < 60000; waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content("<html><body>no news</body></html>", "text/html; charset=utf-8");
    });
    notice.Start();
    ctx().program.sites.noticePage = notice.Url("/notice.html");

    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(player));

    // Watched from a timer: the sequence's own waits run events, and the
    // check answers only once the notice page is let go.
    bool stalled = false;
    int rowsDuringCheck = -1;
    bool proportional = false;
    double left = 0, width = 0;
    int widthBefore = 0;
    QElapsedTimer sinceResize;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!stalled) {
            if (asked == 0) return;
            stalled = true;
            rowsDuringCheck = ctx().windows.records ? ctx().windows.records->records()->rowCount() : -1;
            // A resize while the check waits scales the controls.
            left = double(player->playButton()->x()) / player->width();
            width = double(player->playerBrowser()->width()) / player->width();
            widthBefore = player->width();
            const QRect outer = OuterGeometry(player);
            SetOuterGeometry(player, {outer.left(), outer.top(), outer.width() + 300, outer.height() + 100});
            sinceResize.start();
            return;
        }
        const int w = player->width();
        proportional = w > widthBefore && std::abs(player->playButton()->x() - left * w) <= 2 &&
                       std::abs(player->playerBrowser()->width() - width * w) <= 2;
        if (proportional || sinceResize.elapsed() > 10000) {
            release = true;
            watch.stop();
        }
    });
    watch.start();
    RunStartupSequence(ctx());
    ASSERT_TRUE(WaitFor([&] { return ctx().program.startupDone; }, 60000))
        << "the version check never answered";

    ASSERT_TRUE(stalled) << "the notice page was never read";
    EXPECT_EQ(rowsDuringCheck, 2) << "the records were not shown while the notice page stalled";
    EXPECT_TRUE(proportional) << "a resize during the check was not proportional";
    EXPECT_TRUE(ctx().windows.update.isNull());
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_EQ(testing_support::ReadFileBytes(ctx().recordsHome.path), before);
}

}  // namespace
}  // namespace xinglan::test
