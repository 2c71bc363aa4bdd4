// The Torrent window's searches, page steps and mode boxes, driven like a
// user against the demo engines.

#include "torrent/torrent_search.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "demo-sites/torznab_site.h"
#include "net/fetch_ahead.h"
#include "platform/qt_text.h"
#include "support/gui_test_base.h"
#include "support/torrent_controls.h"
#include "text/text.h"
#include "ui/player_window.h"
#include "ui/windows.h"

namespace xinglan::test {
namespace {

class TorrentSearchTest : public GuiTestBase {
protected:
    // The base setup runs first so ctx() exists; the window must open, since every test below
    // drives its controls.
    void SetUp() override {
        GuiTestBase::SetUp();
        window = ShowTorrentWindow(ctx());
        ASSERT_NE(window, nullptr);
    }
    // The search is stopped before its hash reads, and both before the base teardown.
    void TearDown() override {
        // Let nothing a worker still has queued spill into the next test.
        ctx().torrentSearch.Stop();
        ctx().torrentSearch.HashReads().Stop();
        GuiTestBase::TearDown();
    }

    // Types the keyword into the box and presses the search button, as a user would; it does not
    // wait for results.
    void Search(const char* keyword) {
        Controls(window).keywordEdit->setText(Ui(keyword));
        Click(Controls(window).searchButton);
    }
    // Counts only top-level items; the hit list is read as a flat list.
    int Rows() const { return Controls(window).hitList->topLevelItemCount(); }
    // Column 0 holds the hit's name, and the demo sites put a bracketed four-digit serial such as
    // [0031] in it, which the tests use to tell pages apart.
    QString Name(int row) const { return Controls(window).hitList->topLevelItem(row)->text(0); }
    QString Status() const { return Controls(window).statusLabel->text(); }
    // Compares the label with the UTF-8 text converted through Ui, so callers pass plain UTF-8
    // literals; it gives up after timeoutMs and returns false.
    bool WaitForStatus(const char* utf8, int timeoutMs = 10000) {
        return WaitFor([&] { return Status() == Ui(utf8); }, timeoutMs);
    }
    // Each entry is one request line the demo site logged for that engine, in arrival order.
    std::vector<std::string> Engine1Requests() const { return demoSites().Reports("engine1"); }
    std::vector<std::string> Engine2Requests() const { return demoSites().Reports("engine2"); }
    // The request line the demo site logs for engine 1's result page.
    static std::string Engine1Page(const char* keywordUtf8, int page) {
        // Engine 1 names its list pages by the keyword's UTF-8 bytes in lowercase hex, two digits
        // per byte.
        std::string hex;
        for (unsigned char c : std::string(keywordUtf8)) {
            static const char* digits = "0123456789abcdef";
            // The high nibble comes first: byte 0x41 ('A') gives '4', then '1' from the low nibble
            // below.
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        // For keyword "A" and page 2 this yields "GET /list/41-2.html".
        return "GET /list/" + hex + "-" + std::to_string(page) + ".html";
    }
    // The keyword is converted with Gbk and then EncodeKeyword before it goes into the query; an
    // empty tail gives the unnumbered first page, and "2", "3" and so on give later pages.
    static std::string Engine2Page(const char* keywordUtf8, const std::string& tail) {
        return "GET /search/?" + EncodeKeyword(Gbk(keywordUtf8)) + "/" + tail;
    }

    // Reassigned when a test closes and reopens the window.
    TorrentWindow* window = nullptr;
};

// The default window uses engine 1 with whole-result fetching, so the page buttons stay hidden
// until page mode is ticked.
TEST_F(TorrentSearchTest, OpensInWholeResultModeWithEngine1AndNoPageButtons) {
    EXPECT_TRUE(Controls(window).engine1Box->isChecked());
    EXPECT_FALSE(Controls(window).engine2Box->isChecked());
    EXPECT_TRUE(Controls(window).fetchAllBox->isChecked());
    EXPECT_FALSE(Controls(window).fetchByPageBox->isChecked());
    EXPECT_TRUE(Controls(window).prevPageButton->isHidden());
    EXPECT_TRUE(Controls(window).nextPageButton->isHidden());

    // The boxes of each pair exclude each other, also when the ticked one is clicked again.
    Click(Controls(window).engine2Box);
    EXPECT_TRUE(Controls(window).engine2Box->isChecked());
    EXPECT_FALSE(Controls(window).engine1Box->isChecked());
    // Clicking the already ticked box leaves it ticked rather than leaving neither engine chosen.
    Click(Controls(window).engine2Box);
    EXPECT_TRUE(Controls(window).engine2Box->isChecked());
    // Switching to page mode is what shows the page buttons.
    Click(Controls(window).fetchByPageBox);
    EXPECT_TRUE(Controls(window).fetchByPageBox->isChecked());
    EXPECT_FALSE(Controls(window).fetchAllBox->isChecked());
    EXPECT_FALSE(Controls(window).prevPageButton->isHidden());
    EXPECT_TRUE(Controls(window).prevPageButton->isEnabled());
}

TEST_F(TorrentSearchTest, PageModeWith45HitsIsPageOneOfOneAndNeitherPageButtonMoves) {
    Click(Controls(window).fetchByPageBox);
    Search("星辰");
    // Only 30 of the 45 hits are listed, and the status gives one page in total.
    ASSERT_TRUE(WaitForStatus("当前为第1页共有1页"));
    EXPECT_EQ(Rows(), 30);
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0001]")));
    EXPECT_EQ(ctx().torrentSearch.State().pagedEngine, TorrentEngine::Engine1);

