// Playing against the demo cores: "播放" with a torrent-page address, each
// core through its own element names, no core chosen, "打开种子", a
// double-click in the records list, and what the cropped player shows.

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt_text.h"
#include "playback/cloud_core.h"
#include "playback/page_driver.h"
#include "support/gui_test_base.h"
#include "support/recording_driver.h"
#include "text/text.h"
#include "ui/play_flow.h"
#include "ui/records_model.h"

namespace xinglan::test {
namespace {

class PlayTest : public RecordingPlayTest {
protected:
    // Runs script in the player browser and returns the text of the element with the given id; the
    // id is pasted into the script as is, so it must be a plain element id.
    QString PageText(const char* id) {
        return RunScript(Player()->playerBrowser(),
                         QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id)))
            .toString();
    }
    // The links the demo core of `row` (0-based) received, as GBK.
    std::vector<std::string> Received(int row) {
        std::vector<std::string> links;
        // The demo sites number their cores from 1 while rows count from 0, hence row + 1; each
        // link is turned from UTF-8 into GBK so it compares with the GBK strings the tests build.
        for (const auto& utf8 : demoSites().receivedLinks(row + 1)) links.push_back(Utf8ToGbk(utf8));
        return links;
    }
    bool WaitReceived(int row, std::size_t count) {
        // Polls for up to 10000 ms; it waits for at least `count` links, so extra links do not end
        // the wait early as a failure, and callers check the exact list afterwards.
        return WaitFor([&] { return Received(row).size() >= count; }, 10000);
    }
    std::vector<std::string> ExpectedCalls(int row) {
        // Indexes the core list by row, so row must be below the number of cores.
        const CloudCore core = CloudCores(ctx().program.sites)[static_cast<std::size_t>(row)];
        // The recorded sequence of one play: load the core's page, attach, type into its input
        // element, click its play element, then an extra hide only for cores flagged to hide
        // scrollbars twice, the scroll and a final hide, giving six entries without the flag and
        // seven with it.
        std::vector<std::string> calls{"navigate " + core.pageAddress, "attach", "input " + core.inputElement,
                                       "click " + core.playElement};
        if (core.hidesScrollbarsTwice) calls.push_back("hide");
        calls.push_back("scroll 100,137");
        calls.push_back("hide");
        return calls;
    }
};

TEST_F(PlayTest, TorrentPageAddressReachesTheCoreAsAThunderLink) {
    PlayerWindow* player = Player();
    const std::string page = ctx().program.sites.btPagePrefix + Gbk("bt/泰囧.html");
    // The spaces around the address are not part of the expected thunder link, so the play trims
    // the box before encoding it.
    SetLinkBoxText(ctx().windows, "  " + page + " ");
    // Cleared after setting the box so only this play's calls are compared.
    Calls().clear();
    PressPlay();

    const std::string thunder = ThunderEncode(page);
    EXPECT_EQ(LinkBoxText(ctx().windows), thunder);
    ASSERT_TRUE(WaitReceived(0, 1));
    EXPECT_EQ(Received(0), std::vector<std::string>{thunder});
    EXPECT_EQ(PageText("state"), Ui("正在播放"));
    EXPECT_EQ(ToGbk(PageText("link")), thunder);
    EXPECT_EQ(Calls(), ExpectedCalls(0));
    // Cropped to the player area.
    EXPECT_EQ(RunScript(player->playerBrowser(), QStringLiteral("document.documentElement.scrollTop")).toInt(),
              137);
    EXPECT_EQ(RunScript(player->playerBrowser(), QStringLiteral("document.documentElement.scrollLeft")).toInt(),
              100);
}

TEST_F(PlayTest, APlayStartedDuringAnotherTakesThePageOver) {
    SetLinkBoxText(ctx().windows, "first-link");
    Calls().clear();
    // Queued before the first press, so the second play starts 500 ms in, while the first is still
    // on its way.
    QTimer::singleShot(500, Player(), [this] {
        SetLinkBoxText(ctx().windows, "second-link");
        PressPlay();
    });
    PressPlay();
    ASSERT_TRUE(WaitReceived(0, 1));
    // Gives the first play time to deliver a late link, which would show up as a second received
    // entry.
    Pump(500);
    EXPECT_EQ(Received(0), std::vector<std::string>{"second-link"});
    // The first play only loaded the page; everything after is the second's.
    std::vector<std::string> expected = ExpectedCalls(0);
    // The first play contributes only its page load, so the expected list is that navigate entry
    // followed by the second play's full sequence.
    expected.insert(expected.begin(), expected.front());
    EXPECT_EQ(Calls(), expected);
}

