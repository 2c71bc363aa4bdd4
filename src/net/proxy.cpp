/*
 * Decides which proxy, if any, a request takes. ReadProxyEnvironment reads the variables into a
 * ProxyEnvironment, and ProxyFor picks the scheme's proxy or falls back to all_proxy. NoProxyNames
 * then splits the no_proxy list and asks EntryNames about each entry. List and host are lowered
 * first, so matching ignores case.
 */
#include "net/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "net/numeric_host.h"
#include "net/transfer.h"

namespace xinglan::net_detail {
namespace {

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The first of the variables that is set to something; empty when none is.
std::string FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable set only to blanks counts as unset, so the next name is tried; the value
        // found is returned trimmed.
        if (value && !TrimSpace(value).empty()) return std::string(TrimSpace(value));
    }
    return {};
}

// Takes entry by value because the port and a leading "*." or "." are cut from it in place; host
// arrives lowered and without its trailing dot.
bool EntryNames(std::string entry, std::string_view host, int port) {
    if (entry == "*") return true;
    // An IPv4 range.
    if (const auto slash = entry.find('/'); slash != std::string::npos) {
        // Both sides must be plain dotted quads, so a host such as "10.1" or any name never
        // matches a range.
        const auto network = ParseDottedQuad(std::string_view(entry).substr(0, slash));
        const auto target = ParseDottedQuad(host);
        const std::string bits = entry.substr(slash + 1);
        if (!network || !target || bits.empty() || bits.size() > 2 ||
            !std::all_of(bits.begin(), bits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        const int prefix = std::stoi(bits);
        if (prefix > 32) return false;
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (*network & mask) == (*target & mask);
    }
    // The port is read after the last colon, so "example.test:8080" names that host at port 8080
    // only and fails for 443.
    if (const auto colon = entry.rfind(':'); colon != std::string::npos) {
        const std::string digits = entry.substr(colon + 1);
        entry.resize(colon);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(digits) != port) {
            return false;
        }
    }
    // Example: "*.example.test" becomes ".example.test", then "example.test"; a trailing dot is
    // dropped too, matching the host's form.
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) return false;
    if (host == entry) return true;
    // A suffix counts only at a label boundary: "a.example.test" matches "example.test" but
    // "badexample.test" does not.
    return host.size() > entry.size() && host.substr(host.size() - entry.size()) == entry &&
           host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

ProxyEnvironment ReadProxyEnvironment() {
    ProxyEnvironment environment;
    environment.http = FirstSet({"http_proxy"});
    environment.https = FirstSet({"https_proxy", "HTTPS_PROXY"});
    environment.all = FirstSet({"all_proxy", "ALL_PROXY"});
    environment.noProxy = FirstSet({"no_proxy", "NO_PROXY"});
    return environment;
}

std::string ProxyFor(const Address& address, const ProxyEnvironment& environment) {
    std::string proxy = address.https ? environment.https : environment.http;
    if (proxy.empty()) proxy = environment.all;
    // A no_proxy match overrides any configured proxy and returns empty, meaning direct.
    if (proxy.empty() || NoProxyNames(environment.noProxy, address.host, address.port)) return {};
    return proxy;
}

bool NoProxyNames(std::string_view noProxy, std::string_view host, int port) {
    const std::string list = Lowered(noProxy);
    std::string target = Lowered(host);
    // "internal.corp." is the same host as "internal.corp".
    if (!target.empty() && target.back() == '.') target.pop_back();
    std::size_t start = 0;
    while (start < list.size()) {
        // Commas, spaces and tabs all separate entries; the empty pieces left by runs of
        // separators are skipped.
        std::size_t end = list.find_first_of(", \t", start);
        if (end == std::string::npos) end = list.size();
        const std::string_view entry = TrimSpace(std::string_view(list).substr(start, end - start));
        if (!entry.empty() && EntryNames(std::string(entry), target, port)) return true;
        start = end + 1;
    }
    return false;
}

bool IsHttpProxy(std::string_view proxy) {
    const auto sep = proxy.find("://");
    // A proxy written without a scheme is taken as HTTP.
    if (sep == std::string_view::npos) return true;
    const std::string scheme = Lowered(TrimSpace(proxy.substr(0, sep)));
    return scheme == "http" || scheme == "https";
}

}  // namespace xinglan::net_detail
