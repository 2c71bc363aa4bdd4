// The application shell as the user meets it: start-up, "最佳", docking of the
// Records window, the hyperlinks, the repair link, new windows from the
// player browser, and closing.

#include "ui/shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <cmath>

#include "platform/window_placement.h"
#include "ui/proportional_layout.h"
#include "platform/qt_text.h"
#include "support/gui_test_base.h"

namespace xinglan::test {
namespace {

// Stands in for the system's default browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, in the order received.
    std::vector<QUrl> opened;
public slots:
    // Named by the "open" string given to QDesktopServices::setUrlHandler, which calls this slot
    // in place of the system browser.
    void open(const QUrl& url) { opened.push_back(url); }
};

class ShellTest : public GuiTestBase {
protected:
    // Makes sure the Player window exists, shows it, and waits up to 3 seconds for its outer frame
    // to settle at 50,50 898x542. That wait's result is not checked, so a window placed elsewhere
    // does not stop the test here.
    PlayerWindow* StartPlayer() {
        PlayerWindow* player = EnsurePlayerWindow(ctx());
        player->show();
        WaitFor([&] { return OuterGeometrySettled(player) && OuterGeometry(player) == QRect(50, 50, 898, 542); }, 3000);
        // The page is loaded before the fixed wait starts, so a slow first
        // start of the browser engine cannot make the test flaky.
        EXPECT_TRUE(
            WaitForPage(player->playerBrowser(), QString::fromStdString(ctx().program.sites.corePages[0])));
        // The core page has loaded by this point, since WaitForPage above waited on corePages[0].
        return player;
    }
    // QVariant::toInt gives 0 when the script's result is not a number.
    static int PageInt(QWebEngineView* view, const char* expression) {
        return RunScript(view, QString::fromLatin1(expression)).toInt();
    }
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on. The
    // press has no matching release.
    static void Press(Hyperlink* link) {
        ASSERT_NE(link, nullptr);
        QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    }
    // Formats a rectangle as "x,y wxh", for example "50,50 898x542".
    static std::string Describe(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
};

// The two Ensure calls have not been made in this test, so the startup sequence itself must create
// the core and Records windows.
TEST_F(ShellTest, StartupCreatesTheHiddenWindowsAndCropsTheCorePage) {
    PlayerWindow* player = StartPlayer();
    RunStartupSequence(ctx());
    ASSERT_TRUE(WaitFor([&] { return ctx().program.startupDone; }, 30000))
        << "the version check never answered";

    ASSERT_TRUE(ctx().windows.core);
    ASSERT_TRUE(ctx().windows.records);
    EXPECT_FALSE(ctx().windows.core->isVisible());
    EXPECT_FALSE(ctx().windows.records->isVisible());
    // The failure message states that skin 25 is expected to have set the application style sheet.
    EXPECT_FALSE(qApp->styleSheet().isEmpty()) << "skin 25 is attached";

    // The core page is cropped by scrolling: 137 pixels down and 100 across, with overflow hidden
    // so no scroll bars show.
    EXPECT_EQ(PageInt(player->playerBrowser(), "document.documentElement.scrollTop"), 137);
    EXPECT_EQ(PageInt(player->playerBrowser(), "document.documentElement.scrollLeft"), 100);
    EXPECT_EQ(RunScript(player->playerBrowser(),
                        QStringLiteral("getComputedStyle(document.documentElement).overflow"))
                  .toString(),
              QStringLiteral("hidden"));
    // The player area of the core page fills the browser's visible part.
    EXPECT_EQ(RunScript(player->playerBrowser(),
                        QStringLiteral(
                            "(function(){var r=document.getElementById('player').getBoundingClientRect();"
                            "return [r.left, r.top].join(',');})()"))
                  .toString(),
              QStringLiteral("32,0"));
    // The eleven ratios match the eleven player controls listed in the best-size test.
    EXPECT_EQ(ctx().windows.layout->host(), player);
    EXPECT_EQ(ctx().windows.layout->ratios().size(), 11u);
}

// A window dragged through many sizes and back, or passed through the sizes
// a window system reports on the way to the one asked for: the controls end
// where one step would have put them, not a pixel lower for every step.
TEST(ProportionalLayoutTest, ARunOfSizesDoesNotWearTheControlsDown) {
    // The host is never shown, and it starts at the Player window's designed client size.
    QWidget host;
    host.resize(898, 542);
    // The third rectangle starts left of the host and is wider than it, so negative and
    // overhanging positions are scaled too.
    const std::vector<QRect> start = {{8, 472, 304, 24}, {320, 472, 64, 24}, {-32, 8, 912, 456}, {856, 472, 24, 32}};
    std::vector<QWidget*> controls;
    ProportionalLayout layout;
    for (const QRect& r : start) {
        auto* control = new QWidget(&host);
        control->setGeometry(r);
        layout.RegisterForLayout(control);
        controls.push_back(control);
    }
    QSize at = host.size();
    // A hidden widget's resize does not reach the layout at once, so each step sends its resize
    // event by hand, with the previous size as the old one.
    const auto resizeTo = [&](QSize next) {
        host.resize(next);
        QResizeEvent event(next, at);
        QApplication::sendEvent(&host, &event);
        at = next;
    };
    // 94 steps up, from 899x543 to 992x636, and then 94 steps back down to 898x542.
    for (int width = 899; width <= 992; ++width) resizeTo({width, 542 + (width - 898)});
    for (int width = 991; width >= 898; --width) resizeTo({width, 542 + (width - 898)});
    // After 188 steps every control must be within a pixel of where it began. A pixel lost per
    // step would leave it far off.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect g = controls[i]->geometry();
        EXPECT_NEAR(g.x(), start[i].x(), 1);
        EXPECT_NEAR(g.y(), start[i].y(), 1);
        EXPECT_NEAR(g.width(), start[i].width(), 1);
        EXPECT_NEAR(g.height(), start[i].height(), 1);
    }
}

// Startup runs first, so the core page is cropped before the sizes are compared.
TEST_F(ShellTest, BestSizeTwiceGives992By665WithControlsInProportion) {
    PlayerWindow* player = StartPlayer();
    RunStartupSequence(ctx());
    ASSERT_TRUE(WaitFor([&] { return ctx().program.startupDone; }, 30000))
        << "the version check never answered";
    // Client size, not outer size, is the base for the scale factors below.
    const QSize oldClient = player->size();
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* w : std::initializer_list<QWidget*>{
             player->linkBox(), player->filmSearchLink(), player->playButton(), player->bestSizeButton(),
             player->openTorrentButton(), player->playerBrowser(), player->forumLink(), player->coreChoiceLink(),
             player->othersWatchLink(), player->recordsLink(), player->appsLink()})
        before.emplace_back(w, w->geometry());
    // The small browser is kept apart from the scaled controls because the best size must leave it
    // where it is.
    const QRect smallBefore = player->smallBrowser()->geometry();

