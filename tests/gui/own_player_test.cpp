// Direct media plays in the program's own player: an HLS film from a host
// that sends no CORS headers, its picture drawn either way mpv can draw it,
// its advertisement group never requested, a dead playlist told as a
// failure, and a dead line (one that fails, or one that shows no picture in
// time) giving way to the next.

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "catalogue/maccms.h"
#include "platform/own_player.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "support/http_fixture.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "support/recording_driver.h"
#include "playback/positions.h"
#include "ui/play_flow.h"
#include "ui/what_plays_flow.h"
#include "ui/player_window.h"

namespace xinglan::test {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The demo film as an HLS site serves it: plain answers, no CORS headers.
// Every request's path is noted.
class FilmHost {
public:
    FilmHost() {
        const std::filesystem::path hls = std::filesystem::path(XINGLAN_BINARY_DIR) / "demo-film" / "hls";
        const std::string film = ReadFile(hls / "index.m3u8");
        Playlist("/film/index.m3u8", film);
        // The same film with an advertisement of two segments after its
        // second: another folder, another series of names.
        std::string withAd = film;
        const std::string second = "seg001.ts\n";
        withAd.insert(withAd.find(second) + second.size(),
                      "#EXT-X-DISCONTINUITY\n#EXTINF:4.000000,\n../ads/adv_a1.ts\n"
                      "#EXTINF:4.000000,\n../ads/adv_a2.ts\n#EXT-X-DISCONTINUITY\n");
        Playlist("/film/ad.m3u8", withAd);
        // Addresses that name no media: a redirector to the playlist with the
        // advertisement, and a page.
        Playlist("/film/stream", withAd);
        site_.server().Get("/play", [this](const httplib::Request& request, httplib::Response& response) {
            Note(request.path, request.get_header_value("User-Agent"));
            response.set_redirect("/film/stream");
        });
        site_.server().Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
            Note(request.path, request.get_header_value("User-Agent"));
            response.set_content("<html><body>a page</body></html>", "text/html; charset=utf-8");
        });
        const std::string segment = ReadFile(hls / "seg000.ts");
        site_.server().Get(R"(/(film|ads)/([a-z0-9_]+\.ts))", [this, hls, segment](const httplib::Request& request,
                                                                                   httplib::Response& response) {
            Note(request.path, request.get_header_value("User-Agent"));
            if (request.matches[1] == "ads") return response.set_content(segment, "video/mp2t");
            const std::string bytes = ReadFile(hls / request.matches[2].str());
            if (bytes.empty()) response.status = 404;
            else response.set_content(bytes, "video/mp2t");
        });
        site_.Start();
    }

    std::string Url(std::string_view path) const { return site_.Url(path); }
    std::vector<std::string> Requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    std::vector<std::string> Agents() {
        std::lock_guard lock(mutex_);
        return agents_;
    }
    bool Requested(std::string_view prefix) {
        for (const std::string& path : Requested())
            if (path.starts_with(prefix)) return true;
        return false;
    }

private:
    void Playlist(const std::string& path, std::string text) {
        site_.server().Get(path, [this, text](const httplib::Request& request, httplib::Response& response) {
            Note(request.path, request.get_header_value("User-Agent"));
            response.set_content(text, "application/vnd.apple.mpegurl");
        });
    }
    void Note(const std::string& path, const std::string& userAgent) {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
        agents_.push_back(userAgent);
    }
    std::mutex mutex_;
    std::vector<std::string> requested_;
    std::vector<std::string> agents_;
    HttpFixture site_;
};

class OwnPlayerTest : public RecordingPlayTest {
protected:
    void Play(const std::string& link) {
        Player();
        SetLinkBoxText(ctx().windows, link);
        PressPlay();
    }
    OwnPlayer* Own() { return Player()->ownPlayer(); }
    double Position() {
        const std::optional<PlayerState> state = Own()->State();
        return state ? state->position : -1;
    }
    // The note over the own player says `text` (UTF-8).
    bool NoteSays(const char* text) {
        const QLabel* note = Own()->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly);
        return note && note->text() == Ui(text);
    }

    FilmHost host_;
};

