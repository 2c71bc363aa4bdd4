#pragma once
// The downloader: a GET whose body is handed over piece by piece instead of
// being kept, for files too large to hold (the update download).
//
//   StreamResult r = StreamingGet(address, "Accept: */*\r\nRange:bytes=100-",
//       [&](std::string_view chunk, std::int64_t length) { return Write(chunk); });
//
// The header text is sent line by line exactly as given (CR LF between
// lines, a User-Agent line included); the request carries nothing else of
// its own but Host, connection handling and the cookies the site set earlier
// in the run. Redirects are followed, through the system proxy. The
// thread's stop token (net/stop.h) ends the transfer within milliseconds, and
// the time-outs of net/transfer.h apply.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace xinglan {

struct StreamResult {
    bool complete = false;  // the whole body arrived and every chunk was accepted
    bool stopped = false;   // the thread's stop token ended the transfer
    long status = 0;        // the final response's status code; 0 when none arrived
};

// Called once per chunk of at most `maxChunk` bytes, with the length the
// response announced (-1 when it announced none). Returning false ends the
// transfer; the result is then not complete.
using ChunkCallback = std::function<bool(std::string_view chunk, std::int64_t contentLength)>;

// With `decodeContent` a gzip or deflate body (as the header text asked
// for) reaches `onChunk` decoded, with the length unknown (-1).
StreamResult StreamingGet(std::string_view address, std::string_view headerText, const ChunkCallback& onChunk,
                          std::size_t maxChunk = 10240, bool decodeContent = false);

}  // namespace xinglan