    // A snapshot of the log, so the comparison below proves that neither button sent a request on
    // a one-page result.
    const auto before = Engine1Requests();
    Click(Controls(window).nextPageButton);
    Click(Controls(window).prevPageButton);
    // Gives any stray request time to reach the demo site before the log is compared.
    Pump(300);
    EXPECT_EQ(Engine1Requests(), before);
    EXPECT_EQ(Rows(), 30);
    EXPECT_EQ(Status(), Ui("当前为第1页共有1页"));
    EXPECT_EQ(ctx().torrentSearch.State().currentPage, 1);
}

TEST_F(TorrentSearchTest, PageButtonsStepThroughEngine1Pages) {
    Click(Controls(window).fetchByPageBox);
    Search("月光");
    ASSERT_TRUE(WaitForStatus("当前为第1页共有2页"));
    Click(Controls(window).nextPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第2页共有2页"));
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0031]")));
    EXPECT_TRUE(Controls(window).nextPageButton->isEnabled());
    Click(Controls(window).nextPageButton);  // the last page: nothing
    Pump(200);
    Click(Controls(window).prevPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第1页共有2页"));
    // The first request is the search POST; the click on the last page adds nothing, so the log
    // holds page 2 and then page 1.
    EXPECT_EQ(Engine1Requests(),
              (std::vector<std::string>{"POST /search.php", Engine1Page("月光", 2), Engine1Page("月光", 1)}));
}

TEST_F(TorrentSearchTest, WholeResultModeOver1000HitsAsksHowMany) {
    struct Case {
        // A value is typed into the question; nullopt answers it without a number.
        std::optional<QString> answer;
        int rows;
        const char* status;
        std::size_t requests;
    } cases[] = {
        {QStringLiteral("60"), 60, "共搜索到1500部资源已获取60部资源慢慢享受吧。", 2},
        {std::nullopt, 30, "共搜索到1500部资源已获取30部资源慢慢享受吧。", 1},
    };
    // Both cases search the same 1500-hit keyword, so each one has to pass the 1000-hit threshold
    // and be asked how many to fetch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Cleared per case so the request count below covers only that case's search.
        demoSites().ClearReports();
        auto question = AnswerNextInputDialog(c.answer);
        Search("海洋");
        ASSERT_TRUE(WaitFor([&] { return question->seen; }));
        EXPECT_EQ(question->text, Ui("资源太过庞大共有资源1500部请输入需要获取的数量"));
        ASSERT_TRUE(WaitForStatus(c.status));
        Pump(300);  // nothing more arrives
        EXPECT_EQ(Rows(), c.rows);
        // Sixty wanted means the search POST plus one more page, 2 requests at 30 rows per page;
        // without an answer only the POST's 30 rows arrive, 1 request.
        EXPECT_EQ(Engine1Requests().size(), c.requests);
    }
    // The last page fetched stands on top; each page keeps the site's order.
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0001]")));
    EXPECT_TRUE(Name(29).contains(QStringLiteral("[0030]")));
}

// The worker waiting for the number is not held by the open question: a stop
// ends it at once, and the answer given later starts nothing.
TEST_F(TorrentSearchTest, AStopEndsAHarvestWaitingForItsNumber) {
    // The question's own event loop runs the checks while it is open.
    bool seen = false;
    // The input dialog runs its own modal loop, so a timer is what acts while it is open.
    bool endedWhileOpen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* question = qobject_cast<QInputDialog*>(w);
            if (!question || !question->isVisible()) continue;
            // Stopped at once so the handler acts on the first visible question only.
            poll.stop();
            seen = true;
            ctx().torrentSearch.Stop();
            // This is measured while the dialog is still open; if the worker were blocked on the
            // answer, SlotB would not end here.
            endedWhileOpen = WaitFor([&] { return ctx().torrentSearch.SlotB().Ended(); });
            // The answer is given only after the stop, to show that a late answer fetches no
            // further pages.
            question->setTextValue(QStringLiteral("60"));
            question->accept();
            return;
        }
    });
    poll.start();
    Search("海洋");
    ASSERT_TRUE(WaitFor([&] { return seen; }));
    EXPECT_TRUE(endedWhileOpen) << "the worker waited for the box";
    Pump(500);
    EXPECT_EQ(Rows(), 0);
    // Only the search POST reached the site; the accepted 60 started no page requests.
    EXPECT_EQ(Engine1Requests(), std::vector<std::string>{"POST /search.php"});
}

