#include "ui/update_flow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>

#include "ui/app_context.h"
#include "platform/off_ui.h"
#include "platform/qt_text.h"
#include "platform/worker.h"
#include "ui/windows.h"
#include "update/download.h"
#include "update/progress.h"
#include "update/replace.h"
#include "update/update.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

// Set on the Update window when the flow closes it itself, so the close
// question is not asked.
constexpr char kClosedByUpdate[] = "xinglanClosedByUpdate";

QString PathText(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

fs::path ProgramPath(const AppContext& ctx) {
    if (!ctx.programPath.empty()) return ctx.programPath;
    return fs::path(QCoreApplication::applicationFilePath().toStdU16String());
}

void RemoveDownload(const AppContext& ctx) {
    std::error_code ignored;
    if (!ctx.updateDownloadPath.empty()) fs::remove(ctx.updateDownloadPath, ignored);
}

void CloseUpdateWindowQuietly(AppContext& ctx) {
    if (!ctx.update) return;
    ctx.update->setProperty(kClosedByUpdate, true);
    ctx.update->reject();
}

void EndProgram(AppContext& ctx) {
    ctx.endProcess(0);
    // Reached only where ending the process is recorded instead (tests).
    CloseUpdateWindowQuietly(ctx);
}

// The download cannot be trusted or installed: nothing is replaced and the
// start-up goes on with this program.
void RefuseUpdate(AppContext& ctx) {
    ShowMessage(nullptr, Ui("更新文件校验失败，已取消本次更新"));
    RemoveDownload(ctx);
    CloseUpdateWindowQuietly(ctx);
    if (ctx.player) ctx.player->show();
}

void FailDownload(AppContext& ctx, const std::string& gbkMessage) {
    ShowMessage(nullptr, FromGbk(gbkMessage));
    RemoveDownload(ctx);
    EndProgram(ctx);
}

// What the worker needs, copied before it starts: it never reads AppContext.
struct UpdateJob {
    UpdateInfo info;
    std::string publicKey;
    fs::path download;
    fs::path program;
};

// Runs `step` on the UI thread and waits for it, unless the worker has been
// stopped (the user quit, or the context is gone) by the time it would run.
void OnUi(const std::stop_token& token, const std::function<void()>& step) {
    if (token.stop_requested()) return;
    RunOnUiBlocking([&] {
        if (!token.stop_requested()) step();
    });
}

bool SleepUnlessStopped(const std::stop_token& token, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, token, duration, [] { return false; }) && !token.stop_requested();
}

// Starts the installed program and retires this one; false when it cannot
// be started (then the old program stays).
bool StartNewProgram(const fs::path& newProgram, const fs::path& oldProgram) {
    const fs::path runDirectory = oldProgram.parent_path();
    if (!QProcess::startDetached(PathText(newProgram), {}, PathText(runDirectory))) return false;
#ifdef Q_OS_WIN
    // The running program's file cannot be removed here while it runs: a
    // script deletes it once the process has ended, then itself.
    const fs::path script = WriteSelfDeleteScriptFile(runDirectory, ToGbk(PathText(oldProgram.filename())));
    if (!script.empty()) {
        QProcess cleaner;
        cleaner.setProgram(QStringLiteral("cmd.exe"));
        cleaner.setArguments({QStringLiteral("/c"), PathText(script)});
        cleaner.setWorkingDirectory(PathText(runDirectory));
        cleaner.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags |= 0x08000000; /* CREATE_NO_WINDOW */
        });
        cleaner.startDetached();
    }
#else
    RemoveOldProgram(oldProgram, newProgram);
#endif
    return true;
}