    // Outer top-left, so a repeated press can be checked for drift.
    const QPoint topLeft = OuterGeometry(player).topLeft();
    Click(player->bestSizeButton());
    // 992x665 is the outer size, frame included.
    ASSERT_TRUE(WaitFor([&] { return OuterGeometrySettled(player) && OuterGeometry(player).size() == QSize(992, 665); }));
    ASSERT_TRUE(WaitFor([&] { return PageInt(player->playerBrowser(), "document.documentElement.scrollTop") == 137; }));
    const QSize newClient = player->size();
    // For example, a frameless client going from 898x542 to 992x665 gives sx ≈ 1.105 and sy ≈
    // 1.227. The tolerance sx + 1.01 allows a pixel lost in the first step and scaled by the
    // second, plus a pixel lost in the second.
    const double sx = double(newClient.width()) / oldClient.width();
    const double sy = double(newClient.height()) / oldClient.height();
    std::vector<QRect> after;
    for (const auto& [w, r] : before) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect g = w->geometry();
        // Height and width change in two steps and each step floors: a
        // value may lose a pixel in the first step, scaled by the second,
        // and another in the second.
        EXPECT_NEAR(g.x(), r.x() * sx, sx + 1.01);
        EXPECT_NEAR(g.y(), r.y() * sy, sy + 1.01);
        EXPECT_NEAR(g.width(), r.width() * sx, sx + 1.01);
        EXPECT_NEAR(g.height(), r.height() * sy, sy + 1.01);
        after.push_back(g);
    }
    EXPECT_EQ(player->smallBrowser()->geometry(), smallBefore);
    EXPECT_EQ(PageInt(player->playerBrowser(), "document.documentElement.scrollTop"), 137);

    // Someone scrolls the page; the second press puts it back and moves nothing.
    RunScript(player->playerBrowser(), QStringLiteral("document.documentElement.scrollTop = 5; 0"));
    // Second press, after the page was scrolled to 5. It must bring the scroll back to 137 without
    // resizing again.
    Click(player->bestSizeButton());
    EXPECT_TRUE(WaitFor([&] { return PageInt(player->playerBrowser(), "document.documentElement.scrollTop") == 137; }));
    EXPECT_EQ(OuterGeometry(player).size(), QSize(992, 665));
    // Repeating does not walk the window across the screen.
    EXPECT_EQ(OuterGeometry(player).topLeft(), topLeft);
    // The frame as drawn on screen can only be read with a window manager.
    if (UnderWindowManager()) {
        EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(player) == QRect(topLeft, QSize(992, 665)); }))
            << "on the screen " << Describe(WindowManagerFrame(player));
    }
    // The second press leaves each control exactly where the first one put it.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].first->geometry(), after[i]);
    EXPECT_EQ(PageInt(player->playerBrowser(), "document.documentElement.scrollTop"), 137);
    EXPECT_EQ(PageInt(player->playerBrowser(), "document.documentElement.scrollLeft"), 100);
}