TEST_F(TorrentSearchTest, AskingForMoreThanThereAreIsAnErrorAndListsNothing) {
    // 2000 is more than the 1500 hits on offer, so the wanted count is refused.
    auto question = AnswerNextInputDialog(QStringLiteral("2000"));
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    Search("海洋");
    ASSERT_TRUE(WaitFor([&] { return message->seen; }));
    EXPECT_TRUE(question->seen);
    EXPECT_EQ(message->text, Ui("超过资源数"));
    EXPECT_EQ(message->icon, QMessageBox::Critical);
    Pump(200);
    EXPECT_EQ(Rows(), 0);
    // The refusal comes before any page fetch, so the log shows only the search POST.
    EXPECT_EQ(Engine1Requests(), std::vector<std::string>{"POST /search.php"});
}

TEST_F(TorrentSearchTest, SixtyWantedGivesTheLastPageOnTop) {
    auto question = AnswerNextInputDialog(QStringLiteral("60"));
    Search("海洋");
    ASSERT_TRUE(WaitForStatus("共搜索到1500部资源已获取60部资源慢慢享受吧。"));
    // Two pages wanted: page 2's rows [0031] to [0060] stand above page 1's, which end at row 59
    // with [0030].
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0031]")));
    EXPECT_TRUE(Name(59).contains(QStringLiteral("[0030]")));

    // For a look at the list as the user sees it.
    const QString dir = QStringLiteral(XINGLAN_BINARY_DIR "/artifacts");
    // mkpath creates the artifacts directory and any missing parents, and succeeds if the
    // directory already exists.
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/torrent_window.png")));
}

