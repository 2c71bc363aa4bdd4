#include "ui/update_flow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "ui/app_context.h"
#include "ui/site_setup.h"
#include "platform/qt_text.h"
#include "platform/run_then.h"
#include "platform/single_instance.h"
#include "platform/worker.h"
#include "ui/records_window.h"
#include "ui/shell.h"
#include "ui/windows.h"
#include "update/download.h"
#include "update/install.h"
#include "update/notice_check.h"
#include "update/progress.h"
#include "update/update.h"
#include "update/updater.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

// Set on the Update window when the flow closes it itself, so the close
// question is not asked.
constexpr char kClosedByUpdate[] = "xinglanClosedByUpdate";
// How long a quit waits for an install to finish: a local copy, so this is
// only a bound for a disk that has stopped answering.
constexpr int kQuitWaitMs = 60000;
// How long a started new program has to take the single-program socket.
constexpr int kTakeOverMs = 5000;

fs::path ProgramPath(const UpdateSession& update) {
    if (!update.programPath.empty()) return update.programPath;
    return fs::path(QCoreApplication::applicationFilePath().toStdU16String());
}

void RemoveDownload(const UpdateSession& update) {
    std::error_code ignored;
    if (!update.downloadPath.empty()) fs::remove_all(update.downloadPath, ignored);
}

void CloseUpdateWindowQuietly(const WindowRegistry& windows) {
    if (!windows.update) return;
    windows.update->setProperty(kClosedByUpdate, true);
    windows.update->reject();
}

void EndProgram(AppContext& ctx) {
    // Like a close: edits made in the Records window meanwhile are kept, and
    // what the pages stored reaches the disk.
    RunShutdownSequence(ctx);
    // Reached only where ending the process is recorded instead (tests).
    CloseUpdateWindowQuietly(ctx.windows);
}

// A package install is updated by a newer package: told once a version,
// remembered beside the records.
void TellNewPackage(const RecordsHome& records, const std::string& version) {
    const fs::path memory = records.path.parent_path() / "update-told";
    if (VersionAlreadyTold(memory, version)) return;
    // Remembered first: a program ended while the box is up does not tell
    // it again.
    RememberVersionTold(memory, version);
    ShowMessage(nullptr, FromGbk(NewPackageText(version)));
}

// The update did not happen: its message, then the start-up goes on with
// this program.
void AbandonUpdate(AppContext& ctx, const std::string& gbkMessage) {
    SingleInstance::SetEnding(false);
    ShowMessage(nullptr, FromGbk(gbkMessage));
    RemoveDownload(ctx.updateSession);
    CloseUpdateWindowQuietly(ctx.windows);
    if (ctx.windows.player) ctx.windows.player->show();
}

// How long a stopped worker still waits for the UI thread's answer: a quit
// keeps the event loop running and answers at once; past this the UI thread
// is waiting for the worker instead (the program is being torn down).
constexpr auto kAnswerAfterStop = std::chrono::milliseconds(2000);

// The update worker's question to the flow that owns it: `step` runs on the
// UI thread while the context lives, and the worker waits for its answer,
// without ever holding the UI thread. Nothing when no answer came: the
// context or the application went first, or the worker was stopped and the
// answer did not follow in time.
template <typename T>
std::optional<T> AskOwner(std::weak_ptr<const bool> alive, const std::stop_token& token,
                          std::function<T(AppContext&)> step, AppContext* ctx) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> future = answer->get_future();
    // A call dropped unrun (the application gone) breaks the promise, as
    // does a context gone by the time it runs.
    QMetaObject::invokeMethod(
        app,
        [answer, alive = std::move(alive), step = std::move(step), ctx]() mutable {
            if (alive.lock()) answer->set_value(step(*ctx));
        },
        Qt::QueuedConnection);
    answer.reset();
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    for (;;) {
        if (future.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
            try {
                return future.get();
            } catch (const std::future_error&) {
                return std::nullopt;
            }
        }
        if (!token.stop_requested()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!giveUpAt) giveUpAt = now + kAnswerAfterStop;
        if (now >= *giveUpAt) return std::nullopt;
    }
}

