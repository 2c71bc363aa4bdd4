// What plays is seen: the stream a core's player fetched, from a frame of
// another host and with the Referer it carried, and the player's state, told
// by the frames through a channel the page can neither read nor forge.

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <fstream>

#include "demo-sites/ports.h"
#include "platform/play_watch.h"
#include "playback/positions.h"
#include "platform/qt_text.h"
#include "support/desktop_stand_ins.h"
#include "support/gui_test_base.h"
#include "support/recording_driver.h"
#include "ui/play_flow.h"
#include "ui/shell.h"
#include "ui/what_plays_flow.h"

namespace xinglan::test {
namespace {

constexpr int kFramedCore = 4;  // row 5: the player in another host's frame, HLS from a third

class WhatPlaysTest : public RecordingPlayTest {
protected:
    void Play(const std::string& link) {
        SetLinkBoxText(ctx().windows, link);
        PressPlay();
    }
    // Plays the H.265 film in the framed core: what the message said, once
    // the page's film stands paused without a picture.
    QString PlayUndecodable() {
        Player();
        ChooseCore(kFramedCore);
        auto box = AnswerNextMessageBox(QMessageBox::Ok);
        Play("magnet:?xt=urn:btih:2652652652652652652652652652652652652650&dn=h265");
        PlayWatch* watch = Player()->playWatch();
        const bool seen = WaitFor([&] { return box->seen; }, 40000);
        EXPECT_TRUE(seen) << "no message; stream " << (watch->Stream() ? watch->Stream()->address : "none")
                          << " position " << (watch->State() ? watch->State()->position : -1);
        EXPECT_TRUE(WaitFor([&] { return watch->State() && watch->State()->paused; }));
        EXPECT_EQ(watch->State() ? watch->State()->videoWidth : -1, 0);
        return box->text;
    }
    // Waits until the play's main video has played past `seconds` with a picture.
    bool PlaysPast(double seconds, int timeoutMs = 40000) {
        PlayWatch* watch = Player()->playWatch();
        return WaitFor(
            [&] {
                const auto state = watch->State();
                return state && state->position > seconds && !state->paused && state->videoWidth > 0;
            },
            timeoutMs);
    }
};

TEST_F(WhatPlaysTest, TheFramePlayersStreamItsRefererAndItsPositionAreSeen) {
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    ChooseCore(kFramedCore);
    Play("magnet:?xt=urn:btih:5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed");
    ASSERT_TRUE(PlaysPast(2)) << "the frame's film did not play";

    const auto stream = watch->Stream();
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->address, demoSites().origin(demo::Site::StreamHost) + "/hls/index.m3u8");
    EXPECT_EQ(stream->kind, StreamKind::Playlist);
    // The Referer is the one the stream's host was given, and took.
    const auto given = demoSites().Reports("stream-referer");
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(stream->referer, given.back());
    EXPECT_EQ(stream->referer, demoSites().origin(demo::Site::PlayerHost) + "/");
    EXPECT_TRUE(demoSites().Reports("stream-refused").empty());
    EXPECT_EQ(QString::fromStdString(stream->userAgent), player->playerBrowser()->page()->profile()->httpUserAgent());

    const auto state = watch->State();
    EXPECT_NEAR(state->duration, 100, 1);
    EXPECT_EQ(state->videoWidth, 320);
    const double at = state->position;
    EXPECT_TRUE(WaitFor([&] { return watch->State() && watch->State()->position > at + 2; }, 20000));

