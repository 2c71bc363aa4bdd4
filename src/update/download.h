#pragma once
// The downloader of the new program: one GET, written to a local file chunk
// by chunk with a progress report after every chunk.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xinglan {

inline constexpr std::size_t kDownloadChunkSize = 10240;

// The request headers, CR LF between lines and none at the end; with a
// resume offset the range line follows.
std::string DownloaderHeaders(std::optional<std::uint64_t> resumeOffset = std::nullopt);

enum class DownloadResult {
    Complete,
    CannotOpenUrl,  // no response: bad address, refused, unresolvable
    CannotOpenLocalFile,
    ReadError,   // the transfer broke off after the response began
    WriteError,  // the local file stopped taking bytes (disk full)
    Stopped,     // the worker's stop was requested
};

struct DownloadOutcome {
    DownloadResult result = DownloadResult::CannotOpenUrl;
    long httpStatus = 0;           // of the final response; 0 when there was none
    std::uint64_t downloaded = 0;  // bytes in the file, the resume offset included
};

// Called after every chunk of at most kDownloadChunkSize bytes with the total
// (0 when unknown), the bytes downloaded, the milliseconds since the start
// (never 0) and the bytes downloaded by this run.
using DownloadProgress = std::function<void(std::uint64_t total, std::uint64_t downloaded,
                                            std::uint64_t elapsedMs, std::uint64_t thisRun)>;

// Where the downloaded bytes go, chunk by chunk.
class DownloadTarget {
public:
    virtual ~DownloadTarget() = default;
    // Called once the response has begun (also for an empty body); false:
    // the local file cannot be opened.
    virtual bool Open() = 0;
    // False ends the transfer at once as a write error.
    virtual bool Write(std::string_view chunk, std::int64_t contentLength) = 0;
    // After the whole body; false: the last bytes could not be written.
    virtual bool Close() = 0;
};

// Downloads `address` into `target`, reporting progress after every chunk.
// Redirects are followed; an HTTP error status still goes to the target and
// is reported in the outcome. Returns promptly once the thread's stop token
// (net/stop.h) is stopped.
DownloadOutcome DownloadInto(const std::string& address, DownloadTarget& target, const DownloadProgress& progress,
                             std::optional<std::uint64_t> resumeOffset = std::nullopt);

// Downloads `address` into `path`, which is opened once the response has
// begun. Without a resume offset the file is created or emptied; with one it
// is kept and appended to (the server is expected to answer the range). When
// no length was announced a last report gives the real size as the total.
// Redirects are followed; an HTTP error status still writes the body and is
// reported in the outcome. Returns promptly once the thread's stop token
// (net/stop.h) is stopped.
DownloadOutcome DownloadFile(const std::string& address, const std::filesystem::path& path,
                             const DownloadProgress& progress,
                             std::optional<std::uint64_t> resumeOffset = std::nullopt);

// The message box text of the failures that end the program (GBK); empty
// for the other results.
std::string DownloadErrorText(DownloadResult result);

}  // namespace xinglan
