// Closing the Update window during the download, and downloads that fail.

#include <signal.h>

#include <QAbstractItemModel>
#include <QDialog>

#include <QTableView>

#include "support/raw_server.h"
#include "ui/shell.h"
#include "ui/windows.h"
#include "update_fixture.h"

namespace xinglan::test {
namespace {

// Each test starts with the Player window shown and a signed update announced whose program is
// padded to 200000 bytes and sent with a 40 ms delay per chunk. That keeps the download running
// long enough for a test to act while it is still in progress.
class UpdateClose : public UpdateGuiTest {
protected:
    void SetUp() override {
        UpdateGuiTest::SetUp();
        EnsurePlayerWindow(ctx())->show();
        program = MarkerProgram("new-started", 200000);
        demo::UpdateOffer offer = SignedOffer(program);
        offer.chunkDelayMs = 40;  // about 0.8 s for the whole download
        demo::NoticeSiteOf(demoSites()).AnnounceUpdate(offer);
    }

    // Closes the Update window as the user would, once the download shows
    // progress.
    void CloseWindowDuringDownload() {
        // The timer is parented to qApp and polls every 5 ms. It stops and deletes itself before
        // closing, so the window is closed exactly once.
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        AppContext* c = &ctx();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, c] {
            // The window is closed only when it exists and the bar is above zero. A close before
            // the first chunk would test a different path than a close mid-download.
            if (!c->windows.update || c->windows.update->progressBar()->value() <= 0) return;
            timer->stop();
            timer->deleteLater();
            c->windows.update->close();
        });
        timer->start();
    }

    // These are the bytes announced by SetUp. A test compares them with the run directory's
    // program file after an install.
    std::string program;
};

TEST_F(UpdateClose, QuittingEndsTheDownloadAndTheProgram) {
    CloseWindowDuringDownload();
    // The answer is registered before the check starts because the quit question appears while
    // CheckForUpdateAnswered is still waiting.
    auto question = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();

    ASSERT_TRUE(question->seen);
    EXPECT_EQ(question->title, Ui("询问"));
    EXPECT_EQ(question->text, Ui("退出后将无法更新完成，是否退出？"));
    EXPECT_EQ(question->icon, QMessageBox::Question);
    EXPECT_EQ(question->buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_FALSE(ctx().updateSession.worker.Running());
    EXPECT_TRUE(LeftNoDownloadBehind());

    // Nothing of the update happens afterwards.
    Pump(4500);
    // After 4.5 s, longer than the three-second countdown, there is still exactly one exit request
    // and nothing has been installed or started.
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_FALSE(fs::exists(runDir / "new-started"));
    EXPECT_FALSE(fs::exists(runDir / "newver"));
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), "the old program");
}

// Quit during the countdown: nothing is installed and nothing is left. The
// next start, finding also what a killed install left, updates cleanly.
TEST_F(UpdateClose, QuitDuringTheCountdownThenACleanNextStart) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    AppContext* c = &ctx();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, c] {
        // The window is closed only once the label shows the finished text, which means during the
        // countdown after the download has completed.
        if (!c->windows.update || !c->windows.update->percentLabel()->text().startsWith(Ui("更新完毕"))) return;
        timer->stop();
        timer->deleteLater();
        c->windows.update->close();
    });
    timer->start();
    auto question = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    ASSERT_TRUE(question->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    // Unlike a close during the download, the worker here has already ended rather than merely
    // stopped running.
    EXPECT_TRUE(ctx().updateSession.worker.Ended());
    EXPECT_TRUE(LeftNoDownloadBehind());
    // The only entry left is the old program file, so no downloaded copy was moved into the run
    // directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), "the old program");

    // What an install killed on the way leaves behind.
    WriteFileBytes(runDir / ".xinglan-update-0123456789abcdef", program.substr(0, 1000));
    fs::create_directories(userTemp / "xinglan-update-Zz9Zz9");
    WriteFileBytes(userTemp / "xinglan-update-Zz9Zz9" / "download", program.substr(0, 1000));

    // The second update appends its own exit request, so the list becomes {0, 0}.
    CheckForUpdateAnswered();
    EXPECT_EQ(exitRequests(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }, 10000));
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), program);
    EXPECT_FALSE(fs::exists(runDir / "newver"));
    EXPECT_FALSE(fs::exists(runDir / ".xinglan-update-0123456789abcdef"));
    EXPECT_TRUE(LeftNoDownloadBehind());
}

