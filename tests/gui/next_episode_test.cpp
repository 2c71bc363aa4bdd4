// A film played from the Library window's address list is followed, when it
// ends, by the list's next address of the same film: a note says which for
// five seconds, then it plays as a double-click on its row would. Esc or a
// click on the player during the note cancels it. The intro and outro marked
// on one episode take every later episode of the film past its intro, and on
// to the next episode at its outro.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWebEngineView>

#include "catalogue_test_base.h"
#include "files/durable_file.h"
#include "platform/play_watch.h"
#include "records/film_marks.h"
#include "records/film_marks_store.h"
#include "records/records.h"
#include "support/http_fixture.h"
#include "text/text.h"
#include "ui/player_window.h"
#include "ui/records_window.h"

namespace xinglan::test {
namespace {

class NextEpisodeTest : public LibraryTestBase {
protected:
    // The Player window on its first core's page and the Library window
    // listing the two short episodes, the second above the first.
    LibraryWindow* OpenShortSeries() {
        PlayerWindow* player = EnsurePlayerWindow(ctx());
        player->show();
        EXPECT_TRUE(WaitFor([&] { return player->isVisible(); }));
        EXPECT_TRUE(
            WaitForPage(player->playerBrowser(), QString::fromStdString(ctx().program.sites.corePages[0])));

        const demo::DemoFilm series = demo::CatalogueShortSeries();
        const auto films = demo::CatalogueFilms(series.tab, 1);
        const auto at = std::find_if(films.begin(), films.end(), [&](const auto& f) { return f.id == series.id; });
        EXPECT_NE(at, films.end());
        const int row = static_cast<int>(films.end() - at) - 1;
        episodes_ = demo::CatalogueFilmPage(series, ctx().program.sites).scriptAddresses;
        EXPECT_EQ(episodes_.size(), 2u);

        LibraryWindow* w = OpenLibrary();
        PickTab(w, series.tab);
        EXPECT_TRUE(WaitFor([&] { return Cell(FilmList(w), row, 1) == U(series.title); }));
        ClickRow(FilmList(w), row);
        EXPECT_TRUE(WaitFor([&] { return Column(AddressList(w), 0) == std::vector{U(Second()), U(First())}; }));
        return w;
    }
    const std::string& First() const { return episodes_.at(0); }
    const std::string& Second() const { return episodes_.at(1); }

    // Plays the first episode from the list and waits for its end and the note.
    QPointer<QLabel> PlayFirstToItsEnd(LibraryWindow* w) {
        DoubleClickRow(AddressList(w), 1);
        PlayWatch* watch = Player()->playWatch();
        EXPECT_TRUE(WaitFor([&] { return watch->Link() == Gbk(First()) && watch->State() && watch->State()->ended; },
                            40000))
            << "at " << (watch->State() ? watch->State()->position : -1);
        QLabel* note = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            note = Player()->playerBrowser()->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly);
            return note && note->isVisible();
        }));
        return note;
    }

    PlayerWindow* Player() { return ctx().windows.player; }
    std::vector<std::string> CoreLinks() { return demoSites().receivedLinks(1); }
    // What is left of the offer of a next episode; one that has played or
    // was cancelled is gone (the event loop a test runs keeps deferred
    // deletions for its end).
    QObject* Offer() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Player()->findChild<QObject*>(QStringLiteral("next-episode"));
    }
    std::string TopRecordAddress() {
        const auto entry = RecordAtRow(ctx().recordsHome, 0);
        return entry ? entry->playAddress : std::string();
    }

    // The player's menu opened over the film: its choice of that name.
    QAction* MenuChoice(const QString& name) {
        QWebEngineView* view = Player()->playerBrowser();
        auto* menu = view->findChild<QMenu*>(QStringLiteral("播放器菜单"));
        if (!menu) return nullptr;
        menu->popup(view->mapToGlobal(view->rect().center()));
        QAction* choice = menu->findChild<QAction*>(name);
        menu->hide();
        return choice;
    }
    // Whether a note over the film, a page's or the own player's, says `text` now.
    bool NoteShows(const QString& text) {
        for (QWidget* surface : {static_cast<QWidget*>(Player()->playerBrowser()),
                                 Player()->findChild<QWidget*>(QStringLiteral("own-player"))})
            for (QLabel* note : surface ? surface->findChildren<QLabel*>(QStringLiteral("note")) : QList<QLabel*>())
                if (note->isVisible() && note->text() == text) return true;
        return false;
    }
    // The marks of the film the list shows, as the next run would read them.
    FilmMark MarksOnDisk(LibraryWindow* w) {
        const auto bytes = ReadWholeFile(FilmMarksStore::FileBeside(ctx().recordsHome.path));
        return bytes ? FilmMarks::Parse(*bytes).Find(w->AddressListFilm()) : FilmMark{};
    }
    // The current play is `link` and has played to `seconds`.
    bool PlayedTo(const std::string& link, double seconds) {
        PlayWatch* watch = Player()->playWatch();
        return watch->Link() == Gbk(link) && watch->State() && watch->State()->played &&
               watch->State()->position >= seconds;
    }

    std::vector<std::string> episodes_;  // UTF-8, in the page's order
};