TEST_F(TorrentSearchTest, NoHitsShowsTheCompletionTextAndTheNothingFoundMessage) {
    auto message = AnswerNextMessageBox(QMessageBox::Ok);
    Search("无此资源");
    ASSERT_TRUE(WaitFor([&] { return message->seen; }));
    EXPECT_EQ(message->text, Ui("未搜索到匹配资源"));
    EXPECT_EQ(message->icon, QMessageBox::NoIcon);
    // The completion status is still written, with no count between its words, before the
    // nothing-found message.
    EXPECT_EQ(Status(), Ui("资源搜索完毕，共搜索到部资源慢慢享受吧。"));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TorrentSearchTest, APageThatCannotBeReadEndsTheHarvestWithTheFailureText) {
    struct Case {
        bool engine2;
        std::string brokenTarget;
        int rows;
        const char* status;
    } cases[] = {
        {false, Engine1Page("山河", 3).substr(4), 60, "共搜索到1000部资源已获取60部资源慢慢享受吧。"},
        {true, Engine2Page("山河", "3").substr(4), 35, "已获取到35部资源"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brokenTarget);
        const demo::Site site = c.engine2 ? demo::Site::Engine2 : demo::Site::Engine1;
        // BreakOff makes the demo site fail that one target, so the third page of each harvest
        // cannot be read.
        demoSites().pace(site).BreakOff(c.brokenTarget);
        // The engine box is clicked only when the case needs the other engine, because clicking a
        // ticked box does not untick it.
        if (c.engine2 != Controls(window).engine2Box->isChecked()) Click(c.engine2 ? Controls(window).engine2Box : Controls(window).engine1Box);
        auto message = AnswerNextMessageBox(QMessageBox::Ok);
        Search("山河");
        const bool seen = WaitFor([&] { return message->seen; });
        // The break is cleared before the assertion, so a failed wait cannot leave it in place for
        // the next case.
        demoSites().pace(site).ClearBreakOffs();
        ASSERT_TRUE(seen);
        EXPECT_EQ(message->text, Ui("读取数据失败，请关闭软件多试几次"));
        EXPECT_EQ(message->icon, QMessageBox::NoIcon);
        // Pages read before the failure stay listed: engine 1 keeps its first two pages of 30 rows
        // (60), and engine 2 keeps 35 rows.
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Status(), Ui(c.status));
    }
}

// In page mode too a page that cannot be read is said as such, for both
// engines' searches and page steps, not listed as a search without hits.
TEST_F(TorrentSearchTest, PageModeSaysTheReadFailedForAPageThatCannotBeRead) {
    // Page mode is ticked once; every case below runs in it.
    Click(Controls(window).fetchByPageBox);
    struct Case {
        bool engine2;
        bool step;  // "下页" after a search that worked; else the search itself
        std::string brokenTarget;
    } cases[] = {
        {false, false, "/search.php"},
        {false, true, Engine1Page("月光", 2).substr(4)},
        {true, false, Engine2Page("月光", "").substr(4)},
        {true, true, Engine2Page("月光", "2").substr(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brokenTarget);
        const demo::Site site = c.engine2 ? demo::Site::Engine2 : demo::Site::Engine1;
        if (c.engine2 != Controls(window).engine2Box->isChecked()) Click(c.engine2 ? Controls(window).engine2Box : Controls(window).engine1Box);
        if (c.step) {
            Search("月光");
            // A step case first needs a good search; 月光 gives 2 pages on engine 1 and 3 on engine
            // 2.
            ASSERT_TRUE(WaitForStatus(c.engine2 ? "当前为第1页共有3页" : "当前为第1页共有2页"));
        }
        // The break is set only after the good search, so it hits either the search itself or the
        // step to page 2.
        demoSites().pace(site).BreakOff(c.brokenTarget);
        auto message = AnswerNextMessageBox(QMessageBox::Ok);
        if (c.step)
            Click(Controls(window).nextPageButton);
        else
            Search("月光");
        const bool seen = WaitFor([&] { return message->seen; });
        demoSites().pace(site).ClearBreakOffs();
        ASSERT_TRUE(seen);
        EXPECT_EQ(message->text, Ui("读取数据失败，请关闭软件多试几次"));
        EXPECT_EQ(message->icon, QMessageBox::NoIcon);
        EXPECT_EQ(Rows(), 0);
        if (c.step) {
            // After the failed step the next button is enabled again, so the user can retry.
            EXPECT_TRUE(WaitFor([&] { return Controls(window).nextPageButton->isEnabled(); }));
        }
    }
}

// Engines that are down: each page-mode search and page step says the read failed.
TEST_F(TorrentSearchTest, EnginesThatAreDownSayTheReadFailed) {
    const std::string down = "http://127.0.0.1:1";  // nobody listens there
    // Both engine addresses point at the same unreachable host, so every request in this test
    // fails to connect.
    ctx().program.sites.engine1Search = down + "/search.php";
    ctx().program.sites.engine2Site = down + "/";
    Click(Controls(window).fetchByPageBox);
    struct Case {
        bool engine2;
        bool step;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine2 ? "engine 2" : "engine 1") + (c.step ? " page step" : " search"));
        if (c.engine2 != Controls(window).engine2Box->isChecked()) Click(c.engine2 ? Controls(window).engine2Box : Controls(window).engine1Box);
        // A page step goes on from an earlier search's state.
        ctx().torrentSearch.State() = {c.engine2 ? TorrentEngine::Engine2 : TorrentEngine::Engine1, 1, "3", "3",
                               down + "/list/x-"};
        auto message = AnswerNextMessageBox(QMessageBox::Ok);
        if (c.step)
            Click(Controls(window).nextPageButton);
        else
            Search("月光");
        ASSERT_TRUE(WaitFor([&] { return message->seen; }));
        EXPECT_EQ(message->text, Ui("读取数据失败，请关闭软件多试几次"));
        EXPECT_EQ(Rows(), 0);
    }
}

