#include "update/updater.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "files/durable_file.h"
#include "net/stop.h"
#include "text/text.h"
#include "update/download.h"
#include "update/manifest.h"
#include "update/notice_check.h"
#include "update/replace.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

// Writes into the staging file while hashing, and takes no byte past the
// signed size: the transfer ends as soon as one more arrives.
class VerifyingTarget : public DownloadTarget {
public:
    VerifyingTarget(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    bool Open() override { return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

    bool Write(std::string_view chunk, std::int64_t contentLength) override {
        if (contentLength >= 0 && static_cast<std::uint64_t>(contentLength) != size_) {
            wrongSize_ = true;
            return false;
        }
        const std::uint64_t room = size_ - taken_;
        if (chunk.size() > room) {
            taken_ += room + 1;
            wrongSize_ = true;
            return false;
        }
        taken_ += chunk.size();
        hash_.Add(chunk);
        return WriteAll(fd_, chunk);
    }

    bool Close() override { return ::fsync(fd_) == 0; }

    bool wrongSize() const { return wrongSize_ || taken_ != size_; }
    std::uint64_t taken() const { return taken_; }
    Sha256Digest Digest() { return hash_.Finish(); }

private:
    const int fd_;
    const std::uint64_t size_;
    std::uint64_t taken_ = 0;
    bool wrongSize_ = false;
    Sha256Stream hash_;
};

bool SleepUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

UpdateOutcome Refused(std::uint64_t taken = 0) { return {UpdateEnd::Refused, UpdateRefusedText(), taken}; }

}  // namespace

std::string UpdateRefusedText() { return Gbk("更新文件校验失败，已取消本次更新"); }
std::string UpdateRolledBackText() { return Gbk("新版本无法启动，已恢复原来的版本"); }

UpdateOutcome RunUpdate(const UpdateJob& job, StagingDirectory& staging, UpdateSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    // Nothing is downloaded that could not be trusted or put in place: the
    // signature covers the size and the digest the notice gave.
    const auto manifest = TrustedManifest(job.info, job.publicKey);
    if (!manifest) return Refused();
    const fs::path runDirectory = job.program.parent_path();
    const bool installable =
        MayInstallUnder(job.program, job.info.newFileName) ||
        (IsPlainFileName(job.info.newFileName) &&
         HashFileNoFollow(NewProgramPath(runDirectory, job.info.newFileName)) == manifest->digest);
    if (!installable || !RunDirectoryWritable(runDirectory)) return Refused();
    // The download and then its copy in the run directory must both fit.
    if (!HasRoomFor(staging.path(), manifest->size) || !HasRoomFor(runDirectory, manifest->size))
        return {UpdateEnd::Failed, DownloadErrorText(DownloadResult::CannotOpenLocalFile), 0};

    VerifyingTarget target(staging.fd(), manifest->size);
    const std::uint64_t signedSize = manifest->size;
    const DownloadOutcome download = DownloadInto(
        job.info.downloadAddress, target,
        [&sink, signedSize](std::uint64_t total, std::uint64_t downloaded, std::uint64_t elapsed,
                            std::uint64_t thisRun) {
            // A compressing host announces no length of the program itself.
            sink.Progress(total ? total : signedSize, downloaded, elapsed, thisRun);
        });
    if (download.result == DownloadResult::Stopped || stop.stop_requested()) return {UpdateEnd::Stopped, {}, target.taken()};
    if (const std::string message = DownloadErrorText(download.result); !message.empty())
        return {UpdateEnd::Failed, message, target.taken()};
    // An error status brought an error page; a wrong length is not the
    // signed file, whatever its bytes.
    if (download.result != DownloadResult::Complete || download.httpStatus < 200 || download.httpStatus > 299 ||
        target.wrongSize())
        return Refused(target.taken());
    const Sha256Digest digest = target.Digest();
    if (digest != manifest->digest) return Refused(target.taken());

    sink.Verified();
    for (const char* text : {"更新完毕，等待3秒自动运行新版本……", "更新完毕，等待2秒自动运行新版本……",
                             "更新完毕，等待1秒自动运行新版本……"}) {
        sink.Countdown(Gbk(text));
        if (!SleepUnlessStopped(stop, job.countdownStep)) return {UpdateEnd::Stopped, {}, target.taken()};
    }

    // The desktop entry starts the program by its own name, so the new one
    // takes that name; the old file stays under a hidden one until the new
    // program has taken over.
    const fs::path newProgram = job.program;
    const fs::path kept = KeepOldProgram(job.program);
    if (kept.empty()) return Refused(target.taken());
    if (const std::error_code ec = InstallVerified(staging.fd(), digest, newProgram, job.program, stop)) {
        std::error_code ignored;
        fs::remove(kept, ignored);
        if (ec == std::errc::operation_canceled) return {UpdateEnd::Stopped, {}, target.taken()};
        return Refused(target.taken());
    }
    // From here on a quit waits for the end: the new program is in place,
    // and the kept old one goes only once the hand-over is known.
    sink.Installed();
    bool handedOver = false;
    if (sink.BeforeStart()) {
        const StartedProgram started = StartVerifiedProgram(newProgram, digest);
        handedOver = started && sink.TookOver();
        // Exactly one program afterwards: a new one that came late, or runs
        // without listening, is ended before the old file is back.
        if (!handedOver) {
            EndStartedProgram(started);
            handedOver = !sink.TakeBack();
        }
    } else {
        sink.TakeBack();
    }
    if (!handedOver) {
        if (!PutBackOldProgram(kept, job.program)) return Refused(target.taken());
        return {UpdateEnd::Failed, UpdateRolledBackText(), target.taken()};
    }
    std::error_code ignored;
    fs::remove(kept, ignored);
    return {UpdateEnd::Started, {}, target.taken()};
}

}  // namespace xinglan
