// What the request routine puts on the wire and what it reads back.

#include "net/http_client.h"

#include <gtest/gtest.h>

#include "net/transfer.h"
#include "support/raw_server.h"
#include "wire.h"

namespace xinglan::test {
namespace {

// The three default lines that follow User-Agent and Referer, in the order they are sent.
const std::string kAcceptLine = "Accept: */*";
const std::string kLanguageLine = "Accept-Language: zh-cn";
const std::string kTypeLine = "Content-Type: application/x-www-form-urlencoded";

TEST(HttpClientWire, PlainGetSendsTheFourDefaultsInOrder) {
    RawServer server({RawReply::Ok("page")});
    const std::string url = server.Url("/a/b.html?x=1");
    HttpOptions options;
    options.url = url;
    options.headers = "";
    EXPECT_EQ(SendHttpRequest(options), "page");
    // The agent line goes on the wire but is not written back: options.headers receives only the
    // four lines from Referer to Content-Type.
    EXPECT_EQ(server.Request(0),
              Wire("GET /a/b.html?x=1 HTTP/1.1", {HostLine(server), DefaultAgentLine(), "Referer: " + url,
                                                  kAcceptLine, kLanguageLine, kTypeLine}));
    // The caller's header text receives the defaults, with no CR LF at the end.
    EXPECT_EQ(*options.headers,
              "Referer: " + url + "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + kTypeLine);
}

TEST(HttpClientWire, AddressWithoutSchemeOrPath) {
    RawServer server({RawReply::Ok("x")});
    const std::string bare = "127.0.0.1:" + std::to_string(server.port());
    // Three spellings of one server: no scheme with a path, no scheme and no path, and a scheme
    // with an empty path; the last two both request "/". Referer repeats the address exactly as
    // given.
    const std::pair<std::string, std::string> cases[] = {
        {bare + "/p?q=1", "GET /p?q=1 HTTP/1.1"},
        {bare, "GET / HTTP/1.1"},
        {server.Url(""), "GET / HTTP/1.1"},
    };
    // One server answers every case, so Request(i) is the request made for case i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [address, requestLine] = cases[i];
        EXPECT_EQ(SendHttpRequest(address), "x") << address;
        EXPECT_EQ(server.Request(i),
                  Wire(requestLine, {HostLine(server), DefaultAgentLine(), "Referer: " + address, kAcceptLine,
                                     kLanguageLine, kTypeLine}))
            << address;
    }
}

TEST(HttpClientWire, PostTakesBodyBytesElseBodyText) {
    struct Case {
        std::optional<std::string> bodyText;
        std::optional<std::string> bodyBytes;
        std::string sent;
    };
    // An empty bodyBytes falls back to bodyText, a non-empty one wins over it, and with neither
    // the POST carries an empty body with Content-Length: 0.
    const Case cases[] = {
        {"a=1", "", "a=1"},
        {"a=1", std::nullopt, "a=1"},
        {"ignored", "keyword=%E4%B8%AD", "keyword=%E4%B8%AD"},
        {std::nullopt, std::nullopt, ""},
    };
    RawServer server({RawReply::Ok("done")});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        HttpOptions options;
        options.url = server.Url("/search.php");
        options.method = HttpMethod::Post;
        options.bodyText = c.bodyText;
        options.bodyBytes = c.bodyBytes;
        EXPECT_EQ(SendHttpRequest(options), "done");
        // Content-Length comes after the defaults and counts the bytes sent, e.g. 3 for "a=1".
        EXPECT_EQ(server.Request(i),
                  Wire("POST /search.php HTTP/1.1",
                       {HostLine(server), DefaultAgentLine(), "Referer: " + options.url, kAcceptLine,
                        kLanguageLine, kTypeLine, "Content-Length: " + std::to_string(c.sent.size())},
                       c.sent));
        // A present bodyBytes comes back holding what was sent.
        if (c.bodyBytes) {
            // In the first case the empty bodyBytes comes back as "a=1", the text that was sent.
            EXPECT_EQ(*options.bodyBytes, c.sent);
        }
    }
}

TEST(HttpClientWire, CallerHeaderLinesComeBeforeTheDefaults) {
    struct Case {
        std::string headers;
        std::vector<std::string> sentAfterHost;  // "%url" stands for the address
        std::string headersAfter;
    };
    // A caller's User-Agent replaces the default whatever its case, and goes out as "User-Agent:
    // Y/1.0" with name normalised and spaces trimmed; a caller's Accept or Referer replaces that
    // default in the caller's position. The text written back keeps the caller's lines unchanged,
    // then the defaults not replaced.
    const Case cases[] = {
        {"User-Agent: X",
         {"User-Agent: X", "Referer: %url", kAcceptLine, kLanguageLine, kTypeLine},
         "User-Agent: X\r\nReferer: %url\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + kTypeLine},
        {"user-agent:   Y/1.0  \r\nX-One: 1",
         {"User-Agent: Y/1.0", "X-One: 1", "Referer: %url", kAcceptLine, kLanguageLine, kTypeLine},
         "user-agent:   Y/1.0  \r\nX-One: 1\r\nReferer: %url\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" +
             kTypeLine},
        {"Accept: text/html\r\nReferer: http://elsewhere.test/",
         {DefaultAgentLine(), "Accept: text/html", "Referer: http://elsewhere.test/", kLanguageLine,
          kTypeLine},
         "Accept: text/html\r\nReferer: http://elsewhere.test/\r\nAccept-Language: zh-cn\r\n" + kTypeLine},
        // The defaults test their names with case: a lower-case line does not count.
        {"accept-language: en",
         {DefaultAgentLine(), "accept-language: en", "Referer: %url", kAcceptLine, kLanguageLine, kTypeLine},
         "accept-language: en\r\nReferer: %url\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + kTypeLine},
    };
    RawServer server({RawReply::Ok("ok")});
    const std::string url = server.Url("/h");
    // Replaces every "%url" with the server's address.
    auto fill = [&](std::string text) {
        for (std::size_t at; (at = text.find("%url")) != std::string::npos;) text.replace(at, 4, url);
        return text;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        HttpOptions options;
        options.url = url;
        options.headers = c.headers;
        EXPECT_EQ(SendHttpRequest(options), "ok");
        std::vector<std::string> lines{HostLine(server)};
        for (const auto& line : c.sentAfterHost) lines.push_back(fill(line));
        EXPECT_EQ(server.Request(i), Wire("GET /h HTTP/1.1", lines)) << c.headers;
        EXPECT_EQ(*options.headers, fill(c.headersAfter));
    }
}

TEST(HttpClientCookies, CollectsMergesAndSendsCookies) {
    RawServer server({
        RawReply::Ok("one", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n"),
        RawReply::Ok("two", "Set-Cookie: c=deleted; path=/\r\nset-cookie: d=4\r\n"),
    });
    HttpOptions options;
    options.url = server.Url("/c");
    options.cookies = "b=9; c=3";
    options.newCookies = "";
    EXPECT_EQ(SendHttpRequest(options), "one");
    // Cookies just set come first, in arrival order, and replace earlier ones of the same name
    // (b=9 becomes b=2); c=3 is kept after them.
    EXPECT_EQ(*options.cookies, "a=1; b=2; c=3");
    // newCookies holds only what this response set, names and values joined by ";" with no space
    // and no attributes.
    EXPECT_EQ(*options.newCookies, "a=1;b=2");
    // The Cookie line carries the caller's text as given, after the defaults.
    EXPECT_EQ(server.Request(0),
              Wire("GET /c HTTP/1.1", {HostLine(server), DefaultAgentLine(), "Referer: " + options.url,
                                       kAcceptLine, kLanguageLine, kTypeLine, "Cookie: b=9; c=3"}));

    // The caller keeps passing the same cookie text; headers stay omitted so
    // the defaults are built afresh.
    EXPECT_EQ(SendHttpRequest(options), "two");
    // "c=deleted" removes c, and the lower-case set-cookie line is still read, so d=4 comes first.
    EXPECT_EQ(*options.cookies, "d=4; a=1; b=2");
    EXPECT_EQ(*options.newCookies, "c=deleted;d=4");
    // The second request carried the merged text the first call wrote back.
    EXPECT_NE(server.Request(1).find("\r\nCookie: a=1; b=2; c=3\r\n"), std::string::npos);
}

TEST(HttpClientCookies, EmptyCookiesSendNoCookieLine) {
    RawServer server({RawReply::Ok("x", "Set-Cookie: s=1; HttpOnly\r\n")});
    HttpOptions options;
    options.url = server.Url("/");
    options.cookies = "";
    SendHttpRequest(options);
    EXPECT_EQ(server.Request(0).find("Cookie"), std::string::npos);
    // An empty cookie text sends no Cookie line yet still collects cookies, without the HttpOnly
    // attribute.
    EXPECT_EQ(*options.cookies, "s=1");
}

TEST(HttpClientOut, LocationAndRawHeaders) {
    RawServer server({
        RawReply::Http("302 Found", "moved", "Location:  /there \r\n"),
        RawReply::Ok("plain", "X-Big: " + std::string(20000, 'v') + "\r\nSet-Cookie: late=1; path=/\r\n"),
    });
    HttpOptions options;
    options.url = server.Url("/");
    options.noAutoRedirect = true;
    options.locationOut = "";
    options.rawHeaders = "";
    EXPECT_EQ(SendHttpRequest(options), "moved");
    // With noAutoRedirect the 302's body is returned, and the Location value comes back trimmed of
    // spaces on both sides.
    EXPECT_EQ(*options.locationOut, "/there");
    // rawHeaders holds the status line and header lines as received, inner spacing and the closing
    // blank line included.
    EXPECT_EQ(*options.rawHeaders, "HTTP/1.1 302 Found\r\nContent-Length: 5\r\nLocation:  /there \r\n\r\n");

    // Without a Location the whole header block is the location text; a
    // long header block is kept whole, cookies at its end included.
    HttpOptions second;
    second.url = server.Url("/");
    second.locationOut = "";
    second.rawHeaders = "";
    second.newCookies = "";
    EXPECT_EQ(SendHttpRequest(second), "plain");
    EXPECT_GT(second.rawHeaders->size(), 20000u);
    EXPECT_EQ(*second.locationOut, *second.rawHeaders);
    EXPECT_EQ(*second.newCookies, "late=1");
    // cookies was not asked for, so it stays empty although the reply set a cookie that newCookies
    // did receive.
    EXPECT_FALSE(second.cookies.has_value());
}

TEST(HttpClientOut, OmittedOutOptionsStayOmitted) {
    RawServer server({RawReply::Ok("x", "Set-Cookie: a=1\r\nLocation: /l\r\n")});
    HttpOptions options;
    options.url = server.Url("/");
    EXPECT_EQ(SendHttpRequest(options), "x");
    // None of the out options is filled unless the caller set it first, even when the reply has a
    // cookie and a Location.
    EXPECT_FALSE(options.cookies || options.newCookies || options.headers || options.locationOut ||
                 options.rawHeaders || options.bodyBytes);
}

TEST(HttpClientWire, HttpsSpeaksTlsOnTheGivenPort) {
    // The loopback server does not speak TLS: the request fails, and what it
    // received is a TLS greeting, not a plain request. It never answers the
    // greeting, so the handshake ends by the connect time-out.
    NetLimits limits;
    // Shortened so the handshake the server never answers fails within 300 ms.
    limits.connectTimeout = std::chrono::milliseconds(300);
    ScopedNetLimits shortened(limits);
    RawServer server({RawReply::Ok("plain")});
    const std::string address = "https://127.0.0.1:" + std::to_string(server.port()) + "/p";
    EXPECT_EQ(SendHttpRequest(address), "");
    // Waits until the server has recorded what it received on the failed attempt.
    ASSERT_TRUE(server.WaitForRequests(1));
    const std::string greeting = server.Request(0);
    ASSERT_GE(greeting.size(), 3u);
    EXPECT_EQ(greeting[0], '\x16');  // handshake record
    EXPECT_EQ(greeting[1], '\x03');
    EXPECT_EQ(greeting.find("GET"), std::string::npos);
}

TEST(HttpClientWire, ProxyReceivesTheRequestForAnHttpAddress) {
    RawServer proxy({RawReply::Ok("via proxy")});
    HttpOptions options;
    options.url = "http://example.test/a?b=1";
    options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(SendHttpRequest(options), "via proxy");
    // Through a proxy the request line carries the whole address, Host names the target and
    // Proxy-Connection: Keep-Alive follows it; only the proxy is contacted.
    EXPECT_EQ(proxy.Request(0),
              Wire("GET http://example.test/a?b=1 HTTP/1.1",
                   {"Host: example.test", "Proxy-Connection: Keep-Alive", DefaultAgentLine(),
                    "Referer: " + options.url, kAcceptLine, kLanguageLine, kTypeLine}));
}

}  // namespace
}  // namespace xinglan::test
