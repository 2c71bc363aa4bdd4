/*
 * Streams one GET through StreamingGet into a target and turns what happened into a
 * DownloadOutcome. Each chunk goes through a Reporter, which opens the target only at the first
 * chunk (or at Finish for an empty body), writes it, counts bytes from the resume offset and
 * reports progress. Once the stream ends, DownloadInto picks the result in a fixed order of
 * precedence from the stream's flags and the Reporter's failure flags. DownloadFile supplies a
 * PathTarget that appends to the file when a resume offset is given and empties it otherwise.
 */
#include "update/download.h"

#include <chrono>
#include <fstream>

#include "net/download.h"
#include "net/stop.h"
#include "text/text.h"

namespace xinglan {
namespace {

// No CR LF after the last line: DownloaderHeaders adds the range line behind it with its own
// separator.
constexpr char kHeaderLines[] =
    "Accept: */*\r\n"
    "Accept-Language: zh-cn\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

// Counts the bytes and reports progress around any target.
class Reporter {
public:
    Reporter(DownloadTarget& target, const DownloadProgress& progress, std::optional<std::uint64_t> resumeOffset)
        : target_(target), progress_(progress), resume_(resumeOffset.value_or(0)) {}

    // The target is opened only once the response has begun, so an address
    // that cannot be opened leaves no file behind.
    bool Open() {
        if (opened_) return true;
        // A failed open sticks, so later chunks and Finish neither retry the target nor count
        // anything.
        if (openFailed_) return false;
        // Counting starts at the resume offset, so every report and the outcome include the bytes
        // already in the file.
        downloaded_ = resume_;
        start_ = std::chrono::steady_clock::now();
        opened_ = target_.Open();
        openFailed_ = !opened_;
        return opened_;
    }

    bool Append(std::string_view chunk, std::int64_t contentLength) {
        if (!Open()) return false;
        if (!target_.Write(chunk, contentLength)) {
            writeFailed_ = true;
            return false;
        }
        // A range answer announces only the remaining bytes, so the offset is added back: offset
        // 1000 and length 500 give a total of 1500. A length of zero or less means unknown and
        // gives 0.
        total_ = contentLength > 0 ? static_cast<std::uint64_t>(contentLength) + resume_ : 0;
        downloaded_ += chunk.size();
        Report(total_);
        return true;
    }

    // After the whole body: an empty body never came through Append, and an
    // unknown length ends the display with the real size.
    DownloadResult Finish() {
        // Open here covers an empty body, which never came through Append.
        if (!Open()) return DownloadResult::CannotOpenLocalFile;
        if (!target_.Close()) return DownloadResult::WriteError;
        // A total still 0 means no length was announced, so one last report gives the real size as
        // the total.
        if (total_ == 0) Report(downloaded_);
        return DownloadResult::Complete;
    }

    bool opened() const { return opened_; }
    bool openFailed() const { return openFailed_; }
    bool writeFailed() const { return writeFailed_; }
    std::uint64_t downloaded() const { return downloaded_; }

private:
    void Report(std::uint64_t total) {
        if (!progress_) return;
        auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
        // The progress callback is promised a nonzero elapsed time, so a first chunk within the
        // same millisecond reports 10.
        if (elapsed == 0) elapsed = 10;
        // The last argument leaves out the resume offset: only the bytes fetched by this run.
        progress_(total, downloaded_, elapsed, downloaded_ - resume_);
    }

    DownloadTarget& target_;
    const DownloadProgress& progress_;
    const std::uint64_t resume_;
    bool opened_ = false;
    bool openFailed_ = false;
    bool writeFailed_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t downloaded_ = 0;
    std::chrono::steady_clock::time_point start_;
};

class PathTarget : public DownloadTarget {
public:
    PathTarget(const std::filesystem::path& path, bool append) : path_(path), append_(append) {}

    bool Open() override {
        if (append_) {
            file_.open(path_, std::ios::binary | std::ios::in | std::ios::out);
            // With append, an existing file is opened and written at its end; when it cannot be
            // opened, the next line creates or empties it.
            if (file_.is_open()) file_.seekp(0, std::ios::end);
        }
        if (!file_.is_open()) file_.open(path_, std::ios::binary | std::ios::out | std::ios::trunc);
        return file_.is_open() && file_.good();
    }
    bool Write(std::string_view chunk, std::int64_t) override {
        return static_cast<bool>(file_.write(chunk.data(), static_cast<std::streamsize>(chunk.size())));
    }
    bool Close() override {
        file_.close();
        // A close whose final flush fails sets the fail bit, which Finish reports as a write
        // error.
        return !file_.fail();
    }

private:
    // Held by reference, so the path must outlive the target; DownloadFile's parameter does.
    const std::filesystem::path& path_;
    const bool append_;
    std::fstream file_;
};

}  // namespace

std::string DownloaderHeaders(std::optional<std::uint64_t> resumeOffset) {
    std::string headers = kHeaderLines;
    if (resumeOffset) headers += "\r\nRange:bytes=" + std::to_string(*resumeOffset) + "-";
    return headers;
}

DownloadOutcome DownloadInto(const std::string& address, DownloadTarget& target, const DownloadProgress& progress,
                             std::optional<std::uint64_t> resumeOffset) {
    DownloadOutcome outcome;
    // A stop requested beforehand sends no request at all.
    if (CurrentStopToken().stop_requested()) {
        outcome.result = DownloadResult::Stopped;
        return outcome;
    }
    Reporter file(target, progress, resumeOffset);
    const StreamResult stream = StreamingGet(
        address, DownloaderHeaders(resumeOffset),
        [&file](std::string_view chunk, std::int64_t length) { return file.Append(chunk, length); },
        kDownloadChunkSize, /*decodeContent=*/true);
    outcome.httpStatus = stream.status;

    // A stop outranks every failure, and open and write failures outrank the stream's
    // completeness. CannotOpenUrl needs both no HTTP status and an unopened target; any other
    // broken stream is a read error.
    if (stream.stopped || CurrentStopToken().stop_requested())
        outcome.result = DownloadResult::Stopped;
    else if (file.openFailed())
        outcome.result = DownloadResult::CannotOpenLocalFile;
    else if (file.writeFailed())
        outcome.result = DownloadResult::WriteError;
    else if (stream.complete)
        outcome.result = file.Finish();
    else if (stream.status == 0 && !file.opened())
        outcome.result = DownloadResult::CannotOpenUrl;
    else
        outcome.result = DownloadResult::ReadError;
    // Set on every path after the request, so a failed transfer still tells how many bytes the
    // file holds.
    outcome.downloaded = file.downloaded();
    return outcome;
}

DownloadOutcome DownloadFile(const std::string& address, const std::filesystem::path& path,
                             const DownloadProgress& progress, std::optional<std::uint64_t> resumeOffset) {
    // Appending follows the presence of a resume offset, so an offset of 0 still keeps the file.
    PathTarget target(path, resumeOffset.has_value());
    return DownloadInto(address, target, progress, resumeOffset);
}

std::string DownloadErrorText(DownloadResult result) {
    switch (result) {
        case DownloadResult::CannotOpenUrl:
            return Gbk("不能打开该URL!");
        case DownloadResult::CannotOpenLocalFile:
            return Gbk("不能打开本地的文件!");
        case DownloadResult::ReadError:
            return Gbk("读文件出错!");
        // WriteError, Stopped and Complete have no message text.
        default:
            return {};
    }
}

}  // namespace xinglan