// A search that was read and found nothing still says so.
TEST_F(TorrentSearchTest, PageModeWithoutHitsSaysNothingFound) {
    Click(Controls(window).fetchByPageBox);
    for (const bool engine2 : {false, true}) {
        SCOPED_TRACE(engine2 ? "engine 2" : "engine 1");
        // The first pass uses engine 1, the default; the second ticks engine 2 once, and it stays
        // ticked.
        if (engine2) Click(Controls(window).engine2Box);
        auto message = AnswerNextMessageBox(QMessageBox::Ok);
        Search("无此资源");
        ASSERT_TRUE(WaitFor([&] { return message->seen; }));
        EXPECT_EQ(message->text, Ui("未搜索到匹配资源"));
        EXPECT_EQ(Rows(), 0);
    }
}

TEST_F(TorrentSearchTest, TickingPageModeMidHarvestEmptiesTheListAndEndsTheHarvest) {
    Search("长河");
    // At 30 rows per page, 60 rows means the harvest has read at least two pages and is still
    // running.
    ASSERT_TRUE(WaitFor([&] { return Rows() >= 60; }));
    Click(Controls(window).fetchByPageBox);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Status(), QString());
    EXPECT_FALSE(Controls(window).nextPageButton->isHidden());
    const std::size_t asked = Engine1Requests().size();
    Pump(1000);  // four more pages' time
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Status(), QString());
    // Pages already requested may still reach the site, but no more than kMaxPagesInFlight are
    // added after the switch.
    EXPECT_LE(Engine1Requests().size(), asked + kMaxPagesInFlight);  // at most the pages already on their way
}

TEST_F(TorrentSearchTest, ANewSearchEndsTheRunningOneSoOnlyItsHitsAreListed) {
    Search("长河");  // engine 1 harvest, slot B
    ASSERT_TRUE(WaitFor([&] { return Rows() >= 30; }));
    Click(Controls(window).engine2Box);
    Search("星辰");  // engine 2 harvest, slot A
    // Engine 2's 10 hits are all that is listed; the engine 1 rows already shown are gone.
    ASSERT_TRUE(WaitForStatus("搜索完毕，共获取到10部资源 慢慢享受吧。"));
    // Waits longer than the old harvest would take to add more rows, then checks that the count
    // has not grown.
    Pump(800);
    EXPECT_EQ(Rows(), 10);
    EXPECT_EQ(Status(), Ui("搜索完毕，共获取到10部资源 慢慢享受吧。"));
    // Every listed row has a 40-character second column.
    for (int i = 0; i < Rows(); ++i) EXPECT_EQ(Controls(window).hitList->topLevelItem(i)->text(1).size(), 40);
}

