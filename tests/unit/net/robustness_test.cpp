// Bad addresses and bad servers give a clean empty result: no crash, no hang.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "net/download.h"
#include "net/http_client.h"
#include "net/plain_get.h"
#include "net/stop.h"
#include "net/transfer.h"
#include "fetchers.h"
#include "support/raw_server.h"

namespace xinglan::test {
namespace {

using namespace std::chrono_literals;

// Four ways of fetching are reduced to "body or empty string" so that one expectation covers all
// of them. The POST entry also sends a request body.
const Fetcher kFetchers[] = {
    {"PlainGet", [](const std::string& a) { return PlainGet(a).body(); }},
    {"HttpClient", [](const std::string& a) { return SendHttpRequest(a); }},
    {"HttpClient POST",
     [](const std::string& a) {
         HttpOptions options;
         options.url = a;
         options.method = HttpMethod::Post;
         options.bodyText = "k=v";
         return SendHttpRequest(options);
     }},
    {"StreamingGet", StreamAll},
};

// These limits let the hanging cases end within about a second.
NetLimits ShortLimits() {
    NetLimits limits;
    limits.connectTimeout = 1000ms;
    limits.stallTimeout = 300ms;
    return limits;
}

// Binds a loopback socket to port 0 so the system picks a port, reads the port back with
// getsockname, and closes the socket. Nothing listens on the returned port.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(Robustness, BadAddressesGiveEmptyAndSendNothing) {
    RawServer server({RawReply::Ok("secret")});
    const std::string port = std::to_string(server.port());
    // Each address must be refused: a scheme other than http, an empty address, one with no host,
    // one with a line break (which would write extra header lines into the request), one with user
    // info, a port outside 1 to 65535, or a port that is not a number.
    const std::string addresses[] = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + port + "/",
        "FILE://localhost/etc/passwd",
        "gopher://127.0.0.1:" + port + "/",
        "",
        "http://",
        "http:///path",
        "http://127.0.0.1:" + port + "/a\r\nX-Injected: 1",
        "http://127.0.0.1:" + port + "/a\nb",
        "http://user@127.0.0.1:" + port + "/",
        "http://127.0.0.1:99999/",
        "http://127.0.0.1:0/",
        "http://127.0.0.1:abc/",
    };
    for (const Fetcher& f : kFetchers) {
        for (const std::string& address : addresses)
            EXPECT_EQ(f.fetch(address), "") << f.name << " " << address;
    }
    // Over all fetchers and all addresses, not one request reached the server.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(Robustness, UnreachablePortGivesEmpty) {
    const std::string address = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
    for (const Fetcher& f : kFetchers) EXPECT_EQ(f.fetch(address), "") << f.name;
}

TEST(Robustness, SpacesAroundAndInsideAnAddress) {
    RawServer server({RawReply::Ok("x")});
    // A space inside the path goes out as %20, which makes "GET /a%20b.html HTTP/1.1\r\n" exactly
    // 26 bytes. Spaces around the whole address are trimmed.
    EXPECT_EQ(PlainGet(server.Url("/a b.html")).body(), "x");
    EXPECT_EQ(server.Request(0).substr(0, 26), "GET /a%20b.html HTTP/1.1\r\n");
    EXPECT_EQ(PlainGet(" " + server.Url("/s") + " ").body(), "x");
    EXPECT_EQ(server.Request(1).substr(0, 17), "GET /s HTTP/1.1\r\n");
}

TEST(Robustness, OddBytesInThePathGoOutAsTheyStand) {
    RawServer server({RawReply::Ok("x")});
    // Apart from spaces, path bytes go out exactly as given: high bytes, broken percent escapes,
    // brackets and quotes, doubled slashes, dot segments, an empty query, and even a "#" fragment,
    // which stays in the request line.
    const std::string targets[] = {
        "/\xb5\xe7\xd3\xb0/\xc1\xd0\xb1\xed.html?k=\xb5\xe7",
        "/a%zz/%/b%2",
        "/[x]/{y}/|z|/^/`/\\/\"q\"/<a>",
        "//double//slash",
        "/a/../b/./c",
        "/p?",
        "/p?x=1#frag",
        "/p#frag?x",
        "/~user/!$&'()*+,;=:@",
    };
    // Each PlainGet makes exactly one request, so Request(i) belongs to targets[i].
    for (std::size_t i = 0; i < std::size(targets); ++i) {
        EXPECT_EQ(PlainGet(server.Url(targets[i])).body(), "x") << targets[i];
        const std::string request = server.Request(i);
        EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + targets[i] + " HTTP/1.1");
    }
}

