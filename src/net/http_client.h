#pragma once
// The full HTTP request routine (`HttpClient`): one blocking call sends a
// GET or POST with a fixed set of request headers, reads the whole body and
// the raw response headers, collects cookies and the redirect address, and
// follows a moved-permanently answer itself. Safe to call from any thread; it honours
// the thread's stop token (net/stop.h) and the limits of net/transfer.h.

#include <optional>
#include <string>
#include <string_view>

#include "net/fetch_result.h"

namespace xinglan {

enum class HttpMethod { Get = 0, Post = 1 };

// The routine's options. An option is present when the caller set it at all,
// whatever its value; omitted options behave differently from empty ones and
// out options are written only when present. Passed by reference so the
// in/out options come back.
struct HttpOptions {
    std::string url;                         // "http://" is assumed without a scheme
    std::optional<HttpMethod> method;        // GET when omitted
    std::optional<std::string> bodyText;     // POST body when bodyBytes is empty
    std::optional<std::string> cookies;      // in/out: "n=v; n=v"; present: cookies are managed here,
                                             // omitted: the run's cookie store applies
    std::optional<std::string> newCookies;   // out: the cookies this response set
    std::optional<std::string> headers;      // in/out: extra lines (CR LF); defaults are appended
    std::optional<std::string> locationOut;  // out: the Location value, else the raw headers
    std::optional<bool> noAutoRedirect;      // true: 302, 303, 307 and 308 are not followed
    std::optional<std::string> bodyBytes;    // in/out: the POST body; filled from bodyText when empty
    std::optional<std::string> proxy;        // host:port of an HTTP proxy; omitted: the system proxy
    std::optional<std::string> rawHeaders;   // out: status line and header lines, whole
};

// `HttpClient`: the response body exactly as received, or empty bytes on any
// failure.
std::string SendHttpRequest(HttpOptions& options);

// GET of `url` with every other option omitted.
std::string SendHttpRequest(std::string_view url);

// The same requests for callers that tell a failure from an empty body.
FetchResult TrySendHttpRequest(HttpOptions& options);
FetchResult TrySendHttpRequest(std::string_view url);

// The user agent sent when the caller's headers name none.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 7KMVB; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

// Host name of an address, lower case; `domainOnly` keeps the last two labels,
// `keepPort` keeps a ":port".
std::string UrlHost(std::string_view address, bool domainOnly = false, bool keepPort = false);
// The port of an address: the explicit one, else 443 for https and 80
// otherwise; 0 when the explicit port is not a number.
int UrlPort(std::string_view address);
// Path and query of an address, starting with "/".
std::string UrlPath(std::string_view address);
// The text after the first colon of a header line, trimmed of spaces.
std::string HeaderValue(std::string_view line);
// Merges `newCookies` into `cookies`: the new ones first, in order, then the
// old ones whose names were not set again; "name=deleted" drops a cookie.
// Both texts are left without spaces before the merge; the result is also
// left in `cookies`.
std::string MergeCookies(std::string& cookies, std::string& newCookies);

}  // namespace xinglan