TEST_F(TorrentSearchTest, Engine2HarvestOfFivePagesRequestsThemInOrder) {
    Click(Controls(window).engine2Box);
    Search("山河");
    ASSERT_TRUE(WaitForStatus("搜索完毕，共获取到45部资源 慢慢享受吧。"));
    // The first page gives the count; the rest are asked for together, so
    // the site may see them in any order.
    const auto requests = Engine2Requests();
    // Five requests in all: the unnumbered first page and pages 2 to 5.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests.front(), Engine2Page("山河", ""));
    EXPECT_THAT(std::vector<std::string>(requests.begin() + 1, requests.end()),
                ::testing::UnorderedElementsAre(Engine2Page("山河", "2"), Engine2Page("山河", "3"),
                                                Engine2Page("山河", "4"), Engine2Page("山河", "5")));
    EXPECT_EQ(Rows(), 45);
    // The last page's hits stand on top, [0041] at row 0, and the first page's end at row 44 with
    // [0010].
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0041]")));
    EXPECT_TRUE(Name(44).contains(QStringLiteral("[0010]")));
}

TEST_F(TorrentSearchTest, Engine2HarvestTakesTheKeywordBoxAsItReadsForEachPage) {
    Click(Controls(window).engine2Box);
    Search("长河");
    ASSERT_TRUE(WaitFor([&] { return Rows() >= 10; }));
    // Changed while the harvest is still running; later pages are read with whatever the box holds
    // at that moment.
    Controls(window).keywordEdit->setText(Ui("月光"));
    // The harvest finishes under the new keyword instead of stopping.
    ASSERT_TRUE(WaitFor([&] { return Status().startsWith(Ui("搜索完毕")); }));
    const auto requests = Engine2Requests();
    EXPECT_EQ(requests.front(), Engine2Page("长河", ""));
    // Pages asked for ahead under the old keyword go unused; the last page
    // is read under the new one.
    EXPECT_NE(std::find(requests.begin(), requests.end(), Engine2Page("月光", "5")), requests.end());
    // The top row comes from the last page with hits: 月光's third.
    EXPECT_TRUE(Name(0).startsWith(Ui("月光"))) << Name(0).toStdString();
}

