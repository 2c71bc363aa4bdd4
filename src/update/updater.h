#pragma once
// The update itself as a cancellable producer: it runs on the calling thread
// from the refusal checks through the download, the countdown and the
// installation to the start of the new program, and reports to a sink. The
// Update window runs it on a worker and shows what it reports.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "update/install.h"
#include "update/update.h"

namespace xinglan {

class UpdateSink {
public:
    virtual ~UpdateSink() = default;
    // After every chunk; see DownloadProgress.
    virtual void Progress(std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsedMs,
                          std::uint64_t thisRun) = 0;
    // The download is complete and verified; the countdown follows.
    virtual void Verified() = 0;
    // One step of the countdown (GBK).
    virtual void Countdown(std::string text) = 0;
    // The new program is in place: the update now runs to its end even
    // when the stop is requested.
    virtual void Installed() {}
    // The new program starts next: this program lets go of what two
    // programs must never share (its browsers' profile, the single-program
    // socket). False when it could not: the old program is put back.
    virtual bool BeforeStart() { return true; }
    // The new program was started: whether it took this program's place
    // (waits a bounded time, a quit meanwhile included).
    virtual bool TookOver() { return true; }
    // The new program did not take over and has been ended: this program
    // takes its place again (its socket, its browsers). False when another
    // program holds the place by then: that counts as the hand-over.
    virtual bool TakeBack() { return true; }
};

struct UpdateJob {
    UpdateInfo info;
    std::string publicKey;      // base64; empty: every update is refused
    std::filesystem::path program;  // the running program's file
    std::chrono::milliseconds countdownStep{1000};
};

enum class UpdateEnd {
    Started,  // the new program runs; this one should end
    Refused,  // not trusted or not installable: nothing ran, this program goes on
    Failed,   // the download failed or the new program did not start: `message`
              // says how, this program goes on
    Stopped,  // the stop was requested before the new program was put in place
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::Refused;
    std::string message;        // GBK; for Refused and Failed
    std::uint64_t bytesTaken = 0;  // from the transfer, at most the signed size + 1
};

// "更新文件校验失败，已取消本次更新" (GBK).
std::string UpdateRefusedText();

// "新版本无法启动，已恢复原来的版本" (GBK).
std::string UpdateRolledBackText();

// The download goes into `staging`; the caller removes it afterwards (it
// may also do so early when the user quits).
UpdateOutcome RunUpdate(const UpdateJob& job, StagingDirectory& staging, UpdateSink& sink, std::stop_token stop);

}  // namespace xinglan
