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
#include <memory>
#include <mutex>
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

fs::path ProgramPath(const AppContext& ctx) {
    if (!ctx.programPath.empty()) return ctx.programPath;
    return fs::path(QCoreApplication::applicationFilePath().toStdU16String());
}

void RemoveDownload(const AppContext& ctx) {
    std::error_code ignored;
    if (!ctx.updateDownloadPath.empty()) fs::remove_all(ctx.updateDownloadPath, ignored);
}

void CloseUpdateWindowQuietly(AppContext& ctx) {
    if (!ctx.update) return;
    ctx.update->setProperty(kClosedByUpdate, true);
    ctx.update->reject();
}

void EndProgram(AppContext& ctx) {
    // Like a close: edits made in the Records window meanwhile are kept, and
    // what the pages stored reaches the disk.
    RunShutdownSequence(ctx);
    // Reached only where ending the process is recorded instead (tests).
    CloseUpdateWindowQuietly(ctx);
}

// A package install is updated by a newer package: told once a version,
// remembered beside the records.
void TellNewPackage(AppContext& ctx, const std::string& version) {
    const fs::path memory = ctx.recordsPath.parent_path() / "update-told";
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
    RemoveDownload(ctx);
    CloseUpdateWindowQuietly(ctx);
    if (ctx.player) ctx.player->show();
}

// Runs `step` on the UI thread and waits for it, unless the worker has been
// stopped (the user quit, or the context is gone) by the time it would run.
// A stop ends the wait too: the worker's owner waits for it then. `step`
// owns what it uses, since the worker may be gone before it ends.
void OnUi(const std::stop_token& token, std::function<void()> step) {
    if (token.stop_requested()) return;
    struct Done {
        std::mutex mutex;
        std::condition_variable_any ran;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token, done, step = std::move(step)] {
            if (!token.stop_requested()) step();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->ran.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    done->ran.wait(lock, token, [&] { return done->done; });
}

// Shows what the update reports; the window may go while it runs.
class WindowUpdateSink : public UpdateSink {
public:
    WindowUpdateSink(AppContext& ctx, QPointer<UpdateWindow> window, std::stop_token token)
        : ctx_(ctx), window_(std::move(window)), token_(std::move(token)) {}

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
    bool TookOver() override {
        // Without a socket there is nothing to tell by; a quit meanwhile
        // ends this program, which hands the socket over anyway.
        if (SingleInstance::SocketPath().isEmpty() || token_.stop_requested()) return true;
        OnUi(token_, [ctx = &ctx_] {
            if (ctx->singleInstance) ctx->singleInstance->Release();
        });
        for (int waited = 0; waited < kTakeOverMs; waited += 100) {
            if (SingleInstance::SomeoneListens()) return true;
            if (token_.stop_requested()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        OnUi(token_, [ctx = &ctx_] {
            if (ctx->singleInstance) ctx->singleInstance->Reclaim();
        });
        return false;
    }

private:
    void Post(std::function<void(UpdateWindow&)> change) {
        // Through the application: the window may go while the worker runs.
        PostToUi(QCoreApplication::instance(), token_, [window = window_, change = std::move(change)] {
            if (window) change(*window);
        });
    }
    AppContext& ctx_;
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
    ctx.updateDownloadPath = staging ? staging->path() : fs::path();
    UpdateJob job{ctx.updateInfo, ctx.sites.updatePublicKey, ProgramPath(ctx)};
    ctx.updateThread.Start([job = std::move(job), staging = std::move(staging),
                            window = QPointer<UpdateWindow>(&window), ctx = &ctx](std::stop_token token) mutable {
        UpdateOutcome outcome;
        if (!staging) {
            outcome = {UpdateEnd::Failed, DownloadErrorText(DownloadResult::CannotOpenLocalFile)};
        } else {
            WindowUpdateSink sink(*ctx, window, token);
            outcome = RunUpdate(job, *staging, sink, token);
            staging.reset();
        }
        if (outcome.end == UpdateEnd::Stopped) return;
        OnUi(token, [ctx, outcome] {
            if (outcome.end == UpdateEnd::Started)
                EndProgram(*ctx);
            else
                AbandonUpdate(*ctx, outcome.message);
        });
    });

    window.ShowHistory(ctx.updateInfo.history);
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
    ctx.updateThread.Stop();
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitWaitMs);
    QObject::connect(poll, &QTimer::timeout, poll, [c = &ctx, poll, deadline, then = std::move(then)] {
        if (!c->updateThread.Ended() && std::chrono::steady_clock::now() < deadline) return;
        poll->stop();
        poll->deleteLater();
        RemoveDownload(*c);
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
    if (!ctx.player) {
        answered();
        return;
    }
    // The Player window stays responsive while the notice page loads.
    RunThen(
        [program = ProgramPath(ctx), noticePage = ctx.sites.noticePage, publicKey = ctx.sites.updatePublicKey,
         tableKey = ctx.buildSites.updatePublicKey, tableFile = ctx.siteFiles.tableFile] {
            // What an install ended by force left behind would block the next.
            RemoveUpdateLeftovers(program.parent_path());
            CheckFound found;
            std::string page;
            std::optional<UpdateInfo> notice = ReadUpdateNotice(noticePage, &page);
            if (!tableFile.empty()) found.tableAccepted = AcceptSiteTable(page, tableKey, tableFile).has_value();
            found.check = CheckNotice(std::move(notice), publicKey, program);
            return found;
        },
        ctx.player.data(), ctx.updateCheckGeneration, ctx.updateCheckGeneration.Next(),
        [c = &ctx, answered = std::move(answered)](CheckFound found) {
            AppContext& ctx = *c;
            if (found.tableAccepted) TakeAcceptedSiteTable(ctx);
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
                    TellNewPackage(ctx, found.check.info.version);
                    answered();
                    return;
                case NoticeVerdict::Update:
                    break;
            }
            if (ctx.player) ctx.player->hide();
            ctx.updateInfo = std::move(found.check.info);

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
