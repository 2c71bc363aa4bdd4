/*
 * Sends one HTTP request described by HttpOptions and writes cookies, raw headers and the redirect
 * address back into the options; the URL helpers it relies on live here too. TrySendHttpRequest
 * runs one pass per moved-permanently hop. Each pass completes the caller's header text with
 * defaults and sends it through net_detail::Transfer, which itself follows the other redirect
 * codes. The pass then reads Location and Set-Cookie from the final headers. Cookies given in the
 * options are merged there and sent on the next hop. Both kinds of redirect share one hop count,
 * bounded by net_detail::kMaxRedirects.
 */
#include "net/http_client.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "net/transfer.h"

namespace xinglan {
namespace {

using net_detail::Address;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ToLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    size_t start = 0;
    // The loop runs once past the last separator so a trailing piece is kept; "a;;b;" split on ";"
    // yields "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) items.emplace_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return items;
}

// Lower-cased and trimmed, so " User-Agent :" compares equal to "user-agent"; a line without a
// colon gives an empty name, which matches no header looked for here.
std::string HeaderName(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : ToLower(TrimSpaces(line.substr(0, colon)));
}

// The agent named by the caller's headers, else the default one.
std::string UserAgentOf(std::string_view headers) {
    constexpr std::string_view kKey = "user-agent:";
    // The search runs on a lower-cased copy of the same length, so the offset found is valid in
    // the original text, whose value keeps its case.
    const auto at = ToLower(headers).find(kKey);
    if (at == std::string::npos) return std::string(kDefaultUserAgent);
    const auto start = at + kKey.size();
    const auto end = headers.find("\r\n", start);
    return std::string(TrimSpaces(headers.substr(start, end == std::string_view::npos ? end : end - start)));
}

// The address a moved-permanently answer leads to. A Location with no path
// of its own keeps the old path; one with a path is taken as it stands.
std::string MovedTo(std::string_view url, const Address& current, std::string_view location) {
    const auto sep = location.find("://");
    if (sep != std::string_view::npos && location.find_first_of("/?#", sep + 3) == std::string_view::npos) {
        return std::string(location) + UrlPath(url);
    }
    return net_detail::ResolveLocation(current, location);
}

}  // namespace

std::string UrlHost(std::string_view address, bool domainOnly, bool keepPort) {
    std::string text = ToLower(address);
    // The trailing slash guarantees a '/' after the host, so the substring below always has an
    // end.
    if (text.empty() || text.back() != '/') text += '/';
    const auto first = text.find_first_not_of(" \t");
    const std::string_view rest = std::string_view(text).substr(first == std::string::npos ? 0 : first);
    std::string_view scheme = "http://";
    if (rest.rfind("https://", 0) == 0) {
        scheme = "https://";
    } else if (rest.rfind("http://", 0) != 0) {
        text = "http://" + text;
    }
    const auto start = text.find(scheme) + scheme.size();
    std::string host = text.substr(start, text.find('/', start) - start);
    if (domainOnly) {
        const auto last = host.rfind('.');
        if (last != std::string::npos && last > 0) {
            const auto previous = host.rfind('.', last - 1);
            if (previous != std::string::npos) host = host.substr(previous + 1);
        }
    }
    if (!keepPort) host = host.substr(0, host.find(':'));
    return host;
}

int UrlPort(std::string_view address) {
    const std::string host = UrlHost(address, false, true);
    const auto colon = host.rfind(':');
    // Without an explicit port the scheme decides, tested on the untrimmed address.
    if (colon == std::string::npos) return ToLower(address).rfind("https", 0) == 0 ? 443 : 80;
    const std::string digits = host.substr(colon + 1);
    // One to five digits are accepted; anything else, such as ":abc", gives 0.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::stoi(digits);
}