TEST_F(PlayTest, EachCoreReceivesTheLinkThroughItsOwnElements) {
    Player();
    for (int row = 0; row < kCoreCount; ++row) {
        SCOPED_TRACE(row + 1);
        // Picks which core the next play goes to.
        ChooseCore(row);
        const std::string link =
            "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef0123456" + std::to_string(row);
        SetLinkBoxText(ctx().windows, link);
        Calls().clear();
        PressPlay();
        ASSERT_TRUE(WaitReceived(row, 1));
        EXPECT_EQ(Received(row), std::vector<std::string>{link});
        EXPECT_EQ(Calls(), ExpectedCalls(row));
        EXPECT_EQ(Player()->playerBrowser()->url().toString().toStdString(),
                  CloudCores(ctx().program.sites)[static_cast<std::size_t>(row)].pageAddress);
        EXPECT_EQ(PageText("state"), Ui("正在播放"));
        // Earlier cores still hold exactly one link, so switching cores does not send to the ones
        // chosen before.
        for (int other = 0; other < row; ++other) EXPECT_EQ(Received(other).size(), 1u) << other + 1;
    }
}

TEST_F(PlayTest, WithNoCoreChosenTheBoxIsRewrittenButNoPageLoads) {
    // The chooser never leaves all boxes off; a program state of none is
    // still handled.
    PlayerWindow* player = Player();
    for (QCheckBox* box : EnsureCoreWindow(ctx())->coreBoxes()) box->setChecked(false);
    SetLinkBoxText(ctx().windows, "ed2k://a\";</script>\r\nplain\r\n\";</script>");
    const QUrl before = player->playerBrowser()->url();
    Calls().clear();
    PressPlay();
    // Long enough for a page load to have begun if one were going to.
    Pump(2500);
    EXPECT_EQ(LinkBoxText(ctx().windows), "ed2k://a\r\n\r\n");
    EXPECT_TRUE(Calls().empty());
    // An unchanged URL shows the browser never navigated.
    EXPECT_EQ(player->playerBrowser()->url(), before);
    for (int row = 0; row < kCoreCount; ++row) EXPECT_TRUE(Received(row).empty());
}

TEST_F(PlayTest, DoubleClickInTheRecordsPlaysExactlyTheAddress) {
    Player();
    {
        // Written in binary so the CRLF line ends reach the file unchanged; the first record has
        // an empty name.
        std::ofstream(ctx().recordsHome.path, std::ios::binary)
            << "----nameless\r\n" + Gbk("泰囧") + "----ed2k://|file|" + Gbk("泰囧") + ".rmvb|1|AB|/\r\n";
    }
    LoadRecords(ctx().recordsHome);
    RecordsWindow* records = ShowRecordsWindow(ctx());
    records->move(300, 100);
    ASSERT_TRUE(WaitFor([&] { return records->isVisible(); }));
    QWidget* viewport = records->recordList()->viewport();
    // The centre of the row's name cell in viewport coordinates, where the clicks land.
    const auto rowCenter = [&](int row) {
        return records->recordList()->visualRect(records->records()->index(row, 0)).center();
    };

    // A row without a name plays nothing.
    SetLinkBoxText(ctx().windows, "typed before");
    Calls().clear();
    // The single click selects the row before the double-click plays it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCenter(0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCenter(0));
    Pump(200);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(LinkBoxText(ctx().windows), "typed before");

    const std::string address = "ed2k://|file|" + Gbk("泰囧") + ".rmvb|1|AB|/";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCenter(1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCenter(1));
    // The box takes the address unchanged, with no thunder rewrite as a torrent page gets.
    EXPECT_EQ(LinkBoxText(ctx().windows), address);
    ASSERT_TRUE(WaitReceived(0, 1));
    EXPECT_EQ(Received(0), std::vector<std::string>{address});
    EXPECT_EQ(Calls(), ExpectedCalls(0));
}

class OpenTorrentTest : public PlayTest {
protected:
    // Presses "打开种子" and answers the open-file dialog with `file`, or
    // cancels it when empty. Returns the dialog's name and filters.
    QStringList OpenTorrent(const QString& file) {
        QStringList seen;
        // Polls every 50 ms; the timer and the captured locals live until this returns, so it must
        // start before the click that opens the dialog.
        QTimer answer;
        // Answered on every tick while it shows, in case a tick came while
        // it was still on its way up.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // The dialog's object name first, then its filters, which the tests compare as one
            // list.
            seen = QStringList{dialog->objectName()} + dialog->nameFilters();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the file name box, as a user would.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // A failure here leaves only the lambda, with the dialog still open.
                ASSERT_NE(name, nullptr);
                name->setText(file);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        answer.start(50);
        Click(Player()->openTorrentButton());
        return seen;
    }
    // Makes a torrent of a 100000-byte file and returns its info hash as read from
    // transmission-show.
    std::string MakeTorrent() {
        const std::filesystem::path content = tempDir() / "film.mkv";
        std::ofstream(content, std::ios::binary) << std::string(100000, 'x');
        torrent_ = tempDir() / "film.torrent";
        // The paths are single-quoted for the shell; the torrent's path is kept in torrent_ for
        // the dialog answer.
        const std::string cmd = "mktorrent -a http://127.0.0.1:9/a -o '" + torrent_.string() + "' '" +
                                content.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::string hash;
        if (std::FILE* p =
                popen(("transmission-show '" + torrent_.string() + "' 2>/dev/null").c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p)) {
                const std::string s(line);
                const auto at = s.find("Hash: ");
                // Skips the six characters of "Hash: " and takes the 40 hex digits of the hash;
                // the last matching line wins.
                if (at != std::string::npos) hash = s.substr(at + 6, 40);
            }
            pclose(p);
        }
        // A missing tool or unreadable torrent leaves the hash empty and fails here.
        EXPECT_EQ(hash.size(), 40u);
        return hash;
    }
    std::filesystem::path torrent_;
};