    // The page writes what a report would say; it is never taken.
    const double before = watch->State()->position;
    RunScript(player->playerBrowser(), QStringLiteral(
        "console.log('xlwp' + '0'.repeat(32) + ':frame=forged&href=x&t=999&d=999&p=0&w=320&a=99999999&played=1');"
        "console.log('frame=forged&href=x&t=999&d=999&p=0&w=320&a=99999999&played=1');"));
    EXPECT_TRUE(WaitFor([&] { return watch->State() && watch->State()->position > before + 2; }, 20000));
    EXPECT_LT(watch->State()->position, 100);
    EXPECT_NEAR(watch->State()->duration, 100, 1);
}

TEST_F(WhatPlaysTest, ANewPlayStartsAfreshAndSeesItsOwnStream) {
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    ChooseCore(kFramedCore);
    const std::string framed = "magnet:?xt=urn:btih:f4a3ef4a3ef4a3ef4a3ef4a3ef4a3ef4a3ef4a3e";
    Play(framed);
    ASSERT_TRUE(PlaysPast(1));
    ASSERT_TRUE(watch->Stream().has_value());

    // The fourth core plays its own film from its own host: the Referer is
    // the whole page address.
    ChooseCore(3);
    const std::string own = "magnet:?xt=urn:btih:0a40a40a40a40a40a40a40a40a40a40a40a40a40";
    Play(own);
    ASSERT_TRUE(PlaysPast(1));
    const auto stream = watch->Stream();
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->address, demoSites().origin(demo::Site::Core4) + "/film.mp4");
    EXPECT_EQ(stream->kind, StreamKind::File);
    EXPECT_EQ(stream->referer, ctx().program.sites.corePages[3]);
    EXPECT_EQ(watch->Link(), own);
    // The earlier link keeps the stream it was seen with.
    const auto earlier = watch->StreamFor(framed);
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(earlier->address, demoSites().origin(demo::Site::StreamHost) + "/hls/index.m3u8");
    EXPECT_EQ(earlier->referer, demoSites().origin(demo::Site::PlayerHost) + "/");
}

// The player browser's right-click menu hands what plays to the outside
// player: the playlist, the Referer its host wants, the browser's
// User-Agent and where the film is; the page's film pauses.
TEST_F(WhatPlaysTest, TheOutsidePlayerGetsTheStreamWithItsRefererAndPosition) {
    DesktopStandIns desktop;
    desktop.AddPlayer(QStringLiteral("mpv"));
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    ChooseCore(kFramedCore);
    Play("magnet:?xt=urn:btih:0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
    ASSERT_TRUE(PlaysPast(4));

    // A right click on the film, as the user gives it.
    QWidget* surface = player->playerBrowser()->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::RightButton, {}, surface->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QAction* outside = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == Ui("外部播放器播放")) outside = a;
    ASSERT_NE(outside, nullptr);
    const double at = watch->State()->position;
    outside->trigger();
    menu->close();

    const auto arguments = desktop.WaitForArguments(QStringLiteral("mpv"));
    ASSERT_TRUE(arguments.has_value());
    ASSERT_EQ(arguments->size(), 5u);
    const std::string agent = player->playerBrowser()->page()->profile()->httpUserAgent().toStdString();
    EXPECT_EQ((*arguments)[0], "--referrer=" + demoSites().origin(demo::Site::PlayerHost) + "/");
    EXPECT_EQ((*arguments)[1], "--user-agent=" + agent);
    ASSERT_TRUE((*arguments)[2].starts_with("--start="));
    EXPECT_NEAR(std::stod((*arguments)[2].substr(8)), at, 2.0);
    EXPECT_EQ((*arguments)[3], "--");
    EXPECT_EQ((*arguments)[4], demoSites().origin(demo::Site::StreamHost) + "/hls/index.m3u8");
    EXPECT_TRUE(WaitFor([&] { return watch->State() && watch->State()->paused; }));
}

// This browser has no H.265 decoder: the film's sound plays over black. The
// stream goes to the outside player by itself, and a message says so; with
// no outside player the message says what to install.
TEST_F(WhatPlaysTest, AFilmTheBrowserCannotDecodeGoesToTheOutsidePlayer) {
    DesktopStandIns desktop;
    desktop.AddPlayer(QStringLiteral("mpv"));
    EXPECT_EQ(PlayUndecodable(), Ui("内嵌浏览器不能解码这部影片，已交给外部播放器"));
    const auto arguments = desktop.WaitForArguments(QStringLiteral("mpv"));
    ASSERT_TRUE(arguments.has_value());
    ASSERT_GE(arguments->size(), 3u);
    EXPECT_EQ(arguments->front(), "--referrer=" + demoSites().origin(demo::Site::PlayerHost) + "/");
    EXPECT_EQ(arguments->back(), demoSites().origin(demo::Site::StreamHost) + "/h265.mp4");
}