// A quit while the started new program has not taken over yet waits for
// the answer: a new program that never takes over is ended and the old file
// is back, never deleted before the hand-over was known.
TEST_F(UpdateClose, AQuitDuringTheHandOverKeepsTheOldProgram) {
    // The script writes its pid to a temporary file and renames it, so the pid file appears
    // complete. It then execs sleep under the same pid and never takes the socket. The padding
    // makes the download span several chunks.
    const std::string mute = "#!/bin/sh\necho $$ > \"$PWD/new-pid.tmp\"\nmv \"$PWD/new-pid.tmp\" \"$PWD/new-pid\"\n"
                             "exec sleep 60\n" + std::string(20000, '#') + "\n";
    demo::NoticeSiteOf(demoSites()).AnnounceUpdate(SignedOffer(mute));
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    AppContext* c = &ctx();
    const fs::path pidFile = runDir / "new-pid";
    // The window is closed once the pid file exists, that is, after the new program has started
    // but before any hand-over.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, c, pidFile] {
        if (!c->windows.update || !fs::exists(pidFile)) return;
        timer->stop();
        timer->deleteLater();
        c->windows.update->close();
    });
    timer->start();
    auto question = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    ASSERT_TRUE(question->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), "the old program");
    // kill with signal 0 only checks for the process. Failing with ESRCH shows the new program was
    // ended and not left running.
    const pid_t pid = std::stoi(ReadFileBytes(pidFile));
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the new program still runs";
    EXPECT_EQ(errno, ESRCH);
    // The old program under its name and the new one's note: nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 2);
}

// Cancel keeps the update going without its window: no exit at first, the worker is running and
// the Player stays hidden. Then the exit request and the new program follow.
TEST_F(UpdateClose, CancelLetsTheUpdateFinishWithoutAWindow) {
    CloseWindowDuringDownload();
    auto question = AnswerNextMessageBox(QMessageBox::Cancel);
    CheckForUpdateAnswered();

    // The dialog is gone and the start-up goes on while the download does.
    ASSERT_TRUE(question->seen);
    EXPECT_TRUE(ctx().windows.update.isNull());
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_FALSE(ctx().windows.player->isVisible());
    EXPECT_TRUE(ctx().updateSession.worker.Running());

    EXPECT_TRUE(WaitFor([&] { return !exitRequests().empty(); }, 15000));
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_TRUE(WaitFor([&] { return fs::exists(runDir / "new-started"); }, 10000));
    EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), program);
    EXPECT_FALSE(fs::exists(runDir / "newver"));
    EXPECT_FALSE(ctx().windows.player->isVisible());
}

// A notice site of the test's own, so the download can fail in every way.
class UpdateDownloadFailure : public UpdateGuiTest {
protected:
    // Each call replaces the server and its replies. The handler reads the notice_, share_ and
    // download_ members at request time, so a test may overwrite share_ after Serve and the next
    // request uses it.
    void Serve(const std::string& downloadAddress, RawReply download) {
        download_ = std::move(download);
        downloadAddress_ = downloadAddress;
        server_ = std::make_unique<RawServer>([this](const std::string& request, std::size_t) {
            if (request.starts_with("GET /notice ")) return RawReply::Ok(notice_);
            if (request.starts_with("GET /share ")) return RawReply::Ok(share_);
            return download_;
        });
        // An empty address makes the download point to this server's /file path.
        const std::string address = downloadAddress_.empty() ? server_->Url("/file") : downloadAddress_;
        std::string escaped = address;
        for (std::size_t at = 0; (at = escaped.find('/', at)) != std::string::npos; at += 3)
            escaped.replace(at, 1, "\\\\/");
        share_ = "<script>var d = {\"dlink\\\":\\\"" + escaped + "\\\"};</script>";
        // A trusted notice: only the host fails.
        demo::UpdateOffer offer = SignedOffer(program);
        // Version, size, digest and signature come from SignedOffer, and the file name is newver.
        // The notice therefore passes verification and only the download itself can fail.
        notice_ = "<p>最新版本：1.6</p><p>新版本下载地址：<a href=\"" + server_->Url("/share") +
                  "\" target=\"_blank\">x</a></p><p>新版本文件名：newver</p><p>新版本大小：" + offer.size +
                  "</p><p>新版本摘要：" + offer.digest + "</p><p>新版本签名：" + offer.signature + "</p>";
        // The version check reads its notice from this server, not from the demo notice site.
        ctx().program.sites.noticePage = server_->Url("/notice");
    }

