// A film plays in the player browser: "播放" on each demo core starts the
// build's film with sound and its frames move; the page's full-screen button
// fills the screen and Esc, F11 or the page's own button bring everything
// back to the pixel; the small browser never goes full screen; permission
// requests are refused without a dialog; a core's cookie and local storage
// outlive the Player window's close; a window a page opens by script and a
// link to a desktop program's scheme leave the film playing and start
// nothing; full screen says how to leave it.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>
#include <set>

#include "support/desktop_stand_ins.h"
#include "support/gui_test_base.h"
#include "support/recording_driver.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "platform/web_page_driver.h"
#include "playback/cloud_core.h"
#include "playback/play.h"
#include "ui/shell.h"

namespace xinglan::test {
namespace {

struct Film {
    double time = 0;
    bool paused = true;
    int width = 0;
    QString refused;  // what the page says when its play() is refused
};

class FilmTest : public RecordingPlayTest {
protected:
    // The film of the page in `view`; a page whose player sits in another
    // host's frame is out of a test's reach, and is told by what the
    // program sees of it.
    static Film FilmIn(QWebEngineView* view) {
        const QVariantList v = RunScript(view, QStringLiteral(
            "(function () { var f = document.getElementById('film');"
            " if (f && f.tagName === 'IFRAME') return ['frame'];"
            " return f ? [f.currentTime, f.paused, f.videoWidth,"
            "             document.getElementById('refused').textContent] : []; })()"), 2000).toList();
        if (v.size() == 1) {
            auto* watch = view->findChild<PlayWatch*>();
            const auto state = watch ? watch->State() : std::nullopt;
            if (!state) return {};
            return {state->position, state->paused, state->videoWidth, QString()};
        }
        if (v.size() != 4) return {};
        return {v[0].toDouble(), v[1].toBool(), v[2].toInt(), v[3].toString()};
    }

    // The box of the page element `id`, in the view's own coordinates.
    static QRect ElementBox(QWebEngineView* view, const char* id) {
        const QVariantList r = RunScript(view, QStringLiteral(
            "(function () { var r = document.getElementById('%1').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()").arg(QLatin1String(id))).toList();
        if (r.size() != 4) return {};
        const qreal zoom = view->zoomFactor();
        return QRect(qRound(r[0].toDouble() * zoom), qRound(r[1].toDouble() * zoom),
                     qRound(r[2].toDouble() * zoom), qRound(r[3].toDouble() * zoom));
    }

    // A real click of the mouse on a page element: the page counts it as the
    // user's.
    static void ClickElement(QWebEngineView* view, const char* id) {
        const QRect box = ElementBox(view, id);
        ASSERT_FALSE(box.isEmpty()) << id;
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, box.center());
    }

    static QPoint Scroll(QWebEngineView* view) {
        const QVariantList s = RunScript(view, QStringLiteral(
            "[document.documentElement.scrollLeft, document.documentElement.scrollTop]")).toList();
        return s.size() == 2 ? QPoint(s[0].toInt(), s[1].toInt()) : QPoint(-1, -1);
    }

    // The control a window gives the keys to when it is activated is one of
    // its own: a record of one that went elsewhere outlives that control.
    static bool KeysStayAtHome(QWidget* window) {
        QWidget* keys = window->focusWidget();
        return !keys || keys == window || window->isAncestorOf(keys);
    }

    static bool InFullScreen(QWebEngineView* view) {
        return RunScript(view, QStringLiteral("document.fullscreenElement !== null"), 2000).toBool();
    }

