// The version check at start-up and the signed update, end to end in
// process: notice page, share page and download from the demo notice site.

#include "platform/single_instance.h"
#include "ui/records_window.h"
#include "update_fixture.h"

namespace xinglan::test {
namespace {

class UpdateCheck : public UpdateGuiTest {
protected:
    void SetUp() override {
        UpdateGuiTest::SetUp();
        PlayerWindow* player = EnsurePlayerWindow(ctx());
        player->show();
    }
};

TEST_F(UpdateCheck, NoticeOfThisVersionOpensNothing) {
    CheckForUpdateAnswered();
    EXPECT_TRUE(ctx().windows.update.isNull());
    EXPECT_TRUE(ctx().windows.player->isVisible());
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_EQ(demo::NoticeSiteOf(demoSites()).downloads(), 0);
}

TEST_F(UpdateCheck, UnreadableNoticeLetsTheStartUpGoOn) {
    int closedPort = 0;
    {
        demo::DemoSites gone;
        ASSERT_TRUE(gone.Start(0));
        closedPort = gone.port(demo::Site::Notice);
    }
    const std::string addresses[] = {
        "http://127.0.0.1:" + std::to_string(closedPort) + "/notice.html",
        demoSites().origin(demo::Site::Notice) + "/no-such-notice.html",
    };
    for (const std::string& address : addresses) {
        ctx().program.sites.noticePage = address;
        CheckForUpdateAnswered();
        EXPECT_TRUE(ctx().windows.update.isNull()) << address;
        EXPECT_TRUE(ctx().windows.player->isVisible()) << address;
    }
    EXPECT_TRUE(exitRequests().empty());
}

TEST_F(UpdateCheck, SignedUpdateReplacesTheProgramAndStartsIt) {
    const std::string program = MarkerProgram("new-started", 60000);
    demo::UpdateOffer offer = SignedOffer(program);
    offer.chunkDelayMs = 30;
    demo::NoticeSiteOf(demoSites()).AnnounceUpdate(offer);
    // An entry added while the update runs is saved before the program ends.
    LoadRecords(ctx().recordsHome);
    QTimer::singleShot(100, qApp, [this] { AddRecordAtTop(ctx().recordsHome, "during", "the update"); });

    auto log = WatchUpdateWindow();
    CheckForUpdateAnswered();
    StopWatching();

    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(ReadFileBytes(ctx().recordsHome.path), "during----the update\r\n");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }, 10000))
        << "the new program never ran";
    // Under the running program's name, where the desktop entry finds it.
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), program);
    EXPECT_NE(fs::status(runDir / "xinglan").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(runDir / "newver"));
    EXPECT_TRUE(LeftNoDownloadBehind());

    // What the window showed on the way.
    EXPECT_TRUE(log->windowWasModal);
    EXPECT_FALSE(log->playerVisibleDuringUpdate);
    EXPECT_FALSE(ctx().windows.player->isVisible());
    EXPECT_EQ(log->history, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(log->barMaximum, 10000);
    ASSERT_FALSE(log->barValues.empty());
    EXPECT_GE(log->barValues.size(), 3u) << "no progress between start and end";
    EXPECT_TRUE(std::is_sorted(log->barValues.begin(), log->barValues.end()));
    EXPECT_EQ(log->barValues.back(), 10000);
    EXPECT_EQ(log->sizeText, Ui("0.06MB"));
    EXPECT_TRUE(log->speedText.endsWith(Ui("KB/秒"))) << log->speedText.toStdString();
    EXPECT_TRUE(log->speedHiddenInCountdown);
    EXPECT_EQ(log->barColour, QColor(0, 255, 0));

    // Percentages while downloading (the last one is replaced within the
    // same turn of the event loop, so sampling need not see it), then the
    // countdown.
    const std::vector<QString>& texts = log->percentTexts;
    const auto countdown = std::find_if(texts.begin(), texts.end(),
                                        [](const QString& t) { return !t.startsWith(Ui("已完成：")); });
    EXPECT_TRUE(std::any_of(texts.begin(), countdown, [](const QString& t) {
        return t != Ui("已完成：0%") && t != Ui("已完成：100%");
    })) << "no percentage between 0 and 100 was shown";
    EXPECT_EQ(std::vector<QString>(countdown, texts.end()),
              (std::vector<QString>{Ui("更新完毕，等待3秒自动运行新版本……"),
                                    Ui("更新完毕，等待2秒自动运行新版本……"),
                                    Ui("更新完毕，等待1秒自动运行新版本……")}));
}