std::string UrlPath(std::string_view address) {
    const std::string lower = ToLower(address);
    const std::string host = UrlHost(address);
    // The host starts where UrlHost took it from: after a leading scheme, so
    // a short host cannot be found inside the scheme, or at the start of an
    // address without one, whose query may hold "://" of its own.
    std::size_t from = lower.find_first_not_of(" \t");
    if (from == std::string::npos) from = 0;
    for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
        if (lower.compare(from, scheme.size(), scheme) == 0) {
            from += scheme.size();
            break;
        }
    }
    const auto at = lower.find(host, from);
    if (at == std::string::npos) return "/";
    const auto slash = address.find('/', at);
    return slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
}

std::string HeaderValue(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(TrimSpaces(line.substr(colon + 1)));
}

std::string MergeCookies(std::string& cookies, std::string& newCookies) {
    // Spaces are removed from both caller strings in place, so the callers see them changed.
    std::erase(cookies, ' ');
    std::erase(newCookies, ' ');
    std::vector<std::string> working = SplitNonEmpty(newCookies, ";");
    auto nameOf = [](const std::string& item) {
        return std::string(TrimSpaces(item.substr(0, item.find('='))));
    };
    // Old cookies join only when no new one has their name: "a=1; b=2" merged with "b=3" gives
    // "b=3; a=1".
    for (const std::string& old : SplitNonEmpty(cookies, ";")) {
        const std::string name = nameOf(old);
        if (std::none_of(working.begin(), working.end(),
                         [&](const std::string& w) { return nameOf(w) == name; })) {
            working.push_back(old);
        }
    }
    std::vector<std::string> kept;
    for (const std::string& item : working) {
        // A "name=deleted" item is dropped after the name check, so it also hides an old cookie of
        // that name; identical items are kept once.
        if (EndsWith(item, "=deleted")) continue;
        if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
    }
    std::string merged;
    for (const std::string& item : kept) {
        if (!merged.empty()) merged += "; ";
        merged += item;
    }
    cookies = merged;
    return merged;
}

std::string SendHttpRequest(std::string_view url) { return TrySendHttpRequest(url).body(); }

std::string SendHttpRequest(HttpOptions& options) { return TrySendHttpRequest(options).body(); }

FetchResult TrySendHttpRequest(std::string_view url) {
    HttpOptions options;
    options.url = std::string(url);
    return TrySendHttpRequest(options);
}