TEST_F(WhatPlaysTest, WithoutAnOutsidePlayerTheMessageSaysWhatToInstall) {
    DesktopStandIns onlyStandIns(false);
    EXPECT_EQ(PlayUndecodable(), Ui("内嵌浏览器不能解码这部影片（例如 H.265），请安装 mpv 或 VLC"));
}

// An advertisement's frame of another host, larger than the film, that
// plays sound over black and asks for its own playlist: the program neither
// starts the outside player by itself nor hands the advertisement's stream
// over when asked; the menu gives the film's own.
TEST_F(WhatPlaysTest, AnAdvertisementFrameCannotSendItsStreamToTheOutsidePlayer) {
    DesktopStandIns desktop;
    desktop.AddPlayer(QStringLiteral("mpv"));
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    const std::string core = demoSites().origin(demo::Site::Core4);
    ctx().program.sites.corePages[3] = core + "/with-ad";
    ChooseCore(3);
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Play("http://127.0.0.1:1/with-ad/film");
    ASSERT_TRUE(WaitFor([&] { return watch->State() && watch->State()->position > 1; }, 40000));
    // The advertisement has played three seconds of sound without a
    // picture (what makes a film one the browser cannot decode), its
    // playlist asked for meanwhile.
    ASSERT_TRUE(WaitFor([&] {
        const auto told = demoSites().Reports("ad-time");
        return !told.empty() && std::stod(told.back()) > 2.9;
    }, 40000)) << "the advertisement did not play";
    // The watch hears the frames a few times more; the film plays on.
    const double at = watch->State()->position;
    ASSERT_TRUE(WaitFor([&] { return watch->State() && watch->State()->position > at + 3; }, 20000));
    EXPECT_GT(std::stod(demoSites().Reports("ad-time").back()), 4.9);
    EXPECT_FALSE(desktop.Started(QStringLiteral("mpv")));
    EXPECT_FALSE(box->seen) << box->text.toStdString();
    EXPECT_EQ(watch->State()->videoWidth, 320);

    auto* menu = player->playerBrowser()->findChild<QMenu*>(QStringLiteral("播放器菜单"));
    ASSERT_NE(menu, nullptr);
    QAction* outside = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == Ui("外部播放器播放")) outside = a;
    ASSERT_NE(outside, nullptr);
    outside->trigger();
    const auto arguments = desktop.WaitForArguments(QStringLiteral("mpv"));
    ASSERT_TRUE(arguments.has_value());
    ASSERT_GE(arguments->size(), 3u);
    EXPECT_EQ(arguments->front(), "--referrer=" + core + "/with-ad");
    EXPECT_EQ(arguments->back(), core + "/film.mp4");
}

// An advertisement that plays sound over black alone, before the film has
// started, is the only video playing: it still cannot start the outside
// player, since its frame is not the film's.
TEST_F(WhatPlaysTest, APreRollAdvertisementCannotStartTheOutsidePlayer) {
    DesktopStandIns desktop;
    desktop.AddPlayer(QStringLiteral("mpv"));
    PlayWatch* watch = Player()->playWatch();
    ctx().sites.corePages[3] = demoSites().origin(demo::Site::Core4) + "/with-preroll";
    ChooseCore(3);
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Play("http://127.0.0.1:1/with-preroll/film");
    // Heard for three seconds past where a film without a picture is one
    // the browser cannot decode, unless the outside player was started.
    const auto pastRescue = [&] {
        const auto state = watch->State();
        return state && state->played && state->videoWidth == 0 && state->position > 6;
    };
    WaitFor([&] { return pastRescue() || desktop.Started(QStringLiteral("mpv")); }, 40000);
    EXPECT_FALSE(desktop.Started(QStringLiteral("mpv")));
    EXPECT_FALSE(box->seen) << box->text.toStdString();
    EXPECT_TRUE(pastRescue()) << "the advertisement did not play on";
}

