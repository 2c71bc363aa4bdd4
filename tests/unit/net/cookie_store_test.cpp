// The run's cookie store: what a site sets comes back to it on later
// requests of every kind, by the usual domain, path, expiry and secure rules.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "net/download.h"
#include "net/http_client.h"
#include "net/plain_get.h"
#include "net/transfer.h"
#include "fetchers.h"
#include "support/raw_server.h"
#include "wire.h"

namespace xinglan::test {
namespace {

// The value of the request's Cookie line; nullopt when it has none.
std::optional<std::string> CookieLine(const std::string& request) {
    const auto at = request.find("\r\nCookie: ");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + 10;
    return request.substr(start, request.find("\r\n", start) - start);
}

// The request's target, as in its request line.
std::string TargetOf(const std::string& request) {
    const auto start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// A site that guards its data with a session cookie: /login and the
// redirects hand it out, /data answers 403 without it.
RawReply GuardedSite(const std::string& request, std::size_t) {
    const std::string target = TargetOf(request);
    if (target == "/login") return RawReply::Ok("welcome", "Set-Cookie: sid=s3cr3t; Path=/; HttpOnly\r\n");
    if (target == "/moved") {
        return RawReply::Http("302 Found", "", "Location: /data\r\nSet-Cookie: sid=s3cr3t; Path=/\r\n");
    }
    if (target == "/moved-for-good") {
        return RawReply::Http("301 Moved Permanently", "",
                              "Location: /data\r\nSet-Cookie: sid=s3cr3t; Path=/\r\n");
    }
    if (CookieLine(request) == std::optional<std::string>("sid=s3cr3t")) return RawReply::Ok("the data");
    return RawReply::Http("403 Forbidden", "no session");
}

TEST(CookieStore, ACookieSetByOnePageIsSentToTheNext) {
    RawServer site(GuardedSite);
    for (const Fetcher& f : kGetFetchers) {
        ClearCookieStore();
        EXPECT_EQ(f.fetch(site.Url("/data")), "no session") << f.name;
        EXPECT_EQ(f.fetch(site.Url("/login")), "welcome") << f.name;
        EXPECT_EQ(f.fetch(site.Url("/data")), "the data") << f.name;
    }
}

TEST(CookieStore, ACookieSetByARedirectGoesWithTheFollowedRequest) {
    RawServer site(GuardedSite);
    for (const Fetcher& f : kGetFetchers) {
        for (const char* start : {"/moved", "/moved-for-good"}) {
            ClearCookieStore();
            EXPECT_EQ(f.fetch(site.Url(start)), "the data") << f.name << " " << start;
        }
    }
}

TEST(CookieStore, TheStoreIsSharedByEveryKindOfRequest) {
    RawServer site(GuardedSite);
    EXPECT_EQ(SendHttpRequest(site.Url("/login")), "welcome");
    EXPECT_EQ(PlainGet(site.Url("/data")).body(), "the data");
    ClearCookieStore();
    EXPECT_EQ(PlainGet(site.Url("/data")).body(), "no session");
}

TEST(CookieStore, StoredCookiesGoRightAfterHostAndLeaveTheRoutinesOrderAlone) {
    RawServer site({RawReply::Ok("in", "Set-Cookie: sid=1; Path=/\r\n"), RawReply::Ok("again")});
    PlainGet(site.Url("/in")).body();
    const std::string url = site.Url("/page");
    EXPECT_EQ(SendHttpRequest(url), "again");
    EXPECT_EQ(site.Request(1),
              Wire("GET /page HTTP/1.1",
                   {HostLine(site), "Cookie: sid=1", DefaultAgentLine(), "Referer: " + url, "Accept: */*",
                    "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded"}));
}

TEST(CookieStore, TheCallersOwnCookiesReplaceTheStoreForThatCall) {
    RawServer site({RawReply::Ok("in", "Set-Cookie: sid=1; Path=/\r\n"),
                    RawReply::Ok("own", "Set-Cookie: fresh=2; Path=/\r\n"), RawReply::Ok("later")});
    PlainGet(site.Url("/in")).body();
    HttpOptions options;
    options.url = site.Url("/own");
    options.cookies = "mine=1";
    EXPECT_EQ(SendHttpRequest(options), "own");
    // Only the caller's cookies, in the routine's own place at the end.
    EXPECT_EQ(site.Request(1),
              Wire("GET /own HTTP/1.1",
                   {HostLine(site), DefaultAgentLine(), "Referer: " + options.url, "Accept: */*",
                    "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
                    "Cookie: mine=1"}));
    EXPECT_EQ(*options.cookies, "fresh=2; mine=1");
    // What that response set stayed with the caller; the store still has
    // only its own cookie.
    PlainGet(site.Url("/later")).body();
    EXPECT_EQ(CookieLine(site.Request(2)), std::optional<std::string>("sid=1"));
}

TEST(CookieStore, TheCallersOwnCookiesNeverStartAJarOfTheirOwn) {
    // On a fresh thread, so the request starts on a handle that never saw
    // the store: the routine's own cookie line must stay the only one.
    RawServer site({RawReply::Ok("x", "Set-Cookie: fresh=2; Path=/\r\n")});
    std::thread([&] {
        HttpOptions options;
        options.url = site.Url("/own");
        options.cookies = "mine=1";
        SendHttpRequest(options);
        SendHttpRequest(options);
    }).join();
    ASSERT_EQ(site.RequestCount(), 2u);
    const std::string second = site.Request(1);
    EXPECT_EQ(CookieLine(second), std::optional<std::string>("fresh=2; mine=1"));
    EXPECT_EQ(second.find("Cookie:"), second.rfind("Cookie:"));
}

// The rules, through a proxy so that the test can use any host name: every
// request reaches the proxy as "GET http://host/path", and its answer sets
// the cookies the step names.
struct Step {
    std::string address;
    std::string setCookies;                  // header lines the answer carries
    std::optional<std::string> cookiesSent;  // the Cookie line the request must carry
};

struct RuleCase {
    const char* name;
    std::vector<Step> steps;
};

void Play(const RuleCase& c) {
    std::vector<std::string> answers;
    for (const Step& step : c.steps) answers.push_back(step.setCookies);
    RawServer proxy([&](const std::string&, std::size_t index) {
        return RawReply::Ok("x", index < answers.size() ? answers[index] : std::string());
    });
    ClearCookieStore();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        net_detail::Request request;
        request.address = *net_detail::ParseAddress(step.address);
        request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
        ASSERT_TRUE(net_detail::Transfer(request, {}).ok) << c.name << " step " << i;
        const std::string sent = proxy.Request(i);
        ASSERT_EQ(TargetOf(sent), step.address) << c.name << " step " << i;
        EXPECT_EQ(CookieLine(sent), step.cookiesSent) << c.name << " step " << i << ": " << step.address;
    }
}

TEST(CookieStore, FollowsDomainPathExpiryAndSecureRules) {
    const std::optional<std::string> none;
    const RuleCase cases[] = {
        {"a host-only cookie stays with its host",
         {{"http://a.example.test/", "Set-Cookie: h=1\r\n", none},
          {"http://a.example.test/x", "", "h=1"},
          {"http://b.example.test/", "", none},
          {"http://example.test/", "", none}}},
        {"a domain cookie goes to the domain and below it",
         {{"http://a.example.test/", "Set-Cookie: d=1; Domain=example.test\r\n", none},
          {"http://b.example.test/", "", "d=1"},
          {"http://example.test/", "", "d=1"},
          {"http://notexample.test/", "", none},
          {"http://example.org/", "", none}}},
        {"a domain the host is not under is refused",
         {{"http://a.example.test/", "Set-Cookie: x=1; Domain=other.test\r\n", none},
          {"http://other.test/", "", none},
          {"http://a.example.test/", "", none}}},
        {"a path cookie goes to that path and below it",
         {{"http://example.test/app/login", "Set-Cookie: p=1; Path=/app\r\n", none},
          {"http://example.test/app", "", "p=1"},
          {"http://example.test/app/x/y?q=1", "", "p=1"},
          {"http://example.test/apple", "", none},
          {"http://example.test/", "", none}}},
        {"without a path the directory of the page is the path",
         {{"http://example.test/dir/page.html", "Set-Cookie: q=1\r\n", none},
          {"http://example.test/dir/other.html", "", "q=1"},
          {"http://example.test/other.html", "", none}}},
        {"the more specific path comes first",
         {{"http://example.test/a/b/c", "Set-Cookie: wide=1; Path=/\r\nSet-Cookie: deep=2; Path=/a/b\r\n", none},
          {"http://example.test/a/b/d", "", "deep=2; wide=1"}}},
        {"a later value replaces the earlier one",
         {{"http://example.test/", "Set-Cookie: v=1\r\n", none},
          {"http://example.test/", "Set-Cookie: v=2\r\n", "v=1"},
          {"http://example.test/", "", "v=2"}}},
        {"expired cookies are dropped and expiry deletes",
         {{"http://example.test/d/",
           "Set-Cookie: k=1; Path=/d\r\nSet-Cookie: old=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT\r\n"
           "Set-Cookie: zero=1; Max-Age=0\r\nSet-Cookie: long=1; Path=/; Max-Age=86400\r\n",
           none},
          {"http://example.test/d/", "Set-Cookie: k=gone; Path=/d; Max-Age=0\r\n", "k=1; long=1"},
          {"http://example.test/d/", "", "long=1"}}},
        {"a secure cookie is neither taken nor sent over plain http",
         {{"http://example.test/", "Set-Cookie: s=1; Secure\r\nSet-Cookie: plain=1\r\n", none},
          {"http://example.test/", "", "plain=1"}}},
    };
    for (const RuleCase& c : cases) Play(c);
}

TEST(CookieStore, ThreadsKeepTheirOwnCookiesApart) {
    // Each thread logs in under its own path and must get its own value back
    // on every later request, while the others do the same at once.
    RawServer site([](const std::string& request, std::size_t) {
        const std::string target = TargetOf(request);  // "/t<i>/login?n=<n>" or "/t<i>/check?n=<n>"
        const std::string dir = target.substr(0, target.find('/', 1));
        const std::string n = target.substr(target.find("?n=") + 3);
        if (target.find("/login") != std::string::npos) {
            return RawReply::Ok("in", "Set-Cookie: v=" + dir.substr(1) + "-" + n + "; Path=" + dir + "\r\n");
        }
        return RawReply::Ok(CookieLine(request).value_or("none"));
    });
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string dir = "/t" + std::to_string(t);
            for (int n = 0; n < kRounds; ++n) {
                const std::string suffix = "?n=" + std::to_string(n);
                const std::string expected = "v=t" + std::to_string(t) + "-" + std::to_string(n);
                if (PlainGet(site.Url(dir + "/login" + suffix)).body() != "in") ++wrong;
                if (PlainGet(site.Url(dir + "/check" + suffix)).body() != expected) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace xinglan::test