FetchResult TrySendHttpRequest(HttpOptions& o) {
    const bool post = o.method == HttpMethod::Post;
    const bool followOthers = !o.noAutoRedirect.value_or(false);
    const std::size_t maxBody = CurrentNetLimits().maxBodyBytes;
    std::string url = o.url;
    std::string addedCookieLine;  // the cookie line this routine appended to the caller's headers
    int hops = 0;

    for (;;) {
        std::string headers = o.headers.value_or(std::string());
        const std::string agent = UserAgentOf(headers);
        const auto parsed = net_detail::ParseAddress(url);
        if (!parsed) return FetchResult::Failed();

        // Defaults, each only when the caller's text lacks it. A redirect
        // sends the current cookies once instead of adding a second line.
        if (!addedCookieLine.empty() && EndsWith(headers, addedCookieLine)) {
            // Strips the cookie line appended on the previous pass, which came back through the
            // written-back headers, so the merged cookies replace it instead of adding a second
            // Cookie line.
            headers.resize(headers.size() - addedCookieLine.size());
        }
        // Referer goes first, without a leading CR LF when the text is empty, so each later
        // default can start with CR LF.
        if (!Contains(headers, "Referer:")) headers += (headers.empty() ? "" : "\r\n") + ("Referer: " + url);
        if (!Contains(headers, "Accept:")) headers += "\r\nAccept: */*";
        if (!Contains(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
        if (!Contains(headers, "Content-Type:"))
            headers += "\r\nContent-Type: application/x-www-form-urlencoded";
        addedCookieLine.clear();
        if (o.cookies && !o.cookies->empty()) {
            addedCookieLine = "\r\nCookie: " + *o.cookies;
            headers += addedCookieLine;
        }
        if (o.headers) *o.headers = headers;

        std::string body;
        if (post) {
            // A non-empty bodyBytes wins; otherwise bodyText is used, and a present bodyBytes
            // receives the body sent.
            body = (o.bodyBytes && !o.bodyBytes->empty()) ? *o.bodyBytes : o.bodyText.value_or(std::string());
            if (o.bodyBytes) *o.bodyBytes = body;
        }

        // The agent line goes first and the caller's user-agent lines are dropped from the rest,
        // so exactly one is sent.
        std::vector<std::string> lines{"User-Agent: " + agent};
        for (std::string& line : net_detail::SplitLines(headers)) {
            if (HeaderName(line) != "user-agent") lines.push_back(std::move(line));
        }

        // The transport follows 302, 303, 307 and 308 unless told not to;
        // moved-permanently is this routine's own business below.
        std::string received;
        const net_detail::BodySink sink = [&](std::string_view chunk, std::int64_t length) {
            if (received.size() + chunk.size() > maxBody) return false;
            // Space for the announced length is reserved at the first chunk, and only when that
            // length fits the size limit.
            if (received.empty() && length > 0 && static_cast<std::uint64_t>(length) <= maxBody) {
                received.reserve(static_cast<std::size_t>(length));
            }
            received.append(chunk);
            return true;
        };
        net_detail::Request request;
        request.address = *parsed;
        request.post = post;
        request.body = body;
        request.headerLines = std::move(lines);
        request.proxy = o.proxy;
        // Cookies the caller passes replace the store for this call: it
        // neither sends the stored ones nor keeps the new ones.
        request.cookieStore = !o.cookies.has_value();
        net_detail::Response response;
        for (;;) {
            request.redirectStatuses.clear();
            // Redirect codes go to the transport only while hops remain; past the limit the
            // redirect response itself comes back.
            if (followOthers && hops < net_detail::kMaxRedirects)
                request.redirectStatuses = {302, 303, 307, 308};
            response = net_detail::Transfer(request, sink);
            if (!response.ok) return FetchResult::Failed();
            if (!response.redirect) break;
            ++hops;
            auto next =
                net_detail::ParseAddress(net_detail::ResolveLocation(request.address, response.location));
            if (!next) return FetchResult::Failed();
            // A 303, or a 302 answering a POST, turns the next request into a GET without body;
            // 307 and 308 keep both.
            if (response.status == 303 || (response.status == 302 && request.post)) {
                request.post = false;
                request.body = {};
            }
            request.address = std::move(*next);
            // Drops whatever the sink gathered from the redirect response, so only the final body
            // is kept.
            received.clear();
        }

        std::string location;
        std::string cookiesSet;
        for (const std::string& line : net_detail::SplitLines(response.rawHeaders)) {
            const std::string name = HeaderName(line);
            if (name == "location") {
                location = HeaderValue(line);
            } else if (name == "set-cookie") {
                const std::string value = HeaderValue(line);
                // Keeps only the part before the first ';': "sid=9; Path=/" becomes "sid=9".
                const std::string cookie(TrimSpaces(std::string_view(value).substr(0, value.find(';'))));
                if (!cookie.empty()) cookiesSet += cookie + "; ";
            }
        }
        if (!cookiesSet.empty()) cookiesSet.resize(cookiesSet.size() - 2);
        if (o.rawHeaders) *o.rawHeaders = response.rawHeaders;
        if (o.cookies) MergeCookies(*o.cookies, cookiesSet);
        if (o.newCookies) *o.newCookies = cookiesSet;
        if (o.locationOut) *o.locationOut = location.empty() ? response.rawHeaders : location;

        // Returns unless this is a 301 with a Location and hops remain; a 301 without Location
        // returns its own body.
        if (response.status != 301 || location.empty() || hops >= net_detail::kMaxRedirects)
            return FetchResult::Body(std::move(received));
        ++hops;
        // The next URL is built from the address actually reached. Clearing locationOut keeps a
        // later failed pass from reporting this hop's address.
        url = MovedTo(url, request.address, location);
        if (o.locationOut) o.locationOut->clear();
    }
}

}  // namespace xinglan