TEST_F(OwnPlayerTest, AnHlsFilmFromAHostWithoutCorsPlaysInTheOwnPlayerInTheBrowsersPlace) {
    const std::string link = host_.Url("/film/index.m3u8");
    Play(link);
    OwnPlayer* own = Own();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(own->geometry(), Player()->playerBrowser()->geometry());
    // No core page was driven for it.
    EXPECT_EQ(driver_->Count("input"), 0);

    ASSERT_TRUE(WaitFor([&] { return Position() > 2; }, 60000)) << "position " << Position();
    const PlayerState state = *Own()->State();
    EXPECT_GT(state.videoWidth, 0);
    EXPECT_GT(state.duration, 90);
    EXPECT_FALSE(state.paused);
    // What the watch gives resume, the records and the outside player.
    PlayWatch* watch = Player()->playWatch();
    ASSERT_TRUE(watch->State());
    EXPECT_GT(watch->State()->position, 2);
    ASSERT_TRUE(watch->Stream());
    EXPECT_EQ(watch->Stream()->address, link);
    EXPECT_TRUE(host_.Requested("/film/seg000.ts"));
    // The playlist (through the relay) and the segments (straight from the
    // player) with the same User-Agent as the browsers'.
    const std::string agent = ctx().browsers.Profile()->httpUserAgent().toStdString();
    EXPECT_EQ(host_.Requested().front(), "/film/index.m3u8");
    for (const std::string& sent : host_.Agents()) EXPECT_EQ(sent, agent);

    // Full screen over the window and back, by the control and by Esc.
    Click(Find<QWidget>(own, "full-screen"));
    ASSERT_TRUE(WaitFor([&] { return Player()->isFullScreen() && own->geometry() == Player()->rect(); }));
    EXPECT_TRUE(WaitFor([&] { return NoteSays("按 Esc 退出全屏"); }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : own, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !Player()->isFullScreen() && own->geometry() == Player()->playerBrowser()->geometry(); }));

    // A core's link takes the browser back.
    SetLinkBoxText(ctx().windows, "magnet:?xt=urn:btih:0123456789012345678901234567890123456789");
    PressPlay();
    EXPECT_FALSE(own->isVisible());
    EXPECT_FALSE(own->State());
}

// How many clearly different colours `image` holds: the demo film's test
// picture has a row of coloured bars; black, or one flat colour, has one.
int Colours(const QImage& image) {
    std::set<int> seen;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 4)
        for (int x = 0; x < rgb.width(); x += 4) {
            const QRgb pixel = rgb.pixel(x, y);
            seen.insert((qRed(pixel) >> 6) << 4 | (qGreen(pixel) >> 6) << 2 | (qBlue(pixel) >> 6));
        }
    return static_cast<int>(seen.size());
}

class OwnPlayerDrawingTest : public OwnPlayerTest, public ::testing::WithParamInterface<OwnPlayer::Drawing> {
protected:
    void TearDown() override {
        OwnPlayerTest::TearDown();
        OwnPlayer::DrawWith(OwnPlayer::Drawing::Automatic);
    }
};