TEST(Robustness, BrokenAnswersGiveEmpty) {
    // The hanging cases end through the 300 ms stall limit. The others fail on a short, closed, or
    // unreadable answer, or on headers of 300000 bytes that never finish. Every fetcher must
    // return empty for each.
    ScopedNetLimits limits(ShortLimits());
    const std::pair<const char*, RawReply> cases[] = {
        {"silent forever", RawReply().Hang()},
        {"headers then silence", RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n").Hang()},
        {"half a body then silence",
         RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'a')).Hang()},
        {"half a body then close",
         RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'a')).Close()},
        {"half a chunked body then close",
         RawReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc").Close()},
        {"close at once", RawReply().Close()},
        {"half a status line", RawReply().Send("HTTP/1.1 20").Close()},
        {"not HTTP", RawReply().Send("garbage\r\n\r\nmore garbage").Close()},
        {"status without code", RawReply().Send("HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok").Close()},
        {"headers never end", RawReply().Send("HTTP/1.1 200 OK\r\nX: " + std::string(300000, 'h')).Close()},
        {"bad chunk size",
         RawReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc").Close()},
    };
    for (const auto& [name, reply] : cases) {
        RawServer server({reply});
        for (const Fetcher& f : kFetchers) EXPECT_EQ(f.fetch(server.Url("/")), "") << f.name << ": " << name;
    }
}

// Bytes one at a time, each after a pause: always under the stall time-out,
// never anywhere near a usable speed.
RawReply Drip(std::string head, std::string_view body) {
    RawReply reply;
    reply.Send(std::move(head));
    // A 50 ms pause comes before every byte, which is about 20 bytes a second. The 200-byte body
    // takes 10 s.
    for (char c : body) reply.Pause(50ms).Send(std::string(1, c));
    return reply;
}

