// The address and header helpers of the request routine.

#include <gtest/gtest.h>

#include "net/http_client.h"

namespace xinglan {
namespace {

// Each case gives the two flags passed to UrlHost and the host it should return.
struct HostCase {
    const char* address;
    bool domainOnly;
    bool keepPort;
    const char* host;
};

TEST(UrlHost, SplitsTheHostOutOfAnAddress) {
    const HostCase cases[] = {
        {"http://example.test/a/b.html?x=1", false, false, "example.test"},
        {"https://example.test:8443/p", false, false, "example.test"},
        {"https://example.test:8443/p", false, true, "example.test:8443"},
        {"example.test/p", false, false, "example.test"},
        {"example.test", false, false, "example.test"},
        {"HTTP://Example.TEST/Path", false, false, "example.test"},
        {"http://www.sub.example.test/x", true, false, "example.test"},
        {"http://www.example.test:81/x", true, true, "example.test:81"},
        {"http://localhost:81/", true, false, "localhost"},
        {"example.test/?next=http://other.test/", false, false, "example.test"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.address, c.domainOnly, c.keepPort), c.host)
            << c.address << " domainOnly=" << c.domainOnly << " keepPort=" << c.keepPort;
    }
}

// A port that is empty or not a number gives 0. An address with no scheme defaults to 80, as http
// does.
TEST(UrlPort, TakesTheExplicitPortElseTheSchemeDefault) {
    const std::pair<const char*, int> cases[] = {
        {"http://example.test/a", 80},   {"https://example.test:8443/p", 8443},
        {"https://example.test/", 443},  {"HTTPS://example.test", 443},
        {"example.test:8080/p", 8080},   {"example.test/p", 80},
        {"http://example.test:abc/", 0}, {"http://example.test:/", 0},
    };
    for (const auto& [address, port] : cases) EXPECT_EQ(UrlPort(address), port) << address;
}

// The path is everything from the first '/' after the host, with its case kept, or "/" when there
// is none. A scheme-like text in the query is never taken for the host.
TEST(UrlPath, KeepsPathAndQueryAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.test/a/b.html?x=1", "/a/b.html?x=1"},
        {"http://example.test", "/"},
        {"https://example.test:8443/p", "/p"},
        {"example.test/p", "/p"},
        {"http://Example.Test/A/B?Q=Z", "/A/B?Q=Z"},
        // A one-letter host also occurs inside the scheme.
        {"http://t/x", "/x"},
        {"http://h:81/y", "/y"},
        // Without a scheme the host is at the start, whatever the query holds.
        {"example.test/r?u=http://b.test", "/r?u=http://b.test"},
        {"example.test/r?u=https://example.test/x", "/r?u=https://example.test/x"},
        {"http://a.test/r?u=http://b.test/c", "/r?u=http://b.test/c"},
        {"HTTPS://A.test/x?y=z://w", "/x?y=z://w"},
    };
    for (const auto& [address, path] : cases) EXPECT_EQ(UrlPath(address), path) << address;
}

// Only the first colon splits, so "Date: 12:30" keeps its second colon. A line with no colon, or
// nothing after the colon, gives an empty string.
TEST(HeaderValue, IsTheTrimmedTextAfterTheFirstColon) {
    EXPECT_EQ(HeaderValue("Location: http://new.test "), "http://new.test");
    EXPECT_EQ(HeaderValue("Set-Cookie:a=1"), "a=1");
    EXPECT_EQ(HeaderValue("Date: 12:30"), "12:30");
    EXPECT_EQ(HeaderValue("no colon here"), "");
    EXPECT_EQ(HeaderValue("Empty:"), "");
}

// Both cookie strings are in/out parameters. merged is the return value and also the new first
// argument, and newAfter is what the second argument holds afterwards.
struct CookieCase {
    const char* oldCookies;
    const char* newCookies;
    const char* merged;
    const char* newAfter;
};

// Fresh cookies come first, then old ones whose names are not among them. A fresh item valued
// "deleted" removes its name, duplicate old items collapse to one, and a nameless item like "flag"
// follows the fresh ones. The fresh string is rewritten without the space after ';', so "a=1; b=2"
// becomes "a=1;b=2".
TEST(MergeCookies, PutsNewCookiesFirstAndDropsDeletedOnes) {
    const CookieCase cases[] = {
        {"b=9; c=3", "a=1; b=2", "a=1; b=2; c=3", "a=1;b=2"},
        {"a=1; c=3", "c=deleted", "a=1", "c=deleted"},
        {"a=1", "", "a=1", ""},
        {"", "", "", ""},
        {"", "a=1; b=2", "a=1; b=2", "a=1;b=2"},
        {"a=1; a=1", "", "a=1", ""},
        {"flag", "y=2", "y=2; flag", "y=2"},
        // Names compare with case.
        {"A=1", "a=2", "a=2; A=1", "a=2"},
        // A name is compared, not the whole item.
        {"s=old value", "s=new", "s=new", "s=new"},
    };
    for (const auto& c : cases) {
        std::string cookies = c.oldCookies;
        std::string fresh = c.newCookies;
        EXPECT_EQ(MergeCookies(cookies, fresh), c.merged) << c.oldCookies << " + " << c.newCookies;
        EXPECT_EQ(cookies, c.merged);
        EXPECT_EQ(fresh, c.newAfter);
    }
}

}  // namespace
}  // namespace xinglan