void RunUpdate(const UpdateJob& job, QPointer<UpdateWindow> window, AppContext* ctx, std::stop_token token) {
    auto post = [&](std::function<void(UpdateWindow&)> change) {
        // Through the application: the window may go while the worker runs.
        PostToUi(QCoreApplication::instance(), token, [window, change = std::move(change)] {
            if (window) change(*window);
        });
    };

    // Nothing unsigned is downloaded, and nothing lands outside the run directory.
    if (!IsPlainFileName(job.info.newFileName) || !IsWellFormedSignature(job.info.signature, job.publicKey)) {
        OnUi(token, [ctx] { RefuseUpdate(*ctx); });
        return;
    }

    const DownloadOutcome outcome = DownloadFile(
        job.info.downloadAddress, job.download,
        [&](std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsed, std::uint64_t thisRun) {
            post([=](UpdateWindow& w) { ShowProgress(w, total, downloaded, elapsed, thisRun); });
        });
    if (outcome.result == DownloadResult::Stopped || token.stop_requested()) return;
    if (const std::string message = DownloadErrorText(outcome.result); !message.empty()) {
        OnUi(token, [ctx, message] { FailDownload(*ctx, message); });
        return;
    }
    // An error status brought an error page, and a disk that stopped taking
    // bytes left a part: neither is the signed program.
    if (outcome.result != DownloadResult::Complete || outcome.httpStatus < 200 || outcome.httpStatus > 299 ||
        !VerifyUpdateSignature(job.download, job.info.signature, job.publicKey)) {
        OnUi(token, [ctx] { RefuseUpdate(*ctx); });
        return;
    }

    post([](UpdateWindow& w) {
        w.speedLabel->hide();
        w.totalSizeLabel->hide();
    });
    for (const char* text : {"更新完毕，等待3秒自动运行新版本……", "更新完毕，等待2秒自动运行新版本……",
                             "更新完毕，等待1秒自动运行新版本……"}) {
        post([text](UpdateWindow& w) { w.percentLabel->setText(Ui(text)); });
        if (!SleepUnlessStopped(token, std::chrono::seconds(1))) return;
    }

    const fs::path newProgram = NewProgramPath(job.program.parent_path(), job.info.newFileName);
    const bool installed = !InstallNewProgram(job.download, newProgram, job.program);
    OnUi(token, [&] {
        if (installed && StartNewProgram(newProgram, job.program)) {
            EndProgram(*ctx);
            return;
        }
        if (installed && newProgram != job.program) {
            std::error_code ignored;
            fs::remove(newProgram, ignored);
        }
        RefuseUpdate(*ctx);
    });
}

}  // namespace

void ShowProgress(UpdateWindow& window, std::uint64_t total, std::uint64_t downloaded,
                  std::uint64_t elapsedMs, std::uint64_t thisRun) {
    const ProgressTexts texts = FormatProgress(total, downloaded, elapsedMs, thisRun);
    window.speedLabel->setText(FromGbk(texts.speed));
    window.progressBar->setValue(texts.barPosition);
    window.percentLabel->setText(FromGbk(texts.percent));
    window.totalSizeLabel->setText(FromGbk(texts.totalSize));
}

void OnUpdateWindowCreated(AppContext& ctx, UpdateWindow& window) {
    window.progressBar->setRange(0, kProgressBarMaximum);
    window.progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #9a9a9a; background: #ffffff; }"
                       "QProgressBar::chunk { background-color: #00ff00; }"));
    QObject::connect(&window, &QDialog::finished, &window, [&ctx, w = &window] {
        if (!w->property(kClosedByUpdate).toBool()) ConfirmQuitUpdate(ctx);
    });

    ctx.updateDownloadPath = CreateExclusiveTempFile();
    UpdateJob job{ctx.updateInfo, ctx.sites.updatePublicKey, ctx.updateDownloadPath, ProgramPath(ctx)};
    ctx.updateThread.Start([job = std::move(job), window = QPointer<UpdateWindow>(&window), ctx = &ctx](
                               std::stop_token token) { RunUpdate(job, window, ctx, std::move(token)); });

    window.historyEdit->setPlainText(
        FromGbk(ctx.updateInfo.history).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void ConfirmQuitUpdate(AppContext& ctx) {
    QMessageBox box(QMessageBox::Question, Ui("询问"), Ui("退出后将无法更新完成，是否退出？"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok) return;
    ctx.updateThread.Stop();
    RemoveDownload(ctx);
    ctx.endProcess(0);
}

void CheckForUpdate(AppContext& ctx) {
    // The Player window stays responsive while the notice page loads.
    std::optional<UpdateInfo> info;
    RunOffUi([&] { info = ReadUpdateNotice(ctx.sites.noticePage); });
    if (!info) return;
    if (ctx.player) ctx.player->hide();
    ctx.updateInfo = std::move(*info);

    QPointer<UpdateWindow> window = EnsureUpdateWindow(ctx);
    OnUpdateWindowCreated(ctx, *window);
    window->exec();
    // Gone for good: what the worker still posts to it is dropped.
    delete window.data();
}

}  // namespace xinglan