// Shows what the update reports; the window may go while it runs. The
// hand-over's steps on this program's side (its browsers, its socket) are
// asked of the UI thread.
class WindowUpdateSink : public UpdateSink {
public:
    WindowUpdateSink(AppContext& ctx, std::weak_ptr<const bool> alive, QPointer<UpdateWindow> window,
                     std::stop_token token)
        : ctx_(ctx), alive_(std::move(alive)), window_(std::move(window)), token_(std::move(token)) {}

    void Progress(std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsed,
                  std::uint64_t thisRun) override {
        Post([=](UpdateWindow& w) { ShowProgress(w, total, downloaded, elapsed, thisRun); });
    }
    void Verified() override {
        // The new program starts next: it must not hand itself to this one.
        SingleInstance::SetEnding(true);
        Post([](UpdateWindow& w) { w.HideSpeedAndSize(); });
    }
    void Countdown(std::string text) override {
        Post([text = std::move(text)](UpdateWindow& w) { w.SetPercentText(text); });
    }
    bool BeforeStart() override {
        // Two programs never have the browsers' profile open at once: this
        // one's browsers end before the new one starts.
        return AskOwner<bool>(
                   alive_, token_,
                   [](AppContext& c) {
                       EndBrowsers(c.windows, c.browsers);
                       if (c.updateSession.singleInstance) c.updateSession.singleInstance->Release();
                       return true;
                   },
                   &ctx_)
            .value_or(false);
    }
    bool TookOver() override {
        // Without a socket there is nothing to tell by. A quit meanwhile
        // waits for the answer like everything after the install.
        if (SingleInstance::SocketPath().isEmpty()) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTakeOverMs);
        do {
            if (SingleInstance::SomeoneListens()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    bool TakeBack() override {
        // Unanswered (the program is being torn down): the old file goes
        // back for the next start.
        return AskOwner<bool>(
                   alive_, token_,
                   [](AppContext& c) {
                       const bool back = c.updateSession.singleInstance
                                             ? c.updateSession.singleInstance->Reclaim()
                                             : !SingleInstance::SomeoneListens();
                       if (back) MakeBrowsersAgain(c);
                       return back;
                   },
                   &ctx_)
            .value_or(true);
    }

private:
    void Post(std::function<void(UpdateWindow&)> change) {
        // Through the application: the window may go while the worker runs.
        PostToUi(QCoreApplication::instance(), token_, [window = window_, change = std::move(change)] {
            if (window) change(*window);
        });
    }
    AppContext& ctx_;
    std::weak_ptr<const bool> alive_;
    QPointer<UpdateWindow> window_;
    std::stop_token token_;
};

}  // namespace

void ShowProgress(UpdateWindow& window, std::uint64_t total, std::uint64_t downloaded,
                  std::uint64_t elapsedMs, std::uint64_t thisRun) {
    window.ShowProgress(FormatProgress(total, downloaded, elapsedMs, thisRun));
}

void OnUpdateWindowCreated(AppContext& ctx, UpdateWindow& window, std::function<void()> closed) {
    window.PrepareProgress();
    QObject::connect(&window, &QDialog::finished, &window,
                     [&ctx, w = &window, closed = std::move(closed)] {
                         if (w->property(kClosedByUpdate).toBool())
                             closed();
                         else
                             ConfirmQuitUpdate(ctx, closed);
                     });

    // Made here, so quitting can remove it while the worker still holds it.
    std::shared_ptr<StagingDirectory> staging = StagingDirectory::Create();
    ctx.updateSession.downloadPath = staging ? staging->path() : fs::path();
    UpdateJob job{ctx.updateSession.info, ctx.program.sites.updatePublicKey, ProgramPath(ctx.updateSession)};
    ctx.updateSession.worker.Start([job = std::move(job), staging = std::move(staging),
                                    alive = std::weak_ptr(ctx.program.alive),
                                    window = QPointer<UpdateWindow>(&window),
                                    ctx = &ctx](std::stop_token token) mutable {
        UpdateOutcome outcome;
        if (!staging) {
            outcome = {UpdateEnd::Failed, DownloadErrorText(DownloadResult::CannotOpenLocalFile)};
        } else {
            WindowUpdateSink sink(*ctx, alive, window, token);
            outcome = RunUpdate(job, *staging, sink, token);
            staging.reset();
        }
        if (outcome.end == UpdateEnd::Stopped) return;
        PostToUi(QCoreApplication::instance(), token, [ctx, outcome] {
            if (outcome.end == UpdateEnd::Started)
                EndProgram(*ctx);
            else
                AbandonUpdate(*ctx, outcome.message);
        });
    });

    window.ShowHistory(ctx.updateSession.info.history);
}

void ConfirmQuitUpdate(AppContext& ctx, std::function<void()> then) {
    QMessageBox box(QMessageBox::Question, Ui("询问"), Ui("退出后将无法更新完成，是否退出？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok) {
        then();
        return;
    }
    // Honoured up to the moment the new program is put in place; an install
    // past it is finished first, so nothing is left half done. Its end is
    // looked for on a timer, not waited for here.
    ctx.updateSession.worker.Stop();
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitWaitMs);
    QObject::connect(poll, &QTimer::timeout, poll, [c = &ctx, poll, deadline, then = std::move(then)] {
        if (!c->updateSession.worker.Ended() && std::chrono::steady_clock::now() < deadline) return;
        poll->stop();
        poll->deleteLater();
        RemoveDownload(c->updateSession);
        RunShutdownSequence(*c);
        then();
    });
    poll->start();
}

namespace {

// What the version check learns off the UI thread.
struct CheckFound {
    NoticeCheck check;
    bool tableAccepted = false;
};

}  // namespace

void CheckForUpdate(AppContext& ctx, std::function<void()> answered) {
    // Nothing to show an update on.
    if (!ctx.windows.player) {
        answered();
        return;
    }
    // The Player window stays responsive while the notice page loads.
    RunThen(
        [program = ProgramPath(ctx.updateSession), noticePage = ctx.program.sites.noticePage,
         publicKey = ctx.program.sites.updatePublicKey, tableKey = ctx.program.buildSites.updatePublicKey,
         minSerial = ctx.program.buildSites.siteTableMinSerial, tableFile = ctx.program.siteFiles.tableFile] {
            // What an install ended by force left behind would block the next.
            RemoveUpdateLeftovers(program.parent_path());
            CheckFound found;
            std::string page;
            std::optional<UpdateInfo> notice = ReadUpdateNotice(noticePage, &page);
            if (!tableFile.empty())
                found.tableAccepted = AcceptSiteTable(page, tableKey, tableFile, minSerial).has_value();
            found.check = CheckNotice(std::move(notice), publicKey, program);
            return found;
        },
        ctx.windows.player.data(), ctx.updateSession.checkGeneration,
        ctx.updateSession.checkGeneration.Next(),
        [c = &ctx, answered = std::move(answered)](CheckFound found) {
            AppContext& ctx = *c;
            if (found.tableAccepted) TakeAcceptedSiteTable(ctx.program);
            switch (found.check.verdict) {
                case NoticeVerdict::NoUpdate:
                    answered();
                    return;
                case NoticeVerdict::Untrusted:
                    // Nothing of it is shown but the refusal.
                    ShowMessage(nullptr, FromGbk(UpdateRefusedText()));
                    answered();
                    return;
                case NoticeVerdict::InstallPackage:
                    TellNewPackage(ctx.recordsHome, found.check.info.version);
                    answered();
                    return;
                case NoticeVerdict::Update:
                    break;
            }
            if (ctx.windows.player) ctx.windows.player->hide();
            ctx.updateSession.info = std::move(found.check.info);

            QPointer<UpdateWindow> window = EnsureUpdateWindow(ctx);
            OnUpdateWindowCreated(ctx, *window, [window, answered] {
                // Gone for good once its close has returned: what the worker
                // still posts to it is dropped.
                QTimer::singleShot(0, qApp, [window, answered] {
                    delete window.data();
                    answered();
                });
            });
            // Modal for the whole program, as long as it shows.
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
        });
}

}  // namespace xinglan