TEST_F(TorrentSearchTest, Engine2PageModeStepsBackToTheNumberedFirstPage) {
    Click(Controls(window).engine2Box);
    Click(Controls(window).fetchByPageBox);
    Search("月光");
    ASSERT_TRUE(WaitForStatus("当前为第1页共有3页"));
    Click(Controls(window).nextPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第2页共有3页"));
    Click(Controls(window).prevPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第1页共有3页"));
    // Stepping back from page 2 asks for "1" explicitly rather than repeating the unnumbered first
    // request.
    EXPECT_EQ(Engine2Requests(), (std::vector<std::string>{Engine2Page("月光", ""), Engine2Page("月光", "2"),
                                                           Engine2Page("月光", "1")}));
    // The stored state records engine 2, which the page buttons then use.
    EXPECT_EQ(ctx().torrentSearch.State().pagedEngine, TorrentEngine::Engine2);
}

TEST_F(TorrentSearchTest, StateOutlivesTheWindowWhileTheControlsStartAfresh) {
    Click(Controls(window).fetchByPageBox);
    Search("月光");
    ASSERT_TRUE(WaitForStatus("当前为第1页共有2页"));
    window->close();
    // The window reference in ctx() becomes null once the window is closed and destroyed.
    ASSERT_TRUE(WaitFor([&] { return ctx().windows.torrent.isNull(); }));

    // A fresh window resets the list, status, keyword and boxes to their defaults.
    window = ShowTorrentWindow(ctx());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(Controls(window).keywordEdit->text(), QString());
    EXPECT_TRUE(Controls(window).fetchAllBox->isChecked());
    EXPECT_TRUE(Controls(window).engine1Box->isChecked());

    // The kept state still knows engine 1's pages.
    Click(Controls(window).fetchByPageBox);
    // There is no new search: the next button uses the search state kept from before the close.
    Click(Controls(window).nextPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第2页共有2页"));
    EXPECT_TRUE(Name(0).contains(QStringLiteral("[0031]")));
}

TEST_F(TorrentSearchTest, ClosingTheWindowEndsItsSearchWhichThenShowsNothing) {
    Search("迟暮");  // answers after 600 ms with nothing found
    // The request has reached engine 1, so the search is in flight when the window closes.
    ASSERT_TRUE(WaitFor([] { return !demoSites().Reports("engine1").empty(); }));
    window->close();
    ASSERT_TRUE(WaitFor([&] { return ctx().windows.torrent.isNull(); }));
    // A worker showing its "nothing found" would wait for the box's answer:
    // ended, it showed none.
    ASSERT_TRUE(WaitFor([&] { return ctx().torrentSearch.SlotB().Ended(); })) << "the search went on";
    // No message box is visible anywhere once the ended search would have answered.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible()) << w->objectName().toStdString();
    // The reopened window shows nothing from the ended search.
    window = ShowTorrentWindow(ctx());
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(Rows(), 0);
}


// With an indexer in the sites, its box stands beside the two engines.
class TorznabWindowTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        // The indexer endpoint and key are set before the window opens, because the indexer box is
        // only there when the sites include one.
        ctx().program.sites.torznab = demo::TorznabEndpoint(demoSites());
        ctx().program.sites.torznabKey = std::string(demo::kTorznabKey);
        window = ShowTorrentWindow(ctx());
        ASSERT_NE(window, nullptr);
        // The box is found by its object name, since the shared controls give no handle to it.
        indexerBox = window->findChild<QCheckBox*>(QStringLiteral("选择框5"));
        ASSERT_NE(indexerBox, nullptr);
    }
    void TearDown() override {
        ctx().torrentSearch.Stop();
        ctx().torrentSearch.HashReads().Stop();
        GuiTestBase::TearDown();
    }
    void Search(const char* keyword) {
        Controls(window).keywordEdit->setText(Ui(keyword));
        Click(Controls(window).searchButton);
    }
    QTreeWidget* List() const { return Controls(window).hitList; }
    QString Status() const { return Controls(window).statusLabel->text(); }
    bool WaitForStatus(const char* utf8) {
        return WaitFor([&] { return Status() == Ui(utf8); });
    }

    TorrentWindow* window = nullptr;
    QCheckBox* indexerBox = nullptr;
};

TEST_F(TorznabWindowTest, PageModeListsSizeAndSeedersPagesByOffsetAndPlaysTheMagnetLink) {
    EXPECT_EQ(indexerBox->text(), Ui("索引器"));
    // The size column stays hidden until the indexer is chosen.
    EXPECT_TRUE(List()->isColumnHidden(2));
    Click(indexerBox);
    // The indexer box shares the engines' exclusive group, so ticking it unticks both engines.
    EXPECT_TRUE(indexerBox->isChecked());
    EXPECT_FALSE(Controls(window).engine1Box->isChecked());
    EXPECT_FALSE(Controls(window).engine2Box->isChecked());
    EXPECT_EQ(List()->headerItem()->text(2), Ui("大小"));
    EXPECT_EQ(List()->headerItem()->text(3), Ui("做种"));
    EXPECT_FALSE(List()->isColumnHidden(2));
    EXPECT_FALSE(List()->isColumnHidden(3));

    Click(Controls(window).fetchByPageBox);
    Search("星辰");
    // Indexer pages hold 50 rows each, and the status shows three pages in total.
    ASSERT_TRUE(WaitForStatus("当前为第1页共有3页"));
    ASSERT_EQ(List()->topLevelItemCount(), 50);
    EXPECT_EQ(List()->topLevelItem(0)->text(0), Ui(demo::TorznabHitTitle("星辰", 0).c_str()));
    EXPECT_EQ(List()->topLevelItem(1)->text(1).toStdString(), demo::TorznabHitHash("星辰", 1));
    EXPECT_EQ(List()->topLevelItem(1)->text(2), QStringLiteral("800.0 MB"));
    EXPECT_EQ(List()->topLevelItem(1)->text(3), QStringLiteral("7"));
    Click(Controls(window).nextPageButton);
    ASSERT_TRUE(WaitForStatus("当前为第2页共有3页"));
    EXPECT_EQ(List()->topLevelItem(0)->text(0), Ui(demo::TorznabHitTitle("星辰", 50).c_str()));
    // The offset advances by the limit: page 1 asks for offset 0 and page 2 for offset 50.
    EXPECT_EQ(demoSites().Reports("torznab"),
              (std::vector<std::string>{"t=search&q=星辰&offset=0&limit=50", "t=search&q=星辰&offset=50&limit=50"}));

    // A copy takes the hash as it stands; a play hands the indexer's magnet link on.
    auto copied = AnswerNextMessageBox(QMessageBox::Ok);
    // Row 3 on page 2 is hit 53 overall (50 + 3), whose hash is expected on the clipboard.
    List()->setCurrentItem(List()->topLevelItem(3));
    Controls(window).copyHashAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return copied->seen; }));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), demo::TorznabHitHash("星辰", 53));
    EnsurePlayerWindow(ctx());
    const QRect rect = List()->visualItemRect(List()->topLevelItem(2));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The single click selects the row; the double click plays it.
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // Row 2 on page 2 is hit 52; its link carries dn=53.
    const std::string magnet = "magnet:?xt=urn:btih:" + demo::TorznabHitHash("星辰", 52) + "&dn=53";
    EXPECT_TRUE(
        WaitFor([&] { return ctx().windows.player->linkBox()->toPlainText().toStdString() == magnet; }));
    // The demo site may take up to 15 seconds to receive the played link.
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 15000));
    EXPECT_EQ(demoSites().receivedLinks(1).back(), magnet);

    // Ticking an engine unticks the indexer and hides its columns again.
    Click(Controls(window).engine1Box);
    EXPECT_FALSE(indexerBox->isChecked());
    EXPECT_TRUE(List()->isColumnHidden(2));
}