TEST_F(ShellTest, MovingThePlayerDocksTheRecordsWindowAtItsLeft) {
    PlayerWindow* player = StartPlayer();
    RecordsWindow* records = EnsureRecordsWindow(ctx());
    // Docking is measured against the primary screen's height.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The Records window's outer size is taken before any move, because docking must keep it.
    const QSize recordsSize = OuterGeometry(records).size();

    // At x = 60 the docked window's x is 60 minus its width, which is off the screen.
    for (const QPoint to : {QPoint(400, 120), QPoint(60, 30)}) {
        SCOPED_TRACE(to.x());
        player->move(to);
        ASSERT_TRUE(WaitFor([&] { return OuterGeometry(player).topLeft() == to; }));
        // Nothing keeps the docked window on the screen: at 60 it hangs off the left edge.
        const QRect expected(to.x() - recordsSize.width(), screenHeight - recordsSize.height() - 50,
                             recordsSize.width(), recordsSize.height());
        // Up to 3 seconds for the dock to follow the move.
        EXPECT_TRUE(WaitFor([&] { return OuterGeometry(records) == expected; }, 3000))
            << OuterGeometry(records).x() << "," << OuterGeometry(records).y();
    }
    // Docking only moves the Records window and never shows it.
    EXPECT_FALSE(records->isVisible()) << "docking does not show the window";
}

TEST_F(ShellTest, ThePlayerWindowsFrameStandsWhereItIsDesigned) {
    if (!UnderWindowManager()) GTEST_SKIP() << "needs a window manager";
    PlayerWindow* player = StartPlayer();
    const QRect designed(50, 50, 898, 542);
    EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(player) == designed; }))
        << "frame on the screen " << Describe(WindowManagerFrame(player));
    // The outer frame matches the design while the client geometry differs by the frame's size.
    EXPECT_EQ(OuterGeometry(player), designed) << Describe(OuterGeometry(player));
    EXPECT_NE(player->geometry(), designed) << "the window manager draws a frame";
}