TEST_F(NextEpisodeTest, TheNextEpisodeFollowsTheEndOfTheFirstAfterANote) {
    LibraryWindow* w = OpenShortSeries();
    const QPointer<QLabel> note = PlayFirstToItsEnd(w);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), Ui("5 秒后播放下一集：") + U(Second()));
    EXPECT_EQ(CoreLinks(), std::vector{First()});
    EXPECT_EQ(TopRecordAddress(), Gbk(First()));

    // Played as a double-click on its row plays it: the core is given it
    // and it goes to the top of the records.
    ASSERT_TRUE(WaitFor([&] { return CoreLinks().size() == 2; }, 20000));
    EXPECT_EQ(CoreLinks().back(), Second());
    EXPECT_EQ(TopRecordAddress(), Gbk(Second()));
    PlayWatch* watch = Player()->playWatch();
    EXPECT_TRUE(WaitFor([&] { return watch->Link() == Gbk(Second()) && watch->State() && watch->State()->played; },
                        30000));
    // The second is the last: its end offers nothing.
    EXPECT_TRUE(WaitFor([&] { return watch->State() && watch->State()->ended; }, 30000));
    EXPECT_EQ(Offer(), nullptr);
    EXPECT_EQ(CoreLinks().size(), 2u);
}

// Esc in the Player window, or a click on the film, during the note: the
// note goes, nothing is left to play, and the first film stays at its end.
TEST_F(NextEpisodeTest, EscOrAClickOnThePlayerCancelsIt) {
    enum class Way { Escape, Click };
    LibraryWindow* w = OpenShortSeries();
    for (Way way : {Way::Escape, Way::Click}) {
        SCOPED_TRACE(way == Way::Escape ? "Esc" : "click");
        const QPointer<QLabel> note = PlayFirstToItsEnd(w);
        ASSERT_TRUE(note);
        ASSERT_NE(Offer(), nullptr);
        QWebEngineView* view = Player()->playerBrowser();
        QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
        if (way == Way::Escape) QTest::keyClick(surface, Qt::Key_Escape);
        else QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        PlayWatch* watch = Player()->playWatch();
        EXPECT_TRUE(WaitFor([&] {
            return (!note || !note->isVisible()) && !Offer() && watch->Link() == Gbk(First()) && watch->State() &&
                   watch->State()->ended;
        })) << "note " << (note && note->isVisible()) << " offer " << (Offer() != nullptr) << " ended "
            << (watch->State() && watch->State()->ended);
        for (const std::string& link : CoreLinks()) EXPECT_EQ(link, First());
    }
}