// A wrong key is said in words with its code, never as a search without
// hits, and nothing the person sees carries the key.
TEST_F(TorznabWindowTest, AWrongKeyIsSaidWithItsCodeAndTheKeyIsShownNowhere) {
    ctx().program.sites.torznabKey = "wrong-key-5b1c";
    Click(indexerBox);
    // Both fetch modes must report the rejected key the same way.
    for (const bool pageMode : {true, false}) {
        SCOPED_TRACE(pageMode ? "page mode" : "whole result");
        Click(pageMode ? Controls(window).fetchByPageBox : Controls(window).fetchAllBox);
        auto message = AnswerNextMessageBox(QMessageBox::Ok);
        Search("星辰");
        ASSERT_TRUE(WaitFor([&] { return message->seen; }));
        EXPECT_EQ(message->text, Ui("索引器拒绝了密钥（100）"));
        EXPECT_EQ(message->icon, QMessageBox::Critical);
        EXPECT_EQ(List()->topLevelItemCount(), 0);
        // The status text must not echo the key.
        EXPECT_FALSE(Status().contains(QStringLiteral("wrong-key")));
        // A failed indexer search does not record the indexer as the paged engine.
        EXPECT_NE(ctx().torrentSearch.State().pagedEngine, TorrentEngine::Torznab);
    }
    // Every label in the application is checked, not only this window's.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("wrong-key")));
        }
    }
}

}  // namespace
}  // namespace xinglan::test