// Around twenty moves of the Player window, with the Records window never
// shown yet, shown, hidden and shown again: each move docks it at the
// Player's left, 50 pixels above the screen's bottom, and it keeps its size:
// 134 wide and as high as the Player window, on the screen too. Qt can
// forget the frame for a moment just after a window is shown again; a dock
// in that moment must not take the client size for the outer size.
TEST_F(ShellTest, TheRecordsWindowKeepsItsSizeThroughPlayerMovesShownOrHidden) {
    // Every check here compares frames as drawn, which needs a window manager.
    if (!UnderWindowManager()) GTEST_SKIP() << "needs a window manager";
    PlayerWindow* player = StartPlayer();
    RecordsWindow* records = EnsureRecordsWindow(ctx());
    const int playerHeight = OuterGeometry(player).height();
    ASSERT_EQ(playerHeight, 542);
    // The Records window is 134 wide and as tall as the Player window's outer frame.
    const QSize size(134, playerHeight);
    ASSERT_EQ(OuterGeometry(records).size(), size) << "placed beside the Player at creation";
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();

    for (int i = 0; i < 20; ++i) {
        // Four moves each: never shown, shown, hidden, shown again, hidden.
        const int phase = i / 4;
        // Moves 0–3 come before the window is ever shown. It is shown for 4–7, hidden for 8–11,
        // shown for 12–15 and hidden for 16–19. Odd phases press the Player's records link, and
        // even phases press the Records window's own 超级链接框1.
        if (i % 4 == 0 && phase > 0) {
            if (phase % 2 == 1)
                Press(player->recordsLink());
            else
                Press(Find<Hyperlink>(records, "超级链接框1"));  // "退出"
            ASSERT_TRUE(WaitFor([&] { return records->isVisible() == (phase % 2 == 1); }));
            // The move comes at once, while the manager may still be framing
            // the window just shown.
        }
        // x cycles through 200 to 422 in steps of 37, and y climbs from 30 to 239 in steps of 11,
        // so no two moves share a position.
        const QPoint to(200 + 37 * (i % 7), 30 + 11 * i);
        SCOPED_TRACE("move " + std::to_string(i) + (records->isVisible() ? " shown" : " hidden"));
        player->move(to);
        ASSERT_TRUE(WaitFor([&] { return OuterGeometry(player).topLeft() == to; }))
            << Describe(OuterGeometry(player));
        // For move 0 to (200,30) the expected x is 66, and y is the screen height minus 542 minus
        // 50.
        const QRect expected(QPoint(to.x() - size.width(), screenHeight - size.height() - 50), size);
        EXPECT_TRUE(WaitFor([&] { return OuterGeometry(records) == expected; }))
            << Describe(OuterGeometry(records)) << " expected " << Describe(expected);
        // The frame on screen can only be checked while the window is shown.
        if (records->isVisible()) {
            EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(records) == expected; }))
                << "on the screen " << Describe(WindowManagerFrame(records)) << " expected " << Describe(expected);
        }
    }
    // Shown once more after hidden moves: the same size on the screen.
    Press(player->recordsLink());
    // Read right after the press, with no wait, so the size must already be right just after
    // showing.
    const QRect last = OuterGeometry(records);
    EXPECT_EQ(last.size(), size);
    EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(records) == last; }))
        << "on the screen " << Describe(WindowManagerFrame(records));
}

TEST_F(ShellTest, DockedGeometryFollowsThePlayerAndTheScreenBottom) {
    // The result's x is the Player's x minus the Records width, and y is the screen height minus
    // the Records height minus 50. The Records window's own position is ignored. Here 300 − 134 =
    // 166 and 1200 − 520 − 50 = 630. In the next case 20 − 134 = −114 and 768 − 542 − 50 = 176;
    // nothing clamps it.
    EXPECT_EQ(DockedRecordsGeometry({300, 80, 898, 542}, {0, 0, 134, 520}, 1200), QRect(166, 630, 134, 520));
    EXPECT_EQ(DockedRecordsGeometry({20, 400, 898, 542}, {50, 50, 134, 542}, 768),
              QRect(-114, 176, 134, 542));
}