TEST(Robustness, ADrippingServerEndsTheRequestLikeAStall) {
    NetLimits limits;
    // The stall limit is raised to 10 s so that only the low-speed rule, 1024 bytes within 1 s,
    // can end these drips. The dripped headers count just as the body does.
    limits.stallTimeout = 10s;
    limits.lowSpeedBytes = 1024;
    limits.lowSpeedWindow = 1s;
    ScopedNetLimits shortened(limits);
    // Whole, each drip would take 10 s.
    const std::pair<const char*, RawReply> cases[] = {
        {"body", Drip("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n", std::string(200, 'd'))},
        {"headers",
         Drip("", "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(170, 's') + "\r\nContent-Length: 1\r\n\r\nd")},
    };
    for (const auto& [name, reply] : cases) {
        RawServer server({reply});
        for (const Fetcher& f : kFetchers) EXPECT_EQ(f.fetch(server.Url("/")), "") << f.name << ": " << name;
    }
    // The downloader's caller sees what a stall gives: incomplete, not stopped.
    RawServer server({cases[0].second});
    const StreamResult result =
        StreamingGet(server.Url("/"), "", [](std::string_view, std::int64_t) { return true; });
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.stopped);
}

TEST(Robustness, TheLowSpeedLimitLeavesQuickAnswersAlone) {
    NetLimits limits;
    limits.lowSpeedBytes = 1024;
    limits.lowSpeedWindow = 5s;
    ScopedNetLimits shortened(limits);
    // 64 KiB arrive at loopback speed. The 2-byte "ok" is under 1024 bytes, but it finishes long
    // before the 5 s window ends, so it must not be cut.
    const std::string big(64 * 1024, 'q');
    RawServer server([&](const std::string& request, std::size_t) {
        return RawReply::Ok(request.find(" /big ") != std::string::npos ? big : "ok");
    });
    for (const Fetcher& f : kFetchers) {
        EXPECT_EQ(f.fetch(server.Url("/small")), "ok") << f.name;
        EXPECT_TRUE(f.fetch(server.Url("/big")) == big) << f.name;
    }
}

TEST(Robustness, ABodyEndedByCloseIsWhole) {
    // The reply has no length and no chunking, so the body runs until the close and counts as
    // complete.
    RawServer server({RawReply().Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close").Close()});
    for (const Fetcher& f : kFetchers) EXPECT_EQ(f.fetch(server.Url("/")), "until close") << f.name;
}

TEST(Robustness, FiftyMegabyteBodyArrivesWhole) {
    // 50 << 20 is 52428800 bytes. Every 4096th byte gets a letter that cycles a to z, so a lost or
    // shifted block changes the content. EXPECT_TRUE on == avoids printing 50 MiB if the check
    // fails.
    std::string big(50u << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    RawServer server({RawReply::Ok(big)});
    EXPECT_TRUE(PlainGet(server.Url("/big")).body() == big);
    EXPECT_TRUE(SendHttpRequest(server.Url("/big")) == big);
}

TEST(Robustness, ABodyBeyondTheLimitGivesEmpty) {
    NetLimits small = ShortLimits();
    small.maxBodyBytes = 1u << 20;
    ScopedNetLimits limits(small);
    // Replies are used in order. PlainGet gets the 1 MiB + 1 byte body, SendHttpRequest gets the 2
    // MiB body ended by close, and the streaming read gets that 2 MiB answer again.
    RawServer server({RawReply::Ok(std::string(small.maxBodyBytes + 1, 'y')),
                      RawReply().Send("HTTP/1.1 200 OK\r\n\r\n" + std::string(2u << 20, 'z')).Close()});
    EXPECT_EQ(PlainGet(server.Url("/")).body(), "");
    EXPECT_EQ(SendHttpRequest(server.Url("/")), "");
    // The streaming download keeps nothing in memory, so no limit applies.
    EXPECT_EQ(StreamAll(server.Url("/")).size(), 2u << 20);
}

// Runs `fetch` on a worker whose stop is requested once the server has the
// request; returns how long the fetch took to give up after the stop.
std::chrono::milliseconds StopWhileWaiting(const Fetcher& f, RawServer& server, std::size_t requestsBefore,
                                           std::string& result) {
    std::stop_source source;
    std::chrono::steady_clock::time_point returned;
    // The stop token is installed on the worker thread only. result and returned are written by
    // the worker and read only after join.
    std::thread worker([&] {
        ScopedStopToken scoped(source.get_token());
        result = f.fetch(server.Url("/slow"));
        returned = std::chrono::steady_clock::now();
    });
    // The stop is requested only after the server holds the request, plus 50 ms more, so the fetch
    // is already waiting for the rest of the body.
    EXPECT_TRUE(server.WaitForRequests(requestsBefore + 1));
    std::this_thread::sleep_for(50ms);
    const auto stopped = std::chrono::steady_clock::now();
    source.request_stop();
    worker.join();
    // The time from request_stop until the fetch returned.
    return std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped);
}

TEST(Robustness, AStopEndsARequestInProgress) {
    // Default (long) time-outs: only the stop can end these requests.
    RawServer server({RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart").Hang()});
    for (const Fetcher& f : kFetchers) {
        // The result starts out non-empty, so the check shows the fetch actually returned "".
        std::string result = "unset";
        // requestsBefore is read again for every fetcher because the server's request count keeps
        // growing.
        const auto latency = StopWhileWaiting(f, server, server.RequestCount(), result);
        EXPECT_EQ(result, "") << f.name;
        EXPECT_LT(latency, 5s) << f.name;  // liveness only; the latency itself is benchmarked
    }
}

TEST(Robustness, AStoppedThreadSendsNothing) {
    RawServer server({RawReply::Ok("x")});
    std::stop_source source;
    source.request_stop();
    // The stop has already been requested before any fetch starts. Every fetcher must return empty
    // without connecting at all, which the zero connection count confirms.
    ScopedStopToken scoped(source.get_token());
    for (const Fetcher& f : kFetchers) EXPECT_EQ(f.fetch(server.Url("/")), "") << f.name;
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace xinglan::test
