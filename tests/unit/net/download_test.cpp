// The streaming download: exact headers, chunks, announced length, stop.

#include "net/download.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "net/plain_get.h"
#include "net/stop.h"
#include "support/fresh_thread.h"
#include "support/raw_server.h"
#include "wire.h"

namespace xinglan::test {
namespace {

// Header text is one block with CR LF between lines and none after the last; a test that adds a
// line supplies its own "\r\n" before it, as the Range case does.
const std::string kUpdateHeaders =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

// Records what the callback saw: the joined body, each chunk's size, and the length passed with
// each chunk, so chunking and the announced length can be checked separately.
struct Received {
    std::string body;
    std::vector<std::size_t> chunkSizes;
    std::vector<std::int64_t> lengths;
};

// Runs StreamingGet with a callback that records every chunk and always returns true, so the
// transfer runs to the end; maxChunk defaults to 10240, the bound the chunk-size test checks
// against.
StreamResult Collect(const std::string& address, const std::string& headers, Received& into,
                     std::size_t maxChunk = 10240) {
    return StreamingGet(
        address, headers,
        [&](std::string_view chunk, std::int64_t length) {
            into.body.append(chunk);
            into.chunkSizes.push_back(chunk.size());
            into.lengths.push_back(length);
            return true;
        },
        maxChunk);
}

TEST(StreamingGet, SendsTheHeaderTextExactlyAsGiven) {
    RawServer server({RawReply::Ok("file")});
    Received received;
    const StreamResult result =
        Collect(server.Url("/new.exe"), kUpdateHeaders + "\r\nRange:bytes=100-", received);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.status, 200);
    // The server sees the caller's lines after Host, in the given order, with no defaults added
    // and "Range:bytes=100-" kept without a space after its colon.
    EXPECT_EQ(server.Request(0), Wire("GET /new.exe HTTP/1.1",
                                      {HostLine(server), "Accept: */*", "Accept-Language: zh-cn",
                                       "Accept-Encoding: gzip, deflate",
                                       "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; "
                                       ".NET CLR 1.1.4322)",
                                       "Range:bytes=100-"}));
    EXPECT_EQ(received.body, "file");
}

TEST(StreamingGet, HandsOverChunksOfAtMostTheBufferSize) {
    // 1048653 bytes cannot fit in 102 chunks of 10240 (1044480 bytes), so at least 103 callbacks
    // are needed; the i * 131 % 251 pattern varies the bytes so a misplaced chunk changes the
    // body.
    std::string file(1048576 + 77, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 131 % 251);
    RawServer server({RawReply::Ok(file)});
    Received received;
    EXPECT_TRUE(Collect(server.Url("/f"), kUpdateHeaders, received).complete);
    // Compared with == so that a failure does not print two megabyte strings.
    EXPECT_TRUE(received.body == file);
    for (std::size_t size : received.chunkSizes) EXPECT_LE(size, 10240u);
    // Each callback gets the total length the reply announced, not the bytes still to come.
    for (std::int64_t length : received.lengths) EXPECT_EQ(length, static_cast<std::int64_t>(file.size()));
}

TEST(StreamingGet, UnknownLengthIsMinusOne) {
    // The reply has no Content-Length, so only the closed connection marks its end; the length
    // passed is -1 and the transfer still counts as complete.
    RawServer server(
        {RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(30000, 'u')).Close()});
    Received received;
    EXPECT_TRUE(Collect(server.Url("/f"), "", received).complete);
    EXPECT_EQ(received.body.size(), 30000u);
    for (std::int64_t length : received.lengths) EXPECT_EQ(length, -1);
}

TEST(StreamingGet, FollowsRedirectsAndPassesOnlyTheLastBody) {
    RawServer server(
        {RawReply::Http("302 Found", "redirect page", "Location: /real.exe\r\n"), RawReply::Ok("exe")});
    Received received;
    const StreamResult result = Collect(server.Url("/get?id=1"), "Accept: */*", received);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(received.body, "exe");
    // The second request asks for the Location path; 27 characters reach into the Host line
    // without depending on the port. The 302's own body never reaches the callback.
    EXPECT_EQ(server.Request(1).substr(0, 27), "GET /real.exe HTTP/1.1\r\nHos");
}

TEST(StreamingGet, ACallbackThatRefusesEndsTheTransfer) {
    RawServer server({RawReply::Ok(std::string(200000, 'r'))});
    std::size_t calls = 0;
    const StreamResult result = StreamingGet(server.Url("/f"), "", [&](std::string_view, std::int64_t) {
        ++calls;
        // The third call returns false; the count staying at 3 shows no chunk is delivered after a
        // refusal.
        return calls < 3;
    });
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(calls, 3u);
}

TEST(StreamingGet, AStopEndsTheDownloadAndSaysSo) {
    // The headers announce 100000 bytes but only 20000 are sent before the server hangs, so only
    // the stop can end the transfer.
    RawServer server({RawReply()
                          .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(20000, 's'))
                          .Hang()});
    std::stop_source source;
    StreamResult result;
    Received received;
    std::thread worker([&] {
        // The stop reaches StreamingGet through the token scoped to this worker thread, not
        // through an argument.
        ScopedStopToken scoped(source.get_token());
        result = StreamingGet(server.Url("/f"), "", [&](std::string_view chunk, std::int64_t) {
            received.body.append(chunk);
            // The stop is requested from inside the callback once every byte sent has arrived;
            // result.stopped tells this apart from a refusing callback.
            if (received.body.size() == 20000) source.request_stop();
            return true;
        });
    });
    worker.join();
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(received.body.size(), 20000u);
}

TEST(StreamingGet, ARequestFromInsideTheCallbackWorks) {
    RawServer file({RawReply::Ok(std::string(30000, 'f'))});
    RawServer page({RawReply::Ok("side page")});
    OnFreshThread([&] {
        std::string side;
        std::size_t bytes = 0;
        const StreamResult result = StreamingGet(file.Url("/f"), "", [&](std::string_view chunk, std::int64_t) {
            bytes += chunk.size();
            // A nested PlainGet runs on the first chunk only, while the outer transfer on the same
            // thread is still in progress.
            if (side.empty()) side = PlainGet(page.Url("/")).body();
            return true;
        });
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(bytes, 30000u);
        EXPECT_EQ(side, "side page");
        // The thread's own handle is intact afterwards and still keeps its connection.
        EXPECT_EQ(PlainGet(page.Url("/")).body(), "side page");
        EXPECT_EQ(PlainGet(file.Url("/f")).body().size(), 30000u);
    });
    // One connection across the streamed fetch and the later plain fetch of the same file shows
    // the plain fetch reused it.
    EXPECT_EQ(file.ConnectionCount(), 1u);
}

}  // namespace
}  // namespace xinglan::test