// A signed new program that ends at once without taking the socket: the old
// file is back under its name, the message says so, and this program goes
// on and answers the socket again.
TEST_F(UpdateCheck, ANewProgramThatDoesNotStartLeavesTheOldOne) {
    const std::string old = "#!/bin/sh\necho started > \"$PWD/old-started\"\n";
    WriteFileBytes(runDir / "xinglan", old);
    fs::permissions(runDir / "xinglan", fs::perms::owner_all);
    SingleInstance instance;
    ASSERT_EQ(instance.Claim(QString()), SingleInstance::Role::First);
    ctx().updateSession.singleInstance = &instance;
    std::string program = "#!/bin/sh\necho started > \"$PWD/new-started\"\n";
    program += std::string(20000, '#') + "\n";
    demo::NoticeSiteOf(demoSites()).AnnounceUpdate(SignedOffer(program));

    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    ctx().updateSession.singleInstance = nullptr;

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, Ui("新版本无法启动，已恢复原来的版本"));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); })) << "the new program never ran";
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_TRUE(ctx().windows.player->isVisible());
    EXPECT_TRUE(SingleInstance::SomeoneListens());
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 2);
    EXPECT_TRUE(LeftNoDownloadBehind());
    ASSERT_EQ(std::system(("cd '" + runDir.string() + "' && ./xinglan").c_str()), 0);
    EXPECT_TRUE(fs::exists(runDir / "old-started"));
    // The browsers ended for the hand-over are made again.
    EXPECT_NE(ctx().windows.player->playerBrowser(), nullptr);
    EXPECT_NE(ctx().windows.player->smallBrowser(), nullptr);
    EXPECT_NE(ctx().browsers.profile, nullptr);
}

// The old program's browsers, and with them the browsers' profile, have
// ended before the new program starts: two programs never have it open.
TEST_F(UpdateCheck, TheBrowsersEndBeforeTheNewProgramStarts) {
    // Notes its start before anything else, then takes the socket.
    std::string program = MarkerProgram("new-started", 20000);
    program.insert(program.find('\n') + 1, "touch \"$PWD/new-running\"\n");
    demo::NoticeSiteOf(demoSites()).AnnounceUpdate(SignedOffer(program));
    ASSERT_NE(ctx().browsers.profile, nullptr);
    struct Seen {
        bool started = false;
        bool profileOpen = false;
        bool browsers = false;
    };
    auto seen = std::make_shared<Seen>();
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    AppContext* c = &ctx();
    const fs::path running = runDir / "new-running";
    QObject::connect(timer, &QTimer::timeout, timer, [timer, c, seen, running] {
        if (!fs::exists(running)) return;
        timer->stop();
        timer->deleteLater();
        seen->started = true;
        seen->profileOpen = c->browsers.profile != nullptr;
        seen->browsers =
            c->windows.player && (c->windows.player->playerBrowser() || c->windows.player->smallBrowser());
    });
    timer->start();
    CheckForUpdateAnswered();
    ASSERT_TRUE(WaitFor([&] { return seen->started; }, 10000)) << "the new program never ran";
    EXPECT_FALSE(seen->profileOpen) << "the new program started while the profile was open";
    EXPECT_FALSE(seen->browsers);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), program);
}

TEST_F(UpdateCheck, UntrustedDownloadsAreRefusedAndTheStartUpGoesOn) {
    const std::string program = MarkerProgram("new-started");
    OpenSslKey otherKey(tempDir() / "other-key");
    struct Case {
        const char* name;
        demo::UpdateOffer offer;
        std::string publicKey;
        bool window;  // the notice verifies: the window comes
        bool downloads;
    };
    demo::UpdateOffer flipped = SignedOffer(program);
    flipped.program[20] = static_cast<char>(flipped.program[20] ^ 0x01);
    demo::UpdateOffer unsigned_ = SignedOffer(program);
    unsigned_.signature.clear();
    demo::UpdateOffer foreign = SignedOffer(program);
    foreign.signature = otherKey.Sign(demo::OfferManifest(foreign));
    demo::UpdateOffer wrongSize = SignedOffer(program);
    wrongSize.size = std::to_string(program.size() - 1);
    wrongSize.signature = key->Sign(demo::OfferManifest(wrongSize));
    demo::UpdateOffer otherVersion = SignedOffer(program);
    otherVersion.version = "1.7";
    otherVersion.signature = SignedOffer(program).signature;
    // A signed old build under the name of another file of the run directory.
    demo::UpdateOffer otherFile = SignedOffer(program, "lanrec.dcb");
    demo::UpdateOffer noDigest = SignedOffer(program);
    noDigest.digest.clear();
    // An unsigned claim of an enormous file: nothing is fetched for it.
    demo::UpdateOffer enormous = SignedOffer(program);
    enormous.size = "999999999999999999";
    const Case cases[] = {
        {"one flipped byte", flipped, key->publicKey(), true, true},
        {"signed by another key", foreign, key->publicKey(), false, false},
        {"no digest", noDigest, key->publicKey(), false, false},
        {"an enormous size the signature does not cover", enormous, key->publicKey(), false, false},
        {"no signature", unsigned_, key->publicKey(), false, false},
        {"no key in the profile", SignedOffer(program), "", false, false},
        {"a path for a file name", SignedOffer(program, "../xinglan-evil"), key->publicKey(), false, false},
        {"an empty file name", SignedOffer(program, ""), key->publicKey(), false, false},
        {"a size field the signature does not cover", wrongSize, key->publicKey(), false, false},
        {"signed for another version", otherVersion, key->publicKey(), false, false},
        {"the name of another file", otherFile, key->publicKey(), true, false},
    };
    WriteFileBytes(runDir / "lanrec.dcb", "records");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx().program.sites.updatePublicKey = c.publicKey;
        ctx().windows.player->show();
        demo::NoticeSiteOf(demoSites()).AnnounceUpdate(c.offer);
        const int downloadsBefore = demo::NoticeSiteOf(demoSites()).downloads();
        const int sharesBefore = demo::NoticeSiteOf(demoSites()).shareReads();

        auto log = WatchUpdateWindow();
        auto box = AnswerNextMessageBox(QMessageBox::Ok);
        CheckForUpdateAnswered();
        StopWatching();

        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->text, Ui("更新文件校验失败，已取消本次更新"));
        EXPECT_EQ(box->icon, QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons, QMessageBox::Ok);
        EXPECT_EQ(demo::NoticeSiteOf(demoSites()).downloads() - downloadsBefore, c.downloads ? 1 : 0);
        EXPECT_TRUE(ctx().windows.player->isVisible());
        EXPECT_TRUE(ctx().windows.update.isNull() || !ctx().windows.update->isVisible());
        // A notice that does not verify shows nothing of itself and fetches
        // nothing more.
        EXPECT_EQ(demo::NoticeSiteOf(demoSites()).shareReads() - sharesBefore, c.window ? 1 : 0);
        EXPECT_EQ(!log->percentTexts.empty(), c.window);
        EXPECT_EQ(!log->history.isEmpty(), c.window);
        EXPECT_EQ(log->playerHidden, c.window);
        EXPECT_TRUE(exitRequests().empty());
        EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), "the old program");
        EXPECT_EQ(ReadFileBytes(runDir / "lanrec.dcb"), "records");
        EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 2);
        EXPECT_FALSE(fs::exists(tempDir() / "xinglan-evil"));
        EXPECT_TRUE(LeftNoDownloadBehind());
    }
    Pump(300);
    EXPECT_FALSE(fs::exists(runDir / "new-started"));
}

