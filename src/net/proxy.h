#pragma once
// The system proxy, read from the environment the way command-line tools
// read it: http_proxy for http addresses, https_proxy (or HTTPS_PROXY) for
// https ones, all_proxy (or ALL_PROXY) for either when the scheme has none,
// and no_proxy (or NO_PROXY) for the hosts that go direct. The lower-case
// name wins when both are set. Upper-case HTTP_PROXY is ignored, as curl
// ignores it: a CGI program gets it from a request's "Proxy:" header.

#include <string>
#include <string_view>

namespace xinglan::net_detail {

struct Address;

struct ProxyEnvironment {
    std::string http;
    std::string https;
    std::string all;
    std::string noProxy;
};

ProxyEnvironment ReadProxyEnvironment();

// The proxy `address` goes through under `environment`, as a proxy address
// for libcurl ("host:port", "http://host:port", "socks5h://host:port"...);
// empty: direct.
std::string ProxyFor(const Address& address, const ProxyEnvironment& environment);

// Whether a no_proxy list names the host: "*" names every host; an entry
// names its host and the hosts below it ("example.test", ".example.test" and
// "*.example.test" all name a.example.test); "host:port" names that port only;
// "a.b.c.d/n" names an IPv4 range. Entries are separated by commas or spaces.
bool NoProxyNames(std::string_view noProxy, std::string_view host, int port);

// Whether requests to the proxy are HTTP (a plain http request then goes to
// it with the whole address as its target); false for SOCKS.
bool IsHttpProxy(std::string_view proxy);

}  // namespace xinglan::net_detail