TEST_F(OpenTorrentTest, ChosenTorrentBecomesAMagnetLinkThatPlays) {
    PlayerWindow* player = Player();
    const std::string hash = MakeTorrent();
    SetLinkBoxText(ctx().windows, "typed earlier");
    // Passed as UTF-16 so a path with non-ASCII characters reaches the dialog intact.
    EXPECT_EQ(OpenTorrent(QString::fromStdU16String(torrent_.u16string())),
              (QStringList{Ui("通用对话框1"), Ui("种子文件(*.torrent)")}));
    // The file is read off the UI thread.
    EXPECT_TRUE(WaitFor([&] { return LinkBoxText(ctx().windows) == "magnet:?xt=urn:btih:" + hash; }))
        << LinkBoxText(ctx().windows);
    // A single block means the magnet link is not followed by a line break.
    EXPECT_EQ(player->linkBox()->blockCount(), 1);  // one line, no line break after it
    EXPECT_TRUE(Calls().empty());                 // nothing plays by itself

    PressPlay();
    ASSERT_TRUE(WaitReceived(0, 1));
    EXPECT_EQ(Received(0), std::vector<std::string>{"magnet:?xt=urn:btih:" + hash});
}

TEST_F(OpenTorrentTest, CancelEmptiesTheLinkBoxAndADamagedFileGivesThePrefix) {
    Player();
    SetLinkBoxText(ctx().windows, "typed earlier");
    // An empty name cancels the dialog, and the box is expected to be emptied.
    OpenTorrent({});
    EXPECT_EQ(LinkBoxText(ctx().windows), "");

    const std::filesystem::path damaged = tempDir() / "damaged.torrent";
    // The content stops partway, so no hash comes out and only the magnet prefix is expected.
    std::ofstream(damaged, std::ios::binary) << "d4:infod6:lengthi1";
    OpenTorrent(QString::fromStdU16String(damaged.u16string()));
    EXPECT_TRUE(WaitFor([&] { return LinkBoxText(ctx().windows) == "magnet:?xt=urn:btih:"; }))
        << LinkBoxText(ctx().windows);
}

TEST_F(PlayTest, ScreenshotAfterAPlayShowsThePlayerArea) {
    PlayerWindow* player = Player();
    const std::string link = "magnet:?xt=urn:btih:c0ffee0123456789abcdef0123456789abcdef01";
    SetLinkBoxText(ctx().windows, link);
    PressPlay();
    ASSERT_TRUE(WaitReceived(0, 1));
    EXPECT_EQ(PageText("state"), Ui("正在播放"));

    // The browser shows the dark player area, not the light page around it:
    // sample a grid over the browser's visible part once it has painted.
    // The film's picture, wherever the page shows it, is not the ground.
    const QVariantList filmBox = RunScript(player->playerBrowser(), QStringLiteral(
        "(function () { var r = document.getElementById('film').getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height]; })()")).toList();
    ASSERT_EQ(filmBox.size(), 4);
    // The film's box in page coordinates, moved by the browser's position into player coordinates,
    // the same coordinates as the grabbed image.
    const QRect film = QRect(qRound(filmBox[0].toDouble()), qRound(filmBox[1].toDouble()),
                             qRound(filmBox[2].toDouble()), qRound(filmBox[3].toDouble()))
                           .translated(player->playerBrowser()->pos());
    QImage shot;
    int dark = 0, samples = 0;
    // Samples every 40 px from 10 px inside the browser's visible part, skipping the film; a gray
    // level under 90 counts as dark, and it passes above 80 percent: 41 dark of 50 gives 410 >
    // 400, while 40 of 50 fails.
    const auto mostlyDark = [&] {
        shot = player->grab().toImage();
        // Clipped to the player so every sample lies inside the grabbed image.
        const QRect browser = player->playerBrowser()->geometry().intersected(player->rect());
        dark = samples = 0;
        for (int x = browser.left() + 10; x < browser.right(); x += 40) {
            for (int y = browser.top() + 10; y < browser.bottom(); y += 40) {
                if (film.contains(x, y)) continue;
                ++samples;
                if (qGray(shot.pixel(x, y)) < 90) ++dark;
            }
        }
        return dark * 10 > samples * 8;
    };
    // The last attempt's grab is saved whether or not it passed, so a failure leaves a picture to
    // look at.
    const bool painted = WaitFor(mostlyDark, 5000);
    const QString dir = QStringLiteral(XINGLAN_BINARY_DIR "/artifacts");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/playrec_after_play.png")));
    EXPECT_TRUE(painted) << dark << " of " << samples << " samples dark";
}

}  // namespace
}  // namespace xinglan::test