TEST_P(OwnPlayerDrawingTest, TheFilmsPictureFillsThePlayerAndTheIdleControlsMakeWay) {
    OwnPlayer::DrawWith(GetParam());
    Play(host_.Url("/film/index.m3u8"));
    ASSERT_TRUE(WaitFor([&] { return Position() > 1; }, 60000)) << "position " << Position();
    QWidget* picture = Find<QWidget>(Own(), "own-player-picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), Own()->size());
    int colours = 0;
    EXPECT_TRUE(WaitFor([&] { return (colours = Colours(picture->grab().toImage())) >= 6; }, 10000))
        << colours << " colours";

    // Over a film that plays and a pointer that stays still the controls
    // go; a move of the pointer brings them back, and a pause keeps them.
    QWidget* controls = Find<QWidget>(Own(), "own-player-controls");
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !controls->isVisible(); }, 15000));
    const QPointF at = picture->rect().center();
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    EXPECT_TRUE(WaitFor([&] { return controls->isVisible(); }, 5000));
    Own()->Pause();
    ASSERT_TRUE(WaitFor([&] { return Own()->State() && Own()->State()->paused; }, 10000));
    EXPECT_FALSE(WaitFor([&] { return !controls->isVisible(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(BothWays, OwnPlayerDrawingTest,
                         ::testing::Values(OwnPlayer::Drawing::Software, OwnPlayer::Drawing::OpenGl),
                         [](const ::testing::TestParamInfo<OwnPlayer::Drawing>& info) {
                             return info.param == OwnPlayer::Drawing::Software ? "IntoMemory" : "ThroughOpenGl";
                         });

// Left midway, the film resumes there when it is played again, as a page's
// film does: the watch reads the own player's state and seeks it.
TEST_F(OwnPlayerTest, AFilmLeftMidwayResumesThereWithTheNote) {
    const std::string film = host_.Url("/film/index.m3u8");
    Play(film);
    ASSERT_TRUE(WaitFor([&] { return Position() > 1; }, 60000)) << "position " << Position();
    Own()->SeekTo(40);
    ASSERT_TRUE(WaitFor([&] { return Position() > 40.5; }, 60000)) << "position " << Position();
    Play(host_.Url("/film/ad.m3u8"));
    const std::optional<double> kept = RememberedPosition(ctx().windows, film);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(*kept, 40.5);
    EXPECT_LT(*kept, 70);
    ASSERT_TRUE(WaitFor([&] { return Position() > 1; }, 60000));

    Play(film);
    const std::string note = "已从 " + ClockText(*kept) + " 继续播放";
    EXPECT_TRUE(WaitFor([&] { return NoteSays(note.c_str()); }, 60000));
    EXPECT_TRUE(WaitFor([&] { return Position() >= *kept - 2 && Position() <= *kept + 6; }, 60000))
        << "at " << Position() << ", kept " << *kept;
}

TEST_F(OwnPlayerTest, AnAdvertisementGroupIsNeverRequestedAndTheNoteSaysHowLongItWas) {
    Play(host_.Url("/film/ad.m3u8"));
    ASSERT_TRUE(WaitFor([&] { return NoteSays("已跳过广告 8 秒"); }, 15000));
    // Past the place of the advertisement.
    ASSERT_TRUE(WaitFor([&] { return Position() > 10; }, 90000)) << "position " << Position();
    EXPECT_TRUE(WaitFor([&] { return host_.Requested("/film/seg003.ts"); }, 10000));
    EXPECT_FALSE(host_.Requested("/ads/"));
}

// Told by the answer's type after redirects: a playlist plays in the own
// player, through the cleaning; a page, or no answer in time, goes to the
// chosen core as any link does.
TEST_F(OwnPlayerTest, ALinkWithoutAMediaPathPlaysWhereItsAnswersTypeSays) {
    Play(host_.Url("/play?id=3"));
    ASSERT_TRUE(WaitFor([&] { return Position() > 1; }, 60000)) << "position " << Position();
    EXPECT_TRUE(Own()->isVisible());
    EXPECT_EQ(Player()->playWatch()->Link(), host_.Url("/play?id=3"));
    ASSERT_TRUE(Player()->playWatch()->Stream());
    EXPECT_EQ(Player()->playWatch()->Stream()->kind, StreamKind::Playlist);
    EXPECT_TRUE(WaitFor([&] { return NoteSays("已跳过广告 8 秒"); }, 15000));
    EXPECT_FALSE(host_.Requested("/ads/"));
    EXPECT_EQ(driver_->Count("input"), 0);

    Play(host_.Url("/page?id=4"));
    ASSERT_TRUE(WaitFor([&] { return driver_->Count("input") == 1; }, 30000));
    EXPECT_FALSE(Own()->isVisible());
    EXPECT_EQ(Player()->playWatch()->Link(), host_.Url("/page?id=4"));

    RawServer silent({RawReply().Hang()});
    Play(silent.Url("/play?id=5"));
    ASSERT_TRUE(silent.WaitForRequests(1, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitFor([&] { return driver_->Count("input") == 2; }, 30000));
    EXPECT_FALSE(Own()->isVisible());
    EXPECT_EQ(Player()->playWatch()->Link(), silent.Url("/play?id=5"));

    // A newer play while the type is still asked: the older play never
    // starts, not even past its time limit.
    Play(silent.Url("/play?id=6"));
    ASSERT_TRUE(silent.WaitForRequests(2, std::chrono::seconds(20)));
    const std::string newer = "magnet:?xt=urn:btih:7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e7e";
    Play(newer);
    ASSERT_EQ(driver_->Count("input"), 3);
    PlayWatch* watch = Player()->playWatch();
    ASSERT_TRUE(WaitFor([&] { return watch->State() && watch->State()->position > 5; }, 40000));
    EXPECT_EQ(driver_->Count("input"), 3);
    EXPECT_EQ(watch->Link(), newer);
    EXPECT_EQ(LinkBoxText(ctx().windows), newer);
    EXPECT_FALSE(Own()->isVisible());
}

TEST_F(OwnPlayerTest, ADeadPlaylistIsReportedAsFailedAndNothingIsLeftToPlay) {
    Player();
    QSignalSpy failed(Own(), &OwnPlayer::failed);
    Play(host_.Url("/film/gone.m3u8"));
    ASSERT_TRUE(WaitFor([&] { return failed.count() > 0; }, 20000));
    EXPECT_EQ(failed.first().at(0).value<OwnPlayFailure>(), OwnPlayFailure::Playlist);
    EXPECT_EQ(failed.first().at(1).toString(), QStringLiteral("HTTP 404"));
    EXPECT_TRUE(WaitFor([&] { return NoteSays("所有线路都无法播放"); }, 5000));
    EXPECT_FALSE(Own()->State());
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(OwnPlayerTest, ADeadLineMovesToTheSameEpisodeOfTheNextLineWithANote) {
    const std::string from = Utf8ToGbk("甲线"), to = Utf8ToGbk("乙线");
    std::vector<PlayLine> lines(2);
    lines[0].name = from;
    lines[0].episodes = {{"1", host_.Url("/film/gone1.m3u8")}, {"2", host_.Url("/film/gone2.m3u8")}};
    lines[1].name = to;
    // The same episode by name, though at another place in the list.
    lines[1].episodes = {{"0", host_.Url("/film/gone0.m3u8")}, {"2", host_.Url("/film/index.m3u8")}};
    Player();
    PlayFilmLines(ctx(), lines, 0, 1);
    ASSERT_TRUE(WaitFor([&] { return NoteSays("线路 甲线 无法播放，已换到线路 乙线"); }, 20000));
    EXPECT_EQ(LinkBoxText(ctx().windows), host_.Url("/film/index.m3u8"));
    EXPECT_TRUE(WaitFor([&] { return Position() > 1; }, 60000)) << "position " << Position();
    EXPECT_EQ(Player()->playWatch()->Link(), host_.Url("/film/index.m3u8"));
}

// The playlist answers but its segments never come: no picture within the
// limit is a dead line too. (The limit is shortened for this play only.)
TEST_F(OwnPlayerTest, ALineThatShowsNoPictureInTimeGivesWayToTheNextLine) {
    const std::string film = ReadFile(std::filesystem::path(XINGLAN_BINARY_DIR) / "demo-film" / "hls" / "index.m3u8");
    RawServer held([film](const std::string& request, std::size_t) {
        if (request.starts_with("GET /held/index.m3u8 "))
            return RawReply::Ok(film, "Content-Type: application/vnd.apple.mpegurl\r\n");
        return RawReply().Hang();
    });
    std::vector<PlayLine> lines(2);
    lines[0].name = Utf8ToGbk("甲线");
    lines[0].episodes = {{"1", held.Url("/held/index.m3u8")}};
    lines[1].name = Utf8ToGbk("乙线");
    lines[1].episodes = {{"1", host_.Url("/film/index.m3u8")}};
    Player();
    OwnPlayer* own = Own();
    own->SetFirstFrameLimit(2000);
    QSignalSpy failed(own, &OwnPlayer::failed);
    // Before the next line starts.
    QObject::connect(own, &OwnPlayer::failed, own, [own] { own->SetFirstFrameLimit(OwnPlayer::kFirstFrameMs); });

    PlayFilmLines(ctx(), lines, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return NoteSays("线路 甲线 无法播放，已换到线路 乙线"); }, 30000));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().at(0).value<OwnPlayFailure>(), OwnPlayFailure::NoFirstFrame);
    bool segmentAsked = false;
    for (const std::string& request : held.Requests()) segmentAsked |= request.starts_with("GET /held/seg000.ts ");
    EXPECT_TRUE(segmentAsked);
    EXPECT_TRUE(WaitFor([&] { return Position() > 1; }, 60000)) << "position " << Position();
    EXPECT_EQ(Player()->playWatch()->Link(), host_.Url("/film/index.m3u8"));
    EXPECT_EQ(failed.count(), 1);
}

// A core page's film that fails as it plays (its source's connection
// drops) is a dead line as well: the same episode of the next line plays
// through the core, with the same note.
TEST_F(OwnPlayerTest, ACorePlayedLineWhoseFilmFailsGivesWayToTheNextLine) {
    const std::string dying = "magnet:?xt=urn:btih:d1e5d1e5d1e5d1e5d1e5d1e5d1e5d1e5d1e5d1e5&dn=dies-midway";
    const std::string good = "magnet:?xt=urn:btih:600d600d600d600d600d600d600d600d600d600d&dn=film";
    std::vector<PlayLine> lines(2);
    lines[0].name = Utf8ToGbk("甲线");
    lines[0].episodes = {{"1", dying}};
    lines[1].name = Utf8ToGbk("乙线");
    lines[1].episodes = {{"1", good}};
    PlayerWindow* player = Player();
    PlayWatch* watch = player->playWatch();
    PlayFilmLines(ctx(), lines, 0, 0);
    ASSERT_TRUE(WaitFor([&] {
        const QLabel* note = player->playerBrowser()->findChild<QLabel*>(QStringLiteral("note"),
                                                                         Qt::FindDirectChildrenOnly);
        return note && note->isVisible() && note->text() == Ui("线路 甲线 无法播放，已换到线路 乙线");
    }, 60000)) << "error " << (watch->State() ? watch->State()->error : -1);
    EXPECT_TRUE(WaitFor([&] {
        const auto state = watch->State();
        return watch->Link() == good && state && state->position > 1 && state->videoWidth > 0;
    }, 40000));
    EXPECT_EQ(demoSites().receivedLinks(1), (std::vector<std::string>{dying, good}));
    EXPECT_FALSE(Own()->isVisible());
}

}  // namespace
}  // namespace xinglan::test
