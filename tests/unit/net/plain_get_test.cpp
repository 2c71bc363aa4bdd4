// The plain GET facility and the page-text readers on top of it.

#include "net/plain_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "net/http_client.h"
#include "net/transfer.h"
#include "support/fresh_thread.h"
#include "support/http_fixture.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "wire.h"

namespace xinglan::test {
namespace {

// Only the request line and the Host line may reach the server. The escaped query bytes must
// arrive exactly as written, with no decoding or re-escaping.
TEST(PlainGet, SendsNothingButTheRequestLineAndHost) {
    RawServer server({RawReply::Ok("body")});
    EXPECT_EQ(PlainGet(server.Url("/list/2.html?x=%B5%E7")).body(), "body");
    EXPECT_EQ(server.Request(0), Wire("GET /list/2.html?x=%B5%E7 HTTP/1.1", {HostLine(server)}));
}

// An error status does not empty the result: the 404 page's body is returned as it was sent.
TEST(PlainGet, ReturnsTheBodyOfAnErrorPageAsItCame) {
    RawServer server({RawReply::Http("404 Not Found", "<html>missing</html>")});
    EXPECT_EQ(PlainGet(server.Url("/nothing")).body(), "<html>missing</html>");
}

// The first reply is marked gzip, but its ten bytes come back unchanged. The second reply is
// chunked: its chunks "abc" (size 3) and "de" (size 2) join to "abcde", and the framing around
// them is dropped.
TEST(PlainGet, BodyComesBackUndecoded) {
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    RawServer server({RawReply::Ok(gzipped, "Content-Encoding: gzip\r\n"),
                      RawReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")});
    EXPECT_EQ(PlainGet(server.Url("/z")).body(), gzipped);
    // Chunked transfer framing is not content: it is taken off.
    EXPECT_EQ(PlainGet(server.Url("/c")).body(), "abcde");
}

// The one scripted reply answers every request. The six requests here are five from PlainGet and
// one from SendHttpRequest. The server counting a single connection shows that both readers reuse
// the open connection instead of opening their own.
TEST(PlainGet, ConsecutiveRequestsShareOneConnection) {
    RawServer server({RawReply::Ok("same")});
    OnFreshThread([&] {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(PlainGet(server.Url("/k")).body(), "same");
        EXPECT_EQ(SendHttpRequest(server.Url("/k")), "same");
    });
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// The reply says Connection: close and the server closes after it. The second PlainGet therefore
// cannot reuse the socket and must connect again, which gives two connections for two requests.
TEST(PlainGet, ANewConnectionWhenTheServerClosedTheOldOne) {
    RawServer server({RawReply::Ok("once", "Connection: close\r\n").Close()});
    EXPECT_EQ(PlainGet(server.Url("/")).body(), "once");
    EXPECT_EQ(PlainGet(server.Url("/")).body(), "once");
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

// The answer's type after a redirect, from its headers alone: a body that
// never ends is never waited for.
TEST(AnswerType, FollowsRedirectsAndReadsTheHeadersAlone) {
    // The handler chooses a reply from the start of the raw request. Its second argument is not
    // used here.
    RawServer server([](const std::string& request, std::size_t) {
        if (request.starts_with("GET /play?id=3 "))
            return RawReply::Http("302 Found", "", "Location: /stream/3\r\n");
        if (request.starts_with("GET /stream/3 "))
            return RawReply()
                .Send("HTTP/1.1 200 OK\r\nContent-Type: application/x-mpegURL\r\nContent-Length: 100000\r\n\r\n#EXTM3U\n")
                .Hang();
        if (request.starts_with("GET /untyped ")) return RawReply::Ok("x");
        return RawReply::Http("404 Not Found", "gone", "Content-Type: text/html\r\n");
    });
    // The 302 to /stream/3 is followed. The server then sends the headers and one line of a
    // 100000-byte body and hangs, so this call can only return because it reads the type from the
    // headers without waiting for the body.
    EXPECT_EQ(AnswerType(server.Url("/play?id=3"), {"User-Agent: test"}), "application/x-mpegURL");
    // Request(1) is the request made after the redirect. The extra header lines must be sent on it
    // as well, not only on the first request.
    EXPECT_NE(server.Request(1).find("\r\nUser-Agent: test\r\n"), std::string::npos);
    // A reply without Content-Type gives an empty string. A 404, even one with a type, gives no
    // value, and so does a port where nothing answers, so "no type" is told apart from "no
    // answer".
    EXPECT_EQ(AnswerType(server.Url("/untyped"), {}), "");
    EXPECT_EQ(AnswerType(server.Url("/missing"), {}), std::nullopt);
    EXPECT_EQ(AnswerType("http://127.0.0.1:1/", {}), std::nullopt);
}

TEST(FetchPageText, TakesTheBytesUpToTheFirstZeroByte) {
    const std::string gbk = "\xb5\xe7\xd3\xb0";  // GBK bytes stay as they are
    // The five-byte length is needed because a plain literal would end at the zero byte. The first
    // body is the text, a zero byte and "tail", and the second is the text alone, so both readers
    // must return the same bytes.
    RawServer server({RawReply::Ok(gbk + std::string("\0tail", 5)), RawReply::Ok(gbk)});
    EXPECT_EQ(FetchPageText(server.Url("/with-zero")).body(), gbk);
    EXPECT_EQ(FetchPageText(server.Url("/plain")).body(), gbk);
}

TEST(FetchPageText, ServesFromAPageFixture) {
    HttpFixture site;
    // The page has CRLF line ends and GBK bytes, and both must come back exactly as the fixture
    // stores them.
    const std::string page = "<html>\r\n\xc3\xfb\xb3\xc6</html>\r\n";
    site.Page("/vod/list-1.html", page, "text/html; charset=gbk");
    site.Start();
    EXPECT_EQ(FetchPageText(site.Url("/vod/list-1.html")).body(), page);
    EXPECT_EQ(FetchPageText(site.Url("/vod/list-1xhtml")).body(), "");  // the path is literal, not a pattern
}

TEST(FetchUtf8PageText, ConvertsAUtf8PageToGbk) {
    // The second scripted reply closes without answering. That failure must show as !ok, not as an
    // empty body.
    RawServer server({RawReply::Ok("<td class=\"name\">\xe7\x94\xb5\xe5\xbd\xb1</td>"), RawReply().Close()});
    EXPECT_EQ(FetchUtf8PageText(server.Url("/search/")).body(), Gbk("<td class=\"name\">电影</td>"));
    EXPECT_FALSE(FetchUtf8PageText(server.Url("/gone")).ok());
}

// A page that came with nothing in it is a page; only a request that failed
// is a failure. Every reader the windows wait on tells them apart.
TEST(FetchResult, AFailureIsToldFromAnEmptyBody) {
    // The short stall limit makes the "stalled" case below end after 500 ms without data.
    NetLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(2000);
    limits.stallTimeout = std::chrono::milliseconds(500);
    ScopedNetLimits scoped(limits);
    // Every reader is wrapped to the same signature so that one loop can check all of them.
    struct Reader {
        const char* name;
        std::function<FetchResult(const std::string&)> read;
        bool text;  // cut at the first zero byte
    };
    const Reader readers[] = {
        {"PlainGet", [](const std::string& a) { return PlainGet(a); }, false},
        {"FetchPageText", [](const std::string& a) { return FetchPageText(a); }, true},
        {"FetchUtf8PageText", [](const std::string& a) { return FetchUtf8PageText(a); }, true},
        {"TrySendHttpRequest", [](const std::string& a) { return TrySendHttpRequest(a); }, false},
    };
    struct Case {
        const char* name;
        RawReply reply;
        bool ok;
        std::string raw;  // the body when ok
    };
    // The zero is built with std::string(1, '\0') because a literal would end there. A text reader
    // cuts this body to nothing, yet the result must still be ok.
    const std::string zeroFirst = std::string(1, '\0') + "rest";
    const Case cases[] = {
        {"empty 200", RawReply::Ok(""), true, ""},
        {"empty 404", RawReply::Http("404 Not Found", ""), true, ""},
        {"zero byte first", RawReply::Ok(zeroFirst), true, zeroFirst},
        {"closed without an answer", RawReply().Close(), false, ""},
        {"cut off inside the body",
         RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc").Close(), false, ""},
        {"stalled", RawReply().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n").Hang(), false, ""},
    };
    // Each case gets its own server, and the four readers run against it in turn. When ok, a byte
    // reader must return the raw body. A text reader returns "" because every ok body here is
    // empty or starts with a zero byte. Every failure must return "".
    for (const Case& c : cases) {
        RawServer server({c.reply});
        for (const Reader& r : readers) {
            const FetchResult result = r.read(server.Url("/p"));
            EXPECT_EQ(result.ok(), c.ok) << c.name << ", " << r.name;
            EXPECT_EQ(result.body(), c.ok && !r.text ? c.raw : "") << c.name << ", " << r.name;
        }
    }
    // Nobody listening, and links that are no address, fail without a body.
    int freePort = 0;
    {
        // This server exists only to obtain a port. It closes at the end of the block, so freePort
        // names a port where nobody listens.
        RawServer gone({RawReply::Ok("")});
        freePort = gone.port();
    }
    // Three addresses that fail before any answer: a closed port, an ftp scheme, and a hexadecimal
    // host. Every reader must report a failure for each.
    for (const std::string& address : {"http://127.0.0.1:" + std::to_string(freePort) + "/",
                                       std::string("ftp://127.0.0.1/"), std::string("http://0x7f.0.0.1/")}) {
        for (const Reader& r : readers) EXPECT_FALSE(r.read(address).ok()) << address << ", " << r.name;
    }
}


}  // namespace
}  // namespace xinglan::test
