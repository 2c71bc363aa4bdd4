#pragma once
// The one place where the net layer talks to libcurl. Every request of the
// program goes through Transfer(): http and https only, a connect time-out, a
// stall time-out and a low-speed limit, the thread's stop token, the system
// proxy (net/proxy.h), the run's cookie store, and one libcurl handle per
// thread that is reused so consecutive requests to a host keep their
// connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// Limits that hold for every request of the process.
struct NetLimits {
    std::chrono::milliseconds connectTimeout{15000};
    // No byte received or sent for this long ends the request.
    std::chrono::milliseconds stallTimeout{30000};
    // Fewer than lowSpeedBytes received and sent (headers included) in a
    // lowSpeedWindow, counted window after window from the start, ends the
    // request the same way: a server that drips bytes cannot hold it.
    std::size_t lowSpeedBytes = 1024;
    std::chrono::milliseconds lowSpeedWindow{30000};
    // Largest body kept in memory; a longer one makes the request fail.
    std::size_t maxBodyBytes = std::size_t{128} << 20;
};

NetLimits CurrentNetLimits();
void SetNetLimits(const NetLimits& limits);

// Sets the limits for a scope (tests shorten the time-outs) and restores the
// previous ones afterwards.
class ScopedNetLimits {
public:
    explicit ScopedNetLimits(const NetLimits& limits);
    ~ScopedNetLimits();
    ScopedNetLimits(const ScopedNetLimits&) = delete;
    ScopedNetLimits& operator=(const ScopedNetLimits&) = delete;

private:
    NetLimits previous_;
};

// Forgets every cookie sites have set during the run. The store lives in
// memory only and is never written anywhere.
void ClearCookieStore();

namespace net_detail {

// An address split the way the request routine sees it. Only http and https
// addresses with a plain host name and a valid port parse; a host that is a
// number parses only as four plain decimal parts (net/numeric_host.h).
struct Address {
    bool https = false;
    std::string host;  // lower case, no port
    int port = 80;
    std::string target;          // path and query, starting with "/", sent as it stands
    std::string Origin() const;  // scheme, host and port: what the connection is made to
    std::string Text() const;    // Origin() + target
};

std::optional<Address> ParseAddress(std::string_view address);

// The address a redirect leads to: an absolute Location as it stands, a
// relative one resolved against `current`.
std::string ResolveLocation(const Address& current, std::string_view location);

// The value of the first header line named `name` (any case) in a raw header
// block, trimmed; nullopt when there is none.
std::optional<std::string> FindHeader(std::string_view rawHeaders, std::string_view name);

// Lines of a header text, split at CR, LF or CR LF, empty lines dropped.
std::vector<std::string> SplitLines(std::string_view text);

struct Request {
    Address address;
    bool post = false;
    std::string_view body;
    // Header lines sent after Host, in this order and nothing else of
    // libcurl's own except Content-Length and connection handling.
    std::vector<std::string> headerLines;
    // None: the system proxy. A value: the caller's own HTTP proxy (host:port)
    // for http addresses; https addresses and an empty value go direct.
    std::optional<std::string> proxy;
    // Whether the run's cookie store sends its cookies for this address and
    // keeps the ones the response sets.
    bool cookieStore = true;
    // Responses with these statuses and a Location header are redirects the
    // caller follows: their bodies are not passed on.
    std::vector<long> redirectStatuses;
    std::size_t maxChunk = 16384;  // largest piece handed to the sink
    // The sink gets the body as sent, decoded from the gzip or deflate the
    // headers asked for; its length is then unknown (-1) to the sink.
    bool decodeContent = false;
    // The final answer's body is never read: the request ends, as a
    // complete response, once its headers are in.
    bool headersOnly = false;
};

struct Response {
    bool ok = false;       // a complete response arrived
    bool stopped = false;  // the thread's stop token ended the request
    long status = 0;
    std::string rawHeaders;  // the final response's status line and header lines, as received
    bool redirect = false;   // status among redirectStatuses with a Location
    std::string location;    // the Location header's value, trimmed
};

// Receives the body piece by piece with the announced length (-1 when none
// was announced); returning false ends the request as a failure.
using BodySink = std::function<bool(std::string_view chunk, std::int64_t contentLength)>;

Response Transfer(const Request& request, const BodySink& sink);

// Redirects followed in a row before the last answer is taken as it is.
inline constexpr int kMaxRedirects = 10;

// GET that follows every redirect (up to kMaxRedirects), for the plain GET and
// the downloader. The sink sees only the final response's body.
Response GetFollowing(std::string_view address, const std::vector<std::string>& headerLines,
                      const BodySink& sink, std::size_t maxChunk, bool decodeContent = false,
                      bool headersOnly = false);

}  // namespace net_detail
}  // namespace xinglan