    // Plays a link through the chosen core and waits until the film runs.
    void PlayUntilTheFilmRuns() {
        SetLinkBoxText(ctx().windows, "magnet:?xt=urn:btih:f11f11f11f11f11f11f11f11f11f11f11f11f11f");
        PressPlay();
        Film film;
        const bool runs = WaitFor(
            [&] {
                film = FilmIn(Player()->playerBrowser());
                return film.time > 2.0 && !film.paused && film.width > 0;
            },
            40000);
        ASSERT_TRUE(runs) << "time " << film.time << " paused " << film.paused << " width " << film.width
                          << " refused " << film.refused.toStdString();
    }
};

TEST_F(FilmTest, EveryCorePlaysTheFilmWithMovingPictures) {
    PlayerWindow* player = Player();
    // The engine takes the film's kind: H.264 video and AAC sound in MP4.
    EXPECT_EQ(RunScript(player->playerBrowser(),
                        QStringLiteral("document.createElement('video')"
                                       ".canPlayType('video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"')"))
                  .toString(),
              QStringLiteral("probably"));
    for (int row = 0; row < kCoreCount; ++row) {
        SCOPED_TRACE(row + 1);
        ChooseCore(row);
        PlayUntilTheFilmRuns();
        const Film film = FilmIn(player->playerBrowser());
        EXPECT_EQ(film.width, 320);
        EXPECT_EQ(film.refused, QString());
        // The picture the user sees changes as the film goes on.
        const QRect box = ElementBox(player->playerBrowser(), "film");
        ASSERT_FALSE(box.isEmpty());
        const QImage first = player->playerBrowser()->grab(box).toImage();
        const bool moves =
            WaitFor([&] { return player->playerBrowser()->grab(box).toImage() != first; }, 10000);
        EXPECT_TRUE(moves);
    }
}

TEST_F(FilmTest, FullScreenFillsTheScreenAndEveryWayOutRestoresTheWindowsExactly) {
    PlayerWindow* player = Player();
    RecordsWindow* records = ShowRecordsWindow(ctx());
    ASSERT_TRUE(WaitFor([&] { return records->isVisible(); }));
    PlayUntilTheFilmRuns();
    QWebEngineView* view = player->playerBrowser();
    ASSERT_TRUE(WaitFor([&] {
        return !WindowManagerFrame(player).isEmpty() && !WindowManagerFrame(records).isEmpty();
    }));

    const QRect playerFrame = WindowManagerFrame(player);
    const QRect recordsFrame = WindowManagerFrame(records);
    const QRect viewPlace = view->geometry();
    std::vector<QRect> controls;
    for (QWidget* w : player->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) controls.push_back(w->geometry());
    const QPoint scroll = Scroll(view);
    ASSERT_EQ(scroll, QPoint(kCropLeft, kCropTop));
    const QRect screen = player->screen()->geometry();

    enum class Way { Escape, F11, PageButton };
    for (Way way : {Way::Escape, Way::F11, Way::PageButton}) {
        SCOPED_TRACE(static_cast<int>(way));
        ClickElement(view, "full");
        const bool filled = WaitFor(
            [&] {
                return view->isWindow() && WindowManagerFrame(view) == screen && InFullScreen(view) &&
                       RunScript(view, QStringLiteral("[innerWidth, innerHeight]")).toList() ==
                           QVariantList{screen.width(), screen.height()};
            },
            20000);
        ASSERT_TRUE(filled) << "frame " << WindowManagerFrame(view).width() << "x"
                            << WindowManagerFrame(view).height();
        // A note over the page says how to leave, and goes after a while.
        auto* note = view->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), Ui("按 Esc 退出全屏"));
        EXPECT_TRUE(WaitFor([&] { return note->isVisible() && view->rect().contains(note->geometry()) &&
                                         note->geometry().center().x() == view->rect().center().x(); }));
        if (way == Way::Escape) {
            const QPointer<QLabel> shown(note);
            EXPECT_TRUE(WaitFor([&] { return !shown || !shown->isVisible(); }, 15000));
            EXPECT_TRUE(InFullScreen(view));
        }
        // Above the program's other windows, and the one keys go to.
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == view; }));
        EXPECT_TRUE(KeysStayAtHome(player));
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : view->focusProxy();
        switch (way) {
            case Way::Escape:
                QTest::keyClick(keys, Qt::Key_Escape);
                break;
            case Way::F11:
                QTest::keyClick(keys, Qt::Key_F11);
                break;
            case Way::PageButton:
                ClickElement(view, "full");
                break;
        }
        const bool back = WaitFor(
            [&] {
                return !view->isWindow() && !InFullScreen(view) && view->geometry() == viewPlace &&
                       Scroll(view) == scroll && WindowManagerFrame(player) == playerFrame;
            },
            20000);
        EXPECT_TRUE(back);
        EXPECT_EQ(view->parentWidget(), player);
        EXPECT_TRUE(KeysStayAtHome(player));
        EXPECT_EQ(WindowManagerFrame(player), playerFrame);
        EXPECT_EQ(WindowManagerFrame(records), recordsFrame);
        EXPECT_EQ(Scroll(view), scroll);
        std::vector<QRect> now;
        for (QWidget* w : player->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) now.push_back(w->geometry());
        EXPECT_EQ(now, controls);
        // Still the lowest of the window's controls, as it was made.
        EXPECT_EQ(player->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0), view);
        EXPECT_FALSE(FilmIn(view).paused);
    }
}