// A genuine signed release older than this one, replayed on the notice page:
// no window, no message, nothing fetched, and the start-up goes on.
TEST_F(UpdateCheck, ASignedOlderReleaseIsNoUpdate) {
    for (const char* version : {"1.4", "1.5.0", "0.9"}) {
        SCOPED_TRACE(version);
        demo::UpdateOffer older = SignedOffer(MarkerProgram("old-started"));
        older.version = version;
        older.signature = key->Sign(demo::OfferManifest(older));
        demo::NoticeSiteOf(demoSites()).AnnounceUpdate(older);
        const int downloadsBefore = demo::NoticeSiteOf(demoSites()).downloads();
        MessageBoxRecorder boxes;
        CheckForUpdateAnswered();
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_TRUE(ctx().windows.update.isNull());
        EXPECT_TRUE(ctx().windows.player->isVisible());
        EXPECT_EQ(demo::NoticeSiteOf(demoSites()).downloads(), downloadsBefore);
    }
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 1);
}

// A run directory this user may not write, as a package's is: the new
// version is told once, nothing is fetched, and the start-up goes on with
// the Player window shown.
TEST_F(UpdateCheck, PackageInstalledCopyIsToldOnceToInstallTheNewPackage) {
    fs::permissions(runDir, fs::perms::owner_read | fs::perms::owner_exec);
    demo::NoticeSite& site = demo::NoticeSiteOf(demoSites());
    site.AnnounceUpdate(SignedOffer(MarkerProgram("new-started")));
    const int downloadsBefore = site.downloads(), sharesBefore = site.shareReads();
    const fs::path memory = ctx().recordsHome.path.parent_path() / "update-told";

    auto log = WatchUpdateWindow();
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, Ui("发现新版本 1.6，请安装新的软件包"));
    EXPECT_EQ(box->icon, QMessageBox::NoIcon);
    EXPECT_EQ(ReadFileBytes(memory), "1.6\n");
    EXPECT_EQ(fs::status(memory).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The next start says nothing; a newer version is told once again.
    {
        MessageBoxRecorder boxes;
        CheckForUpdateAnswered();
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    demo::UpdateOffer newer = SignedOffer(MarkerProgram("new-started"));
    newer.version = "1.7";
    newer.signature = key->Sign(demo::OfferManifest(newer));
    site.AnnounceUpdate(newer);
    auto second = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    StopWatching();
    fs::permissions(runDir, fs::perms::owner_all);

    ASSERT_TRUE(second->seen);
    EXPECT_EQ(second->text, Ui("发现新版本 1.7，请安装新的软件包"));
    EXPECT_EQ(site.downloads(), downloadsBefore);
    EXPECT_EQ(site.shareReads(), sharesBefore);
    EXPECT_TRUE(log->percentTexts.empty());
    EXPECT_FALSE(log->playerHidden);
    EXPECT_TRUE(ctx().windows.player->isVisible());
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 1);
    EXPECT_TRUE(LeftNoDownloadBehind());
}

}  // namespace
}  // namespace xinglan::test