// Both marks set on the first episode as it plays (a film of 6 s): the
// outro moves on to the next episode at once, which starts past the intro
// with its note; a later play of the first does both by itself.
TEST_F(NextEpisodeTest, AMarkedIntroIsSkippedAndAMarkedOutroMovesToTheNextEpisode) {
    LibraryWindow* w = OpenShortSeries();
    ASSERT_FALSE(w->AddressListFilm().empty());
    DoubleClickRow(AddressList(w), 1);
    PlayWatch* watch = Player()->playWatch();
    ASSERT_TRUE(WaitFor([&] { return PlayedTo(First(), 2.5); }, 40000));
    QAction* intro = MenuChoice(QStringLiteral("片头到此结束"));
    ASSERT_TRUE(intro);
    EXPECT_TRUE(intro->isVisible());
    EXPECT_TRUE(intro->text().startsWith(Ui("片头到此结束（00:0"))) << intro->text().toStdString();
    intro->trigger();
    ASSERT_TRUE(WaitFor([&] { return MarksOnDisk(w).introEnd.has_value(); }));
    const double introEnd = *MarksOnDisk(w).introEnd;
    EXPECT_GE(introEnd, 2.4);

    ASSERT_TRUE(WaitFor([&] { return PlayedTo(First(), 4.0); }, 20000));
    QAction* outro = MenuChoice(QStringLiteral("片尾从此开始"));
    ASSERT_TRUE(outro);
    outro->trigger();
    // At once, before the film's end: the next episode's note.
    ASSERT_TRUE(watch->State());
    EXPECT_FALSE(watch->State()->ended);
    EXPECT_NE(Offer(), nullptr);
    EXPECT_TRUE(NoteShows(Ui("5 秒后播放下一集：") + U(Second())));
    ASSERT_TRUE(WaitFor([&] { return MarksOnDisk(w).outroStart.has_value(); }));
    const double outroStart = *MarksOnDisk(w).outroStart;
    EXPECT_GT(outroStart, introEnd);

    // The next episode starts where the intro ends, and says so.
    ASSERT_TRUE(WaitFor([&] { return CoreLinks().size() == 2; }, 20000));
    EXPECT_EQ(CoreLinks().back(), Second());
    EXPECT_TRUE(WaitFor([&] { return NoteShows(Ui("已跳过片头")); }, 30000));
    EXPECT_GE(watch->State()->position, introEnd - 1.5);

    // A later play of the first episode: past the intro, and on to the
    // next at the outro, before its end.
    DoubleClickRow(AddressList(w), 1);
    ASSERT_TRUE(WaitFor([&] { return PlayedTo(First(), 0); }, 40000));
    EXPECT_TRUE(WaitFor([&] { return NoteShows(Ui("已跳过片头")); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return Offer() != nullptr; }, 20000));
    EXPECT_EQ(watch->Link(), Gbk(First()));
    EXPECT_GE(watch->State()->position, outroStart);
    EXPECT_FALSE(watch->State()->ended);
    ASSERT_TRUE(WaitFor([&] { return CoreLinks().size() == 4; }, 20000));
    EXPECT_EQ(CoreLinks().back(), Second());

    // Cleared, the film has no marks left, now or in the next run.
    QAction* clear = MenuChoice(QStringLiteral("清除片头片尾"));
    ASSERT_TRUE(clear);
    clear->trigger();
    EXPECT_TRUE(WaitFor([&] { return MarksOnDisk(w).Empty(); }));
}

// A resource site's film of two lines of two episodes, the first line dead:
// played from the list, it moves to the second line and is still the film
// the list shows, so an outro marked there goes on to that line's next
// episode.
TEST_F(NextEpisodeTest, AFilmMovedToAnotherLineKeepsItsMarksAndItsNextEpisode) {
    const std::string media = demoSites().origin(demo::Site::Sources) + "/media/";
    const std::string dead1 = media + "dead/index.m3u8?e=1", dead2 = media + "dead/index.m3u8?e=2";
    const std::string live1 = media + "hls/index.m3u8?e=1", live2 = media + "hls/index.m3u8?e=2";
    HttpFixture site;
    site.Page("/api.php/provide/vod/",
              R"({"code":1,"msg":"ok","page":1,"pagecount":1,"limit":"20","total":1,"list":[{"vod_id":1,)"
              R"("type_id":1,"vod_name":"双线剧","vod_play_from":"甲线$$$乙线","vod_play_url":"第1集$)" + dead1 +
                  "#第2集$" + dead2 + "$$$第1集$" + live1 + "#第2集$" + live2 +
                  R"("}],"class":[{"type_id":1,"type_name":"电视剧"}]})",
              "application/json; charset=utf-8");
    site.Start();
    ctx().program.sites.resourceSites = {{Gbk("甲站"), site.Url("/api.php/provide/vod/"), true}};
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    ASSERT_TRUE(WaitFor([&] { return player->isVisible(); }));

    LibraryWindow* w = OpenLibrary();
    LibraryPart<QComboBox>(w, "资源站")->setCurrentIndex(1);
    Settle(w);
    ClickRow(FilmList(w), 0);
    ASSERT_TRUE(WaitFor([&] {
        return Column(AddressList(w), 0) ==
               std::vector<QString>{Ui("甲线 第1集"), Ui("甲线 第2集"), Ui("乙线 第1集"), Ui("乙线 第2集")};
    }));
    DoubleClickRow(AddressList(w), 0);
    ASSERT_TRUE(WaitFor([&] { return NoteShows(Ui("线路 甲线 无法播放，已换到线路 乙线")); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return PlayedTo(live1, 1.0); }, 60000));
    EXPECT_EQ(TopRecordAddress(), live1);

    QAction* outro = MenuChoice(QStringLiteral("片尾从此开始"));
    ASSERT_TRUE(outro);
    ASSERT_TRUE(outro->isVisible());
    outro->trigger();
    EXPECT_TRUE(WaitFor([&] { return NoteShows(Ui("5 秒后播放下一集：") + U(live2)); }));
    ASSERT_TRUE(WaitFor([&] { return MarksOnDisk(w).outroStart.has_value(); }));
    ASSERT_TRUE(WaitFor([&] { return PlayedTo(live2, 0); }, 60000));
    EXPECT_EQ(TopRecordAddress(), live2);
}

}  // namespace
}  // namespace xinglan::test