TEST_F(FilmTest, AWindowThePageOpensByScriptLeavesTheFilmPlaying) {
    PlayerWindow* player = Player();
    ChooseCore(1);  // the core whose page opens an advertisement
    const auto views = qApp->findChildren<QWebEngineView*>().size();
    const auto windows = QApplication::topLevelWidgets().size();
    PlayUntilTheFilmRuns();
    const QString page = QString::fromStdString(ctx().program.sites.corePages[1]);
    ASSERT_TRUE(WaitFor([&] { return !demoSites().Reports("core2-popup").empty(); }, 20000))
        << "the page never opened its window";
    const double openedAt = std::stod(demoSites().Reports("core2-popup").front());
    // The film runs on well past the moment, on the core's page.
    Film film;
    EXPECT_TRUE(WaitFor(
        [&] {
            film = FilmIn(player->playerBrowser());
            return film.time > openedAt + 3 && !film.paused;
        },
        20000))
        << "time " << film.time << " opened at " << openedAt;
    EXPECT_TRUE(player->playerBrowser()->url().toString().startsWith(page))
        << player->playerBrowser()->url().toString().toStdString();
    EXPECT_EQ(qApp->findChildren<QWebEngineView*>().size(), views);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(FilmTest, ALinkToADesktopProgramsSchemeStartsNothing) {
    DesktopStandIns desktop;
    desktop.RegisterSchemeHandler(QStringLiteral("xlgame"), QStringLiteral("game"));
    PlayerWindow* player = Player();
    ChooseCore(1);
    const QString page = QString::fromStdString(ctx().program.sites.corePages[1]);
    player->playerBrowser()->setUrl(QUrl(page));
    ASSERT_TRUE(WaitForPage(player->playerBrowser(), page));
    ClickElement(player->playerBrowser(), "game");
    ASSERT_TRUE(WaitFor([&] { return !demoSites().Reports("core2-game").empty(); }, 20000))
        << "the click did not reach the link";
    // The desktop would have started it within moments of the click.
    EXPECT_FALSE(WaitFor([&] { return desktop.Started(QStringLiteral("game")); }, 5000));
    EXPECT_TRUE(player->playerBrowser()->url().toString().startsWith(page));
    // While the desktop itself does start it for such a link.
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdg-open"), {QStringLiteral("xlgame://launch?from=core")}));
    const auto started = desktop.WaitForArguments(QStringLiteral("game"));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(*started, std::vector<std::string>{"xlgame://launch?from=core"});
}

TEST_F(FilmTest, TheSmallBrowserNeverGoesFullScreen) {
    PlayerWindow* player = Player();
    QWebEngineView* small = player->smallBrowser();
    // Given a page with a full-screen button.
    small->setUrl(QUrl(QString::fromStdString(ctx().program.sites.corePages[0])));
    ASSERT_TRUE(WaitForPage(small, QString::fromStdString(ctx().program.sites.corePages[0])));
    EXPECT_TRUE(RunScript(player->playerBrowser(), QStringLiteral("document.fullscreenEnabled")).toBool());
    EXPECT_FALSE(RunScript(small, QStringLiteral("document.fullscreenEnabled")).toBool());
    RunScript(small, QStringLiteral(
        "window.answer = '';"
        "document.getElementById('player').requestFullscreen()"
        "  .then(function () { answer = 'granted'; }, function (e) { answer = e.name; });"));
    QString answer;
    EXPECT_TRUE(WaitFor([&] { return !(answer = RunScript(small, QStringLiteral("answer")).toString()).isEmpty(); }));
    EXPECT_EQ(answer, QStringLiteral("TypeError"));
    EXPECT_FALSE(InFullScreen(small));
    EXPECT_FALSE(small->isWindow());
}

TEST_F(FilmTest, PermissionRequestsAreRefusedWithoutADialog) {
    PlayerWindow* player = Player();
    QWebEngineView* view = player->playerBrowser();
    const QWidgetList before = QApplication::topLevelWidgets();
    std::set<QWidget*> shownBefore;
    for (QWidget* w : before)
        if (w->isVisible()) shownBefore.insert(w);
    RunScript(view, QStringLiteral(
        "window.answers = {};"
        "Notification.requestPermission().then(function (r) { answers.notification = r; });"
        "navigator.geolocation.getCurrentPosition(function () { answers.location = 'granted'; },"
        "                                         function (e) { answers.location = 'error ' + e.code; });"
        "navigator.mediaDevices.getUserMedia({ video: true, audio: true })"
        "  .then(function () { answers.camera = 'granted'; }, function (e) { answers.camera = e.name; });"));
    QVariantMap answers;
    const bool answered = WaitFor(
        [&] {
            answers = RunScript(view, QStringLiteral("answers")).toMap();
            return answers.size() == 3;
        },
        20000);
    ASSERT_TRUE(answered) << QStringList(answers.keys()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(answers.value(QStringLiteral("notification")).toString(), QStringLiteral("denied"));
    EXPECT_EQ(answers.value(QStringLiteral("location")).toString(), QStringLiteral("error 1"));
    EXPECT_EQ(answers.value(QStringLiteral("camera")).toString(), QStringLiteral("NotAllowedError"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_TRUE(!w->isVisible() || shownBefore.count(w)) << w->metaObject()->className();
}

TEST_F(FilmTest, ACoresCookieAndStorageOutliveThePlayerWindowsClose) {
    Player();
    const std::string link = "magnet:?xt=urn:btih:0000000000000000000000000000000000c00c1e";
    SetLinkBoxText(ctx().windows, link);
    PressPlay();
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }));
    Player()->close();
    ASSERT_EQ(exitRequests(), std::vector<int>{0});
    // The profile's folder is the user's alone.
    const auto perms = std::filesystem::status(ctx().browsers.path).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // The next run, on the same folder.
    AppContext next;
    next.program.sites = ctx().program.sites;
    next.recordsHome.path = ctx().recordsHome.path;
    next.browsers.path = ctx().browsers.path;
    next.browsers.pageDriver = MakeWebPageDriver();
    next.program.endProcess = [](int) {};
    EnsurePlayerWindow(next)->show();
    const std::string expected = "cookie=" + link + " storage=" + link;
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto seen = demoSites().Reports("core1-remembered");
            return !seen.empty() && seen.back() == expected;
        },
        20000));
    EndBrowsers(next.windows, next.browsers);
}

}  // namespace
}  // namespace xinglan::test