// Two presses must still leave a single CoreWindow, the one already held in the context.
TEST_F(ShellTest, CoreChoiceShowsTheOneCoreWindowHoweverOftenPressed) {
    PlayerWindow* player = StartPlayer();
    CoreWindow* core = EnsureCoreWindow(ctx());
    Press(player->coreChoiceLink());
    Press(player->coreChoiceLink());
    EXPECT_TRUE(core->isVisible());
    EXPECT_EQ(ctx().windows.core, core);
    int cores = 0;
    // Counts CoreWindow instances among all top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) cores += qobject_cast<CoreWindow*>(w) ? 1 : 0;
    EXPECT_EQ(cores, 1);
}

TEST_F(ShellTest, RecordsLinkShowsTheRecordsWindow) {
    PlayerWindow* player = StartPlayer();
    RecordsWindow* records = EnsureRecordsWindow(ctx());
    Press(player->recordsLink());
    EXPECT_TRUE(records->isVisible());
    EXPECT_EQ(ctx().windows.records, records);
}

TEST_F(ShellTest, OperatorLinksLoadTheirPagesInThePlayerBrowser) {
    PlayerWindow* player = StartPlayer();
    // Both pages live under the third core's operator address.
    const QString op = QString::fromStdString(ctx().program.sites.core3Operator);
    Press(player->othersWatchLink());
    EXPECT_TRUE(WaitForPage(player->playerBrowser(), op + QStringLiteral("/xlzm/djks.html")));
    Press(player->appsLink());
    EXPECT_TRUE(WaitForPage(player->playerBrowser(), op + QStringLiteral("/Apps.html")));
}

TEST_F(ShellTest, ForumLinkOpensTheForumInTheDefaultBrowser) {
    PlayerWindow* player = StartPlayer();
    UrlRecorder recorder;
    // The recorder takes http URLs for the length of the press. The handler is unset before the
    // recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    Press(player->forumLink());
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(recorder.opened.size(), 1u);
    // Only the default browser receives the forum page, and the Player's browser stays on the core
    // page.
    EXPECT_EQ(recorder.opened[0].toString().toStdString(), ctx().program.sites.forumPage);
    EXPECT_TRUE(player->playerBrowser()->url().toString().startsWith(
        QString::fromStdString(ctx().program.sites.corePages[0])));
}

TEST_F(ShellTest, ANewWindowRequestOpensInThePlayerBrowser) {
    PlayerWindow* player = StartPlayer();
    Press(player->othersWatchLink());
    ASSERT_TRUE(
        WaitForPage(player->playerBrowser(), QString::fromStdString(ctx().program.sites.core3Operator)));
    // Counts of web views and top-level windows before the click. The click must add neither.
    const auto viewsBefore = qApp->findChildren<QWebEngineView*>().size();
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());

    // A real click on a link with target "_blank".
    const QVariant center = RunScript(
        player->playerBrowser(),
        QStringLiteral("(function(){var r=document.getElementById('film-1203').getBoundingClientRect();"
                       "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];})()"));
    // The script returns the rounded centre of the film-1203 link in view coordinates, as two
    // numbers.
    const QVariantList xy = center.toList();
    ASSERT_EQ(xy.size(), 2);
    // The click goes to the widget that takes the view's input, as a real click would.
    QWidget* surface = player->playerBrowser()->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));

    EXPECT_TRUE(WaitForPage(
        player->playerBrowser(),
        QString::fromStdString(ctx().program.sites.core3Operator) + QStringLiteral("/watch.html?id=1203")));
    // The _blank link opened in the same browser, with no new view or window.
    EXPECT_EQ(qApp->findChildren<QWebEngineView*>().size(), viewsBefore);
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
}

