// A film played from the Library window's address list is followed, when it
// ends, by the list's next address of the same film: a note says which for
// five seconds, then it plays as a double-click on its row would. Esc or a
// click on the player during the note cancels it.

#include <QLabel>
#include <QTest>
#include <QWebEngineView>

#include "catalogue_test_base.h"
#include "platform/play_watch.h"
#include "records/records.h"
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
        EXPECT_TRUE(WaitForPage(player->playerBrowser(), QString::fromStdString(ctx().sites.corePages[0])));

        const demo::DemoFilm series = demo::CatalogueShortSeries();
        const auto films = demo::CatalogueFilms(series.tab, 1);
        const auto at = std::find_if(films.begin(), films.end(), [&](const auto& f) { return f.id == series.id; });
        EXPECT_NE(at, films.end());
        const int row = static_cast<int>(films.end() - at) - 1;
        episodes_ = demo::CatalogueFilmPage(series, ctx().sites).scriptAddresses;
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

    PlayerWindow* Player() { return ctx().player; }
    std::vector<std::string> CoreLinks() { return demoSites().receivedLinks(1); }
    // What is left of the offer of a next episode; one that has played or
    // was cancelled is gone (the event loop a test runs keeps deferred
    // deletions for its end).
    QObject* Offer() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Player()->findChild<QObject*>(QStringLiteral("next-episode"));
    }
    std::string TopRecordAddress() {
        const auto entry = RecordAtRow(ctx(), 0);
        return entry ? entry->playAddress : std::string();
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

}  // namespace
}  // namespace xinglan::test