    // At 50000 bytes, the 20000-byte cut-off below leaves the body short.
    std::string program = MarkerProgram("new-started", 50000);
    std::string notice_, share_, downloadAddress_;
    RawReply download_;
    // This owns the current server; assigning a new one in Serve destroys the previous one.
    std::unique_ptr<RawServer> server_;
};

// A dead update host no longer ends the program: its message, then the
// start-up goes on with this program.
TEST_F(UpdateDownloadFailure, MessagesThenTheStartUpGoesOn) {
    EnsurePlayerWindow(ctx())->show();
    int closedPort = 0;
    {
        // The server is created and ended within the scope, so its port belongs to no listener
        // when the first case connects to it.
        RawServer gone({RawReply::Ok("")});
        closedPort = gone.port();
    }
    struct Case {
        const char* name;
        std::string address;  // empty: the test server's /file
        RawReply reply;
        const char* message;
    };
    // Each case pairs a failure of the download with the message it must show. None of them may
    // end the program.
    const Case cases[] = {
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/file", RawReply::Ok(""),
         "不能打开该URL!"},
        {"no download address", "", RawReply::Ok(""), "不能打开该URL!"},
        {"body cut short", "",
         RawReply()
             .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(program.size()) + "\r\n\r\n" +
                   program.substr(0, 20000))
             .Close(),
         "读文件出错!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.address, c.reply);
        // For this case the share page is replaced after Serve, so it carries no download link.
        if (std::string(c.name) == "no download address") share_ = "<html>the share has expired</html>";
        const std::size_t exitsBefore = exitRequests().size();

        auto box = AnswerNextMessageBox(QMessageBox::Ok);
        CheckForUpdateAnswered();

        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->text, Ui(c.message));
        EXPECT_EQ(box->icon, QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons, QMessageBox::Ok);
        // The count is compared with its value before the case because requests from earlier cases
        // stay in the list.
        EXPECT_EQ(exitRequests().size(), exitsBefore);
        ASSERT_TRUE(ctx().windows.player);
        EXPECT_TRUE(ctx().windows.player->isVisible());
        EXPECT_TRUE(ctx().windows.update.isNull() || !ctx().windows.update->isVisible());
        EXPECT_TRUE(LeftNoDownloadBehind());
        EXPECT_EQ(ReadFileBytes(runDir / "xinglan"), "the old program");
        EXPECT_EQ(std::distance(fs::directory_iterator(runDir), fs::directory_iterator()), 1);
    }
}

// This runs the whole start-up, not just the check, and waits on startupDone. After the failure
// message, the records file written in GBK must still load as two rows, with the second title
// decoded.
TEST_F(UpdateDownloadFailure, DeadShareLinkThenThePlayerWithItsRecords) {
    WriteFileBytes(ctx().recordsHome.path, "a----b\r\n" + Gbk("泰囧") + "----thunder://QUFh\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    Serve("", RawReply::Ok(program));
    share_ = "<html>the share has expired</html>";

    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    RunStartupSequence(ctx());
    ASSERT_TRUE(WaitFor([&] { return ctx().program.startupDone; }, 60000))
        << "the version check never answered";

    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, Ui("不能打开该URL!"));
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_TRUE(player->isVisible());
    ASSERT_TRUE(ctx().windows.records);
    QAbstractItemModel* records = ctx().windows.records->recordList()->model();
    ASSERT_EQ(records->rowCount(), 2);
    EXPECT_EQ(records->index(1, 0).data().toString(), Ui("泰囧"));
    EXPECT_FALSE(fs::exists(runDir / "newver"));
}

// A 404 reply with an HTML body is treated as a download whose check fails. It is refused with the
// verification message and is never installed.
TEST_F(UpdateDownloadFailure, ErrorPageIsRefusedNotInstalled) {
    EnsurePlayerWindow(ctx())->show();
    Serve("", RawReply::Http("404 Not Found", "<html>not found</html>"));
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    CheckForUpdateAnswered();
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, Ui("更新文件校验失败，已取消本次更新"));
    EXPECT_TRUE(exitRequests().empty());
    EXPECT_TRUE(ctx().windows.player->isVisible());
    EXPECT_FALSE(fs::exists(runDir / "newver"));
    EXPECT_TRUE(LeftNoDownloadBehind());
}

}  // namespace
}  // namespace xinglan::test