// A play left midway resumes there at the link's next play, with a note;
// the position outlives the run, in a file only the user can read.
TEST_F(WhatPlaysTest, APlayLeftMidwayResumesThereWithANoteAndAfterARestart) {
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    ChooseCore(3);  // a core that plays its own film on its page
    const std::string first = "http://127.0.0.1:1/resume/first";
    Play(first);
    ASSERT_TRUE(PlaysPast(1));
    // The user drags the page's own bar to 40 s.
    RunScript(player->playerBrowser(), QStringLiteral("document.getElementById('film').currentTime = 40"));
    ASSERT_TRUE(PlaysPast(40.5));
    Play("http://127.0.0.1:1/resume/second");
    const std::optional<double> kept = RememberedPosition(ctx().windows, first);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(*kept, 40.5);
    EXPECT_LT(*kept, 70);
    ASSERT_TRUE(PlaysPast(1));

    Play(first);
    EXPECT_TRUE(WaitFor([&] {
        const auto state = watch->State();
        return state && !state->paused && state->position >= *kept - 2 && state->position <= *kept + 4;
    }, 30000)) << "at " << (watch->State() ? watch->State()->position : -1) << ", kept " << *kept;
    QLabel* note = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        note = player->playerBrowser()->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly);
        return note && note->isVisible();
    }));
    if (note) {
        EXPECT_EQ(note->text(), Ui("已从 ") + QString::fromStdString(ClockText(*kept)) + Ui(" 继续播放"));
    }

    // The next run, on the same folder, knows it.
    const std::filesystem::path file = ctx().recordsHome.path.parent_path() / "positions.txt";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    AppContext next;
    next.program.sites = ctx().program.sites;
    next.recordsHome.path = ctx().recordsHome.path;
    next.program.endProcess = [](int) {};
    EnsurePlayerWindow(next);
    const std::optional<double> known = RememberedPosition(next.windows, first);
    ASSERT_TRUE(known.has_value());
    EXPECT_NEAR(*known, *kept, 0.1);
    EndBrowsers(next.windows, next.browsers);
}

// From a host that answers no byte ranges the player cannot seek past what
// it holds (this engine not at all, but to the start): the film is not sent
// back to its start, and no note says it resumed while it is not there.
TEST_F(WhatPlaysTest, AResumeTheHostCannotSeekToShowsNoNoteAndKeepsTheFilmPlaying) {
    const std::string link = "http://127.0.0.1:1/resume/no-ranges";
    {
        std::ofstream kept(ctx().recordsHome.path.parent_path() / "positions.txt", std::ios::binary);
        kept << "45.0\t" << link << "\n";
    }
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    ASSERT_EQ(RememberedPosition(ctx().windows, link), 45);
    ChooseCore(3);
    Play(link);
    bool noted = false;
    double furthest = 0, fell = 0;
    EXPECT_TRUE(WaitFor([&] {
        const QLabel* note = player->playerBrowser()->findChild<QLabel*>(QStringLiteral("note"),
                                                                         Qt::FindDirectChildrenOnly);
        noted = noted || (note && note->isVisible());
        const auto state = watch->State();
        if (!state) return false;
        fell = std::max(fell, furthest - state->position);
        furthest = std::max(furthest, state->position);
        // By now the film has long arrived past where it was left.
        return state->position > 12 && state->buffered > 50;
    }, 40000)) << "at " << furthest;
    EXPECT_FALSE(noted);
    EXPECT_LT(fell, 1.0);
}

}  // namespace
}  // namespace xinglan::test
