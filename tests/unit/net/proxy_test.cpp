// The system proxy: which variables are read, which hosts go direct, and
// that every kind of request really goes through it.

#include "net/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "net/download.h"
#include "net/http_client.h"
#include "net/plain_get.h"
#include "net/transfer.h"
#include "fetchers.h"
#include "support/raw_server.h"

namespace xinglan::test {
namespace {

using net_detail::ProxyEnvironment;

// Sets the proxy variables for a scope, every other one of them unset, and
// puts back what was there before. The environment is not thread-safe: these
// tests change it only while no request is running on another thread.
class ScopedProxyVariables {
public:
    // All eight names are saved and cleared first, and only then are the given values set. Each
    // case therefore sees exactly its own variables, whatever the test process inherited.
    explicit ScopedProxyVariables(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) {
            // The pointer from getenv may be invalidated by a later setenv or unsetenv, so the
            // value is copied into a string at once.
            const char* old = std::getenv(name);
            // nullopt marks a name that was unset, as opposed to one set to an empty value. The
            // destructor can then unset it instead of setting it to "".
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Every saved name is put back: set to its old value, or unset if it had none.
    ~ScopedProxyVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // Copying is deleted because two copies would both restore the same variables when destroyed.
    ScopedProxyVariables(const ScopedProxyVariables&) = delete;
    ScopedProxyVariables& operator=(const ScopedProxyVariables&) = delete;

private:
    // Both spellings of each name are here because the reader consults the lower-case and
    // upper-case forms.
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    // The map is filled by the constructor and read by the destructor, keyed by variable name.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Precondition: the address must parse, because the optional is dereferenced without a check.
net_detail::Address At(const std::string& address) { return *net_detail::ParseAddress(address); }

TEST(SystemProxy, ReadsTheVariablesAsCommandLineToolsDo) {
    struct Case {
        std::map<std::string, std::string> variables;
        ProxyEnvironment expected;
    };
    // ProxyEnvironment is listed as http, https, all, noProxy. In the last case the blank
    // lower-case https_proxy is passed over, so the upper-case value is taken with its spaces
    // trimmed to "s:2".
    const Case cases[] = {
        {{}, {}},
        {{{"http_proxy", "h:1"}, {"https_proxy", "s:2"}, {"all_proxy", "a:3"}, {"no_proxy", "n.test"}},
         {"h:1", "s:2", "a:3", "n.test"}},
        // Upper-case HTTP_PROXY can come from a request's "Proxy:" header
        // in a CGI program, so it is not read.
        {{{"HTTP_PROXY", "h:1"}}, {}},
        {{{"HTTPS_PROXY", "s:2"}, {"ALL_PROXY", "a:3"}, {"NO_PROXY", "n.test"}}, {"", "s:2", "a:3", "n.test"}},
        // The lower-case name wins.
        {{{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:1"}, {"no_proxy", "l.test"}, {"NO_PROXY", "u.test"}},
         {"", "lower:1", "", "l.test"}},
        // Blank counts as unset.
        {{{"https_proxy", "  "}, {"HTTPS_PROXY", " s:2 "}}, {"", "s:2", "", ""}},
    };
    // Each case's variables are in force only for one loop pass. The previous case's values have
    // already been put back by the destructor.
    for (const Case& c : cases) {
        ScopedProxyVariables variables(c.variables);
        const ProxyEnvironment read = net_detail::ReadProxyEnvironment();
        EXPECT_EQ(read.http, c.expected.http);
        EXPECT_EQ(read.https, c.expected.https);
        EXPECT_EQ(read.all, c.expected.all);
        EXPECT_EQ(read.noProxy, c.expected.noProxy);
    }
}

// http_proxy applies only to http, and https_proxy only to https. all_proxy covers a scheme whose
// own variable is empty, and it loses to that variable when both are set. A host listed in
// no_proxy gets "", which means direct.
TEST(SystemProxy, ChoosesByScheme) {
    struct Case {
        ProxyEnvironment environment;
        std::string address;
        std::string proxy;
    };
    const Case cases[] = {
        {{"h:1", "", "", ""}, "http://example.test/", "h:1"},
        {{"h:1", "", "", ""}, "https://example.test/", ""},
        {{"", "s:2", "", ""}, "https://example.test/", "s:2"},
        {{"", "s:2", "", ""}, "http://example.test/", ""},
        {{"", "", "socks5h://a:3", ""}, "http://example.test/", "socks5h://a:3"},
        {{"", "", "a:3", ""}, "https://example.test/", "a:3"},
        {{"h:1", "", "a:3", ""}, "http://example.test/", "h:1"},
        {{"h:1", "s:2", "a:3", "example.test"}, "https://www.example.test/", ""},
        {{"h:1", "s:2", "a:3", "example.test"}, "http://example.org/", "h:1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net_detail::ProxyFor(At(c.address), c.environment), c.proxy) << c.address;
    }
}

TEST(SystemProxy, NoProxyNamesHostsDomainsPortsAndRanges) {
    struct Case {
        std::string noProxy;
        std::string host;
        int port;
        bool direct;
    };
    const Case cases[] = {
        {"", "example.test", 80, false},
        {"*", "example.test", 80, true},
        {"example.test", "example.test", 80, true},
        {"example.test", "www.example.test", 80, true},
        {".example.test", "example.test", 80, true},
        {".example.test", "a.b.example.test", 80, true},
        {"*.example.test", "www.example.test", 80, true},
        {"example.test", "badexample.test", 80, false},
        {"www.example.test", "example.test", 80, false},
        {"EXAMPLE.Test", "example.test", 80, true},
        {"other.test, example.test", "example.test", 80, true},
        {"other.test example.test", "example.test", 80, true},
        {"other.test,,", "example.test", 80, false},
        {"example.test:8080", "example.test", 8080, true},
        {"example.test:8080", "example.test", 80, false},
        // A fully qualified host, with its root's dot.
        {"internal.corp", "internal.corp.", 80, true},
        {"internal.corp", "www.internal.corp.", 80, true},
        {".internal.corp", "internal.corp.", 80, true},
        {"internal.corp.", "internal.corp.", 80, true},
        {"internal.corp", "internal.corp..", 80, false},
        {"internal.corp", "corp.", 80, false},
        {"127.0.0.1", "127.0.0.1", 80, true},
        {"127.0.0.0/8", "127.1.2.3", 80, true},
        {"10.0.0.0/8", "127.0.0.1", 80, false},
        {"192.168.1.0/24", "192.168.1.77", 80, true},
        {"192.168.1.0/24", "192.168.2.1", 80, false},
        {"0.0.0.0/0", "8.8.8.8", 80, true},
        {"127.0.0.0/8", "localhost", 80, false},
        {"127.0.0.0/40", "127.0.0.1", 80, false},
        // Ranges are read in the plain form only, as hosts are.
        {"010.0.0.0/8", "10.1.2.3", 80, false},
        {"010.0.0.0/8", "8.1.2.3", 80, false},
    };
    // The list is quoted in the message so that an empty or blank list is visible.
    for (const Case& c : cases) {
        EXPECT_EQ(net_detail::NoProxyNames(c.noProxy, c.host, c.port), c.direct)
            << "'" << c.noProxy << "' " << c.host << ":" << c.port;
    }
}

// A value with no scheme, or with http or https in any case, is an HTTP proxy. socks4 and socks5h
// values are not.
TEST(SystemProxy, HttpAndSocksProxiesAreToldApart) {
    EXPECT_TRUE(net_detail::IsHttpProxy("proxy.test:3128"));
    EXPECT_TRUE(net_detail::IsHttpProxy("http://proxy.test:3128/"));
    EXPECT_TRUE(net_detail::IsHttpProxy("HTTPS://proxy.test"));
    EXPECT_FALSE(net_detail::IsHttpProxy("socks5h://proxy.test:1080"));
    EXPECT_FALSE(net_detail::IsHttpProxy("socks4://proxy.test:1080"));
}

// Returns the request's first line, up to the first CRLF, or the whole text if there is none.
std::string RequestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// The proxy is set both as a bare host:port and as a URL. Each fetcher must send the full address
// in its request line, which is the absolute form a proxy needs in order to know the target.
TEST(SystemProxy, EveryKindOfRequestGoesThroughIt) {
    RawServer proxy({RawReply::Ok("from the proxy")});
    const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
    for (const std::string& setting : {at, "http://" + at + "/"}) {
        ScopedProxyVariables variables({{"http_proxy", setting}});
        for (const Fetcher& f : kGetFetchers) {
            // The proxy server keeps every request across all fetchers and settings. The count
            // taken beforehand points at the request this fetcher just made.
            const std::size_t before = proxy.RequestCount();
            EXPECT_EQ(f.fetch("http://example.test/a?b=1"), "from the proxy") << f.name << " " << setting;
            EXPECT_EQ(RequestLine(proxy.Request(before)), "GET http://example.test/a?b=1 HTTP/1.1") << f.name;
        }
    }
}

TEST(SystemProxy, HttpsGoesThroughItInATunnel) {
    // The proxy refuses the CONNECT with 403, so no tunnel opens and every fetcher returns an
    // empty result.
    RawServer proxy({RawReply::Http("403 Forbidden", "")});
    ScopedProxyVariables variables({{"https_proxy", "127.0.0.1:" + std::to_string(proxy.port())}});
    for (const Fetcher& f : kGetFetchers) {
        const std::size_t before = proxy.RequestCount();
        EXPECT_EQ(f.fetch("https://example.test:8443/secret"), "") << f.name;
        EXPECT_EQ(RequestLine(proxy.Request(before)), "CONNECT example.test:8443 HTTP/1.1") << f.name;
        // The proxy learns the host and port, never the path or the headers.
        EXPECT_EQ(proxy.Request(before).find("secret"), std::string::npos) << f.name;
    }
}

TEST(SystemProxy, NoProxyAndUpperCaseHttpProxyGoDirect) {
    RawServer proxy({RawReply::Ok("from the proxy")});
    RawServer site({RawReply::Ok("from the site")});
    const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
    struct Case {
        std::map<std::string, std::string> variables;
        bool viaProxy;
    };
    const Case cases[] = {
        {{{"http_proxy", at}}, true},
        {{{"all_proxy", at}}, true},
        {{{"http_proxy", at}, {"no_proxy", "127.0.0.1"}}, false},
        {{{"all_proxy", at}, {"NO_PROXY", "localhost, 127.0.0.0/8"}}, false},
        {{{"http_proxy", at}, {"no_proxy", "*"}}, false},
        {{{"http_proxy", at}, {"no_proxy", "127.0.0.1:" + std::to_string(site.port())}}, false},
        {{{"HTTP_PROXY", at}}, false},
    };
    for (const Case& c : cases) {
        ScopedProxyVariables variables(c.variables);
        for (const Fetcher& f : kGetFetchers) {
            // Both counts are taken before the fetch, so the differences show which server
            // received this fetch's single request.
            const std::size_t proxied = proxy.RequestCount();
            const std::size_t direct = site.RequestCount();
            EXPECT_EQ(f.fetch(site.Url("/d")), c.viaProxy ? "from the proxy" : "from the site") << f.name;
            EXPECT_EQ(proxy.RequestCount() - proxied, c.viaProxy ? 1u : 0u) << f.name;
            EXPECT_EQ(site.RequestCount() - direct, c.viaProxy ? 0u : 1u) << f.name;
        }
    }
}

// 127.0.0.1 written in the forms a resolver also reads: had any of them been
// asked for, the loopback server (or the proxy) would have seen it.
TEST(SystemProxy, OddNumericHostsAreRefusedBeforeAnyRequest) {
    RawServer site({RawReply::Ok("reached")});
    RawServer proxy({RawReply::Ok("through the proxy")});
    const std::string port = std::to_string(site.port());
    const std::string forms[] = {"0177.0.0.1", "0x7f.0.0.1", "127.1",      "127.0.1",  "2130706433",
                                 "0x7f000001", "017700000001", "127.000.000.001", "0x7f.0.1"};
    // Direct, then through a proxy whose no_proxy range a misread host would
    // fall out of.
    const std::map<std::string, std::string> settings[] = {
        {},
        {{"http_proxy", "127.0.0.1:" + std::to_string(proxy.port())}, {"no_proxy", "127.0.0.0/8"}},
    };
    // Every fetcher tries every form under both settings. Both servers then counting zero requests
    // shows that each form was refused before a connection, whether direct or through the proxy.
    for (const auto& setting : settings) {
        ScopedProxyVariables variables(setting);
        for (const std::string& host : forms) {
            for (const Fetcher& f : kGetFetchers)
                EXPECT_EQ(f.fetch("http://" + host + ":" + port + "/x"), "") << f.name << " " << host;
        }
    }
    EXPECT_EQ(site.RequestCount(), 0u);
    EXPECT_EQ(proxy.RequestCount(), 0u);
    // The plain form of the same address is reached, straight past the proxy.
    ScopedProxyVariables variables(settings[1]);
    for (const Fetcher& f : kGetFetchers) EXPECT_EQ(f.fetch(site.Url("/x")), "reached") << f.name;
    EXPECT_EQ(proxy.RequestCount(), 0u);
}

// The proxy in HttpOptions overrides http_proxy from the environment. An empty string counts as
// set and means "connect directly".
TEST(SystemProxy, TheRoutinesOwnProxyTakesPrecedence) {
    RawServer system({RawReply::Ok("from the system proxy")});
    RawServer own({RawReply::Ok("from the own proxy")});
    RawServer site({RawReply::Ok("from the site")});
    ScopedProxyVariables variables({{"http_proxy", "127.0.0.1:" + std::to_string(system.port())}});
    HttpOptions options;
    options.url = site.Url("/p");
    options.proxy = "127.0.0.1:" + std::to_string(own.port());
    EXPECT_EQ(SendHttpRequest(options), "from the own proxy");
    // Present but empty: no proxy at all.
    options.proxy = "";
    EXPECT_EQ(SendHttpRequest(options), "from the site");
    // The system proxy received neither of the two requests.
    EXPECT_EQ(system.RequestCount(), 0u);
}

}  // namespace
}  // namespace xinglan::test
