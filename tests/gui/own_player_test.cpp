// Direct media plays in the program's own player: an HLS film from a host
// that sends no CORS headers, its advertisement group never requested, a
// dead playlist told as a failure, and a dead line giving way to the next.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "catalogue/maccms.h"
#include "platform/own_player.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "support/http_fixture.h"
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

}  // namespace
}  // namespace xinglan::test
