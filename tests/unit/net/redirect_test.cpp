// Redirects: the routine's own moved-permanently handling, the transport's
// following of the others, and the limit that ends a loop.

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/plain_get.h"
#include "support/raw_server.h"
#include "wire.h"

namespace xinglan::test {
namespace {

// The address names the host as localhost, so the Host header sent after a redirect can be checked
// against that name.
std::string LocalhostUrl(const RawServer& server, std::string_view path = "") {
    return "http://localhost:" + std::to_string(server.port()) + std::string(path);
}

// Returns the request's first line, up to the first CRLF, or the whole text if there is none.
std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

std::string HeaderOf(const std::string& request, const std::string& name) {
    const auto at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    const auto start = at + 4 + name.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

// The Location has no path, so the old path and query, /x?k=v, are kept. The Host header must name
// the new server.
TEST(HttpClientRedirect, MovedToALocationWithoutPathKeepsTheOldPath) {
    RawServer target({RawReply::Ok("second")});
    RawServer old(
        {RawReply::Http("301 Moved Permanently", "first", "Location: " + LocalhostUrl(target) + "\r\n")});
    HttpOptions options;
    options.url = old.Url("/x?k=v");
    // Setting rawHeaders and locationOut to empty strings makes them present, so the call fills
    // them. Both then hold the raw headers of the final 200 answer, not those of the 301.
    options.rawHeaders = "";
    options.locationOut = "";
    EXPECT_EQ(SendHttpRequest(options), "second");
    ASSERT_EQ(target.RequestCount(), 1u);
    EXPECT_EQ(RequestLine(target.Request(0)), "GET /x?k=v HTTP/1.1");
    EXPECT_EQ(HeaderOf(target.Request(0), "Host"), "localhost:" + std::to_string(target.port()));
    // The out options are those of the last answer.
    EXPECT_EQ(options.rawHeaders->substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(*options.locationOut, *options.rawHeaders);
}

TEST(HttpClientRedirect, MovedToALocationWithAPathGoesThereAsItStands) {
    RawServer target({RawReply::Ok("second")});
    const std::pair<std::string, std::string> cases[] = {
        {LocalhostUrl(target, "/new/place?p=1"), "GET /new/place?p=1 HTTP/1.1"},
        {LocalhostUrl(target, "/"), "GET / HTTP/1.1"},
    };
    // The target keeps its requests across cases, so Request(i) is the one made for case i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RawServer old({RawReply::Http("301 Moved Permanently", "", "Location: " + cases[i].first + "\r\n")});
        EXPECT_EQ(SendHttpRequest(old.Url("/x")), "second");
        EXPECT_EQ(RequestLine(target.Request(i)), cases[i].second);
    }
}

TEST(HttpClientRedirect, RelativeLocationsResolveAgainstTheCurrentAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"/top", "GET /top HTTP/1.1"},
        {"next.html", "GET /dir/next.html HTTP/1.1"},
        {"?page=2", "GET /dir/list.html?page=2 HTTP/1.1"},
    };
    // Locations resolve against /dir/list.html?page=1. "/top" replaces the whole path, "next.html"
    // replaces the last segment, and "?page=2" replaces only the query.
    for (const auto& [location, requestLine] : cases) {
        RawServer server({RawReply::Http("301 Moved Permanently", "", "Location: " + location + "\r\n"),
                          RawReply::Ok("there")});
        EXPECT_EQ(SendHttpRequest(server.Url("/dir/list.html?page=1")), "there") << location;
        EXPECT_EQ(RequestLine(server.Request(1)), requestLine);
    }
}

// The method stays POST after the 301. The body "q=1" is resent and must be the last three bytes
// of the second request.
TEST(HttpClientRedirect, AMovedPostIsPostedAgainWithTheSameBody) {
    RawServer server({RawReply::Http("301 Moved Permanently", "", "Location: /b\r\n"), RawReply::Ok("ok")});
    HttpOptions options;
    options.url = server.Url("/a");
    options.method = HttpMethod::Post;
    options.bodyBytes = "q=1";
    EXPECT_EQ(SendHttpRequest(options), "ok");
    const std::string second = server.Request(1);
    EXPECT_EQ(RequestLine(second), "POST /b HTTP/1.1");
    EXPECT_EQ(second.substr(second.size() - 3), "q=1");
}

TEST(HttpClientRedirect, PresentHeadersKeepTheOldReferrerAndOneCookieLine) {
    RawServer server(
        {RawReply::Http("301 Moved Permanently", "", "Location: /b\r\nSet-Cookie: s=2; path=/\r\n"),
         RawReply::Ok("ok")});
    // headers set to "" and cookies set to "s=1" make both present. The second request keeps /a as
    // Referer and replaces the cookie with the Set-Cookie value "s=2". Afterwards options.headers
    // holds the header block that was built, which ends with the new cookie.
    HttpOptions options;
    options.url = server.Url("/a");
    options.headers = "";
    options.cookies = "s=1";
    EXPECT_EQ(SendHttpRequest(options), "ok");
    const std::string second = server.Request(1);
    EXPECT_EQ(HeaderOf(second, "Referer"), server.Url("/a"));
    EXPECT_EQ(HeaderOf(second, "Cookie"), "s=2");
    // find and rfind agree only when "Cookie:" appears at most once, so the old and new cookies
    // never both go out.
    EXPECT_EQ(second.find("Cookie:"), second.rfind("Cookie:"));
    EXPECT_EQ(*options.headers, "Referer: " + server.Url("/a") +
                                    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\nCookie: s=2");
}

TEST(HttpClientRedirect, OmittedHeadersAreBuiltAfreshForTheNewAddress) {
    RawServer server({RawReply::Http("301 Moved Permanently", "", "Location: /b\r\n"), RawReply::Ok("ok")});
    // No headers were given, so they are built again for the new address and the Referer becomes
    // /b, not /a.
    EXPECT_EQ(SendHttpRequest(server.Url("/a")), "ok");
    EXPECT_EQ(HeaderOf(server.Request(1), "Referer"), server.Url("/b"));
}

// Every 301 points to /again. The first request plus ten followed redirects make 11 requests, and
// then the 301's own body "loop" is returned. PlainGet does the same, adding another 11 for 22.
TEST(HttpClientRedirect, ALoopEndsAfterTenRedirectsWithTheLastBody) {
    RawServer server({RawReply::Http("301 Moved Permanently", "loop", "Location: /again\r\n")});
    EXPECT_EQ(SendHttpRequest(server.Url("/start")), "loop");
    EXPECT_EQ(server.RequestCount(), 11u);
    EXPECT_EQ(PlainGet(server.Url("/start")).body(), "loop");
    EXPECT_EQ(server.RequestCount(), 22u);
}

// POST becomes GET after 302 and 303, and stays POST with its body after 307 and 308.
TEST(HttpClientRedirect, OtherRedirectsFollowUnlessSwitchedOff) {
    struct Case {
        std::string status;
        std::string secondRequestLine;
    };
    const Case cases[] = {
        {"302 Found", "GET /b HTTP/1.1"},
        {"303 See Other", "GET /b HTTP/1.1"},
        {"307 Temporary Redirect", "POST /b HTTP/1.1"},
        {"308 Permanent Redirect", "POST /b HTTP/1.1"},
    };
    for (const Case& c : cases) {
        RawServer server({RawReply::Http(c.status, "hop", "Location: /b\r\n"), RawReply::Ok("end")});
        HttpOptions options;
        options.url = server.Url("/a");
        options.method = HttpMethod::Post;
        options.bodyText = "x=1";
        EXPECT_EQ(SendHttpRequest(options), "end") << c.status;
        EXPECT_EQ(RequestLine(server.Request(1)), c.secondRequestLine) << c.status;

        // A new server is used so that the first request again meets the redirect reply. With
        // noAutoRedirect set, the 3xx body "hop" is the result and exactly one request is made.
        RawServer again({RawReply::Http(c.status, "hop", "Location: /b\r\n"), RawReply::Ok("end")});
        HttpOptions off;
        off.url = again.Url("/a");
        off.noAutoRedirect = true;
        EXPECT_EQ(SendHttpRequest(off), "hop") << c.status;
        EXPECT_EQ(again.RequestCount(), 1u);
    }
}

// A 301 without Location is returned as the answer. Each reader makes one request, so two in all.
TEST(HttpClientRedirect, ARedirectWithoutLocationIsTheAnswer) {
    RawServer server({RawReply::Http("301 Moved Permanently", "stay")});
    EXPECT_EQ(SendHttpRequest(server.Url("/")), "stay");
    EXPECT_EQ(PlainGet(server.Url("/")).body(), "stay");
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(HttpClientRedirect, OnlyHttpAndHttpsAreFollowed) {
    // A Location with any other scheme is not followed. Both readers return empty instead of the
    // 301's body "body", and the count of two shows one request each and no further request.
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        RawServer server(
            {RawReply::Http("301 Moved Permanently", "body", std::string("Location: ") + location + "\r\n")});
        EXPECT_EQ(SendHttpRequest(server.Url("/")), "") << location;
        EXPECT_EQ(PlainGet(server.Url("/")).body(), "") << location;
        EXPECT_EQ(server.RequestCount(), 2u);
    }
}

}  // namespace
}  // namespace xinglan::test