TEST_F(ShellTest, RepairAskedYesPutsThePlayerAndItsControlsInPlace) {
    PlayerWindow* player = StartPlayer();
    // Misplaces the window, the play button and the browser. The torrent button is left alone and
    // kept as it is, because repair must not move it.
    player->move(200, 150);
    player->playButton()->setGeometry(1, 1, 10, 10);
    player->playerBrowser()->setGeometry(0, 0, 100, 100);
    const QRect torrentButton = player->openTorrentButton()->geometry();
    LibraryWindow* library = EnsureLibraryWindow(ctx());

    // Answers the next message box with Yes and records its title and text.
    auto box = AnswerNextMessageBox(QMessageBox::Yes);
    // In the library window, 超级链接框1 is the repair link.
    Press(Find<Hyperlink>(library, "超级链接框1"));
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->title, Ui("警告"));
    EXPECT_EQ(box->text, Ui("此功能只有在窗口组件消失不见或者将播放窗口最小化然后放大白屏的时候才能使用"));

    EXPECT_TRUE(WaitFor([&] { return OuterGeometrySettled(player) && OuterGeometry(player) == QRect(50, 50, 898, 542); }, 3000));
    // The designed client positions of the ten controls that repair restores.
    const std::pair<QWidget*, QRect> expected[] = {
        {player->filmSearchLink(), {448, 472, 56, 24}}, {player->coreChoiceLink(), {560, 472, 48, 24}},
        {player->forumLink(), {504, 472, 48, 24}},      {player->othersWatchLink(), {616, 472, 128, 24}},
        {player->recordsLink(), {744, 472, 64, 24}},    {player->appsLink(), {808, 472, 48, 24}},
        {player->bestSizeButton(), {856, 472, 24, 32}}, {player->playButton(), {320, 472, 64, 24}},
        {player->linkBox(), {8, 472, 304, 32}},         {player->playerBrowser(), {-16, 8, 904, 456}},
    };
    for (const auto& [w, r] : expected) EXPECT_EQ(w->geometry(), r) << w->objectName().toStdString();
    EXPECT_EQ(player->openTorrentButton()->geometry(), torrentButton);
    if (UnderWindowManager()) {
        EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(player) == QRect(50, 50, 898, 542); }))
            << "on the screen " << Describe(WindowManagerFrame(player));
    }

    // Asked again from elsewhere: the same place, no drift by the frame.
    player->move(300, 200);
    // Waiting for the move to land first means the second repair starts from 300,200. It must
    // still end at 50,50 with no frame offset.
    ASSERT_TRUE(WaitFor([&] { return OuterGeometry(player).topLeft() == QPoint(300, 200); }));
    auto again = AnswerNextMessageBox(QMessageBox::Yes);
    Press(Find<Hyperlink>(library, "超级链接框1"));
    ASSERT_TRUE(again->seen);
    EXPECT_TRUE(WaitFor([&] { return OuterGeometrySettled(player) && OuterGeometry(player) == QRect(50, 50, 898, 542); }))
        << Describe(OuterGeometry(player));
    if (UnderWindowManager()) {
        EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(player) == QRect(50, 50, 898, 542); }))
            << "on the screen " << Describe(WindowManagerFrame(player));
    }
}

TEST_F(ShellTest, RepairAskedNoChangesNothing) {
    PlayerWindow* player = StartPlayer();
    player->move(200, 150);
    // The move must land before the answer, so a late move cannot be mistaken for a change made by
    // repair.
    ASSERT_TRUE(WaitFor([&] { return OuterGeometry(player).topLeft() == QPoint(200, 150); }));
    player->playButton()->setGeometry(1, 1, 10, 10);
    LibraryWindow* library = EnsureLibraryWindow(ctx());

    auto box = AnswerNextMessageBox(QMessageBox::No);
    // The handler has run to its end when the press returns.
    Press(Find<Hyperlink>(library, "超级链接框1"));
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(OuterGeometry(player).topLeft(), QPoint(200, 150));
    EXPECT_EQ(player->playButton()->geometry(), QRect(1, 1, 10, 10));
}

TEST_F(ShellTest, ClosingThePlayerEndsTheProcessWithCodeZero) {
    PlayerWindow* player = StartPlayer();
    player->close();
    // Closing asks for exit exactly once, with code 0.
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
}

}  // namespace
}  // namespace xinglan::test

#include "shell_test.moc"
