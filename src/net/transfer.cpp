#include "net/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <stop_token>

#include "net/http_client.h"
#include "net/mirrors.h"
#include "net/numeric_host.h"
#include "net/proxy.h"
#include "net/stop.h"

namespace xinglan {
namespace {

using net_detail::BodySink;
using net_detail::FindHeader;
using net_detail::Request;

std::atomic<std::int64_t> gConnectMs{NetLimits{}.connectTimeout.count()};
std::atomic<std::int64_t> gStallMs{NetLimits{}.stallTimeout.count()};
std::atomic<std::size_t> gMaxBody{NetLimits{}.maxBodyBytes};
std::atomic<std::size_t> gLowSpeedBytes{NetLimits{}.lowSpeedBytes};
std::atomic<std::int64_t> gLowSpeedMs{NetLimits{}.lowSpeedWindow.count()};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The run's cookies: one libcurl share that every thread's handle attaches
// to, guarded by libcurl's lock callbacks since up to a few threads transfer
// at once.
struct CookieShare {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    CookieShare() {
        GlobalInit();
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<CookieShare*>(user)->locks[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<CookieShare*>(user)->locks[data].unlock();
    }
};

// Never freed: workers still transferring when the process ends hold it.
CookieShare& Cookies() {
    static CookieShare* cookies = new CookieShare;
    return *cookies;
}

// The easy handle and the multi handle that owns its connection cache, one
// pair per thread. Driving the easy handle through our own multi loop lets a
// stop wake the wait at once instead of at libcurl's next one-second tick.
struct ThreadCurl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    bool busy = false;
    ThreadCurl() {
        GlobalInit();
        easy = curl_easy_init();
        multi = curl_multi_init();
        // Turns libcurl's cookie engine on for the handle's life (resets keep
        // it) with no cookie file, whose name list a reset would leak; the
        // share then takes the place of the handle's own empty jar.
        if (easy && Cookies().share) {
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, "Set-Cookie:");
            curl_easy_setopt(easy, CURLOPT_SHARE, Cookies().share);
        }
    }
    ~ThreadCurl() {
        if (multi) curl_multi_cleanup(multi);
        if (easy) curl_easy_cleanup(easy);
    }
    ThreadCurl(const ThreadCurl&) = delete;
    ThreadCurl& operator=(const ThreadCurl&) = delete;
};

ThreadCurl& Curl() {
    thread_local ThreadCurl handles;
    return handles;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsSchemeToken(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool IsHostName(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

struct TransferState {
    const Request* request = nullptr;
    const BodySink* sink = nullptr;
    CURL* easy = nullptr;
    std::string rawHeaders;
    bool bodyDecided = false;  // whether this response's body goes to the sink is known
    bool passBody = true;
    bool sinkRefused = false;
    bool headersTaken = false;  // ended at the body on purpose (Request::headersOnly)
    // A mirror's error answer (4xx, 5xx) ends the request before its body
    // reaches the sink: the next address is asked instead.
    bool refuseErrorAnswer = false;
    bool errorAnswer = false;
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t headerBytes = 0;  // libcurl's own counts leave the headers out
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const std::string_view line(data, size * count);
    state->lastActivity = std::chrono::steady_clock::now();
    state->headerBytes += static_cast<curl_off_t>(line.size());
    // A new status line starts a new response (an interim 1xx or a proxy's
    // CONNECT answer came before): only the final one is kept.
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        state->rawHeaders.clear();
        state->bodyDecided = false;
    }
    state->rawHeaders.append(line);
    if (state->refuseErrorAnswer && (line == "\r\n" || line == "\n")) {
        long status = 0;
        curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
        // An interim answer goes on to the final one.
        if (status >= 200 && status < 400) state->refuseErrorAnswer = false;
        if (status >= 400) {
            state->errorAnswer = true;
            return 0;
        }
    }
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t total = size * count;
    state->lastActivity = std::chrono::steady_clock::now();
    if (CurrentStopToken().stop_requested()) return 0;
    if (!state->bodyDecided) {
        long status = 0;
        curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
        const auto& statuses = state->request->redirectStatuses;
        const bool redirect = std::find(statuses.begin(), statuses.end(), status) != statuses.end() &&
                              FindHeader(state->rawHeaders, "Location").has_value();
        state->passBody = !redirect;
        state->bodyDecided = true;
    }
    if (state->passBody && state->request->headersOnly) {
        state->headersTaken = true;
        return 0;
    }
    if (!state->passBody || !state->sink || !*state->sink) return total;
    curl_off_t length = -1;
    curl_easy_getinfo(state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // The announced length counts the encoded bytes, not these.
    if (state->request->decodeContent) {
        const auto encoding = FindHeader(state->rawHeaders, "Content-Encoding");
        if (encoding && !encoding->empty() && *encoding != "identity") length = -1;
    }
    const size_t step = std::max<size_t>(1, state->request->maxChunk);
    for (size_t at = 0; at < total; at += step) {
        if (!(*state->sink)(std::string_view(data + at, std::min(step, total - at)), length)) {
            state->sinkRefused = true;
            return 0;
        }
    }
    return total;
}

int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return CurrentStopToken().stop_requested() ? 1 : 0;
}

// The address libcurl is given: it decides Host and the cookies' path, while
// the request line carries the target as it stands. Bytes its parser might
// refuse are escaped; the query does not count for cookies.
std::string CurlUrl(const net_detail::Address& address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = address.Origin();
    for (const char c : address.target) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '?' || c == '#') break;
        if (u <= 0x20 || u >= 0x7f || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            url += '%';
            url += kHex[u >> 4];
            url += kHex[u & 15];
        } else {
            url += c;
        }
    }
    return url;
}

}  // namespace

NetLimits CurrentNetLimits() {
    NetLimits limits;
    limits.connectTimeout = std::chrono::milliseconds(gConnectMs.load());
    limits.stallTimeout = std::chrono::milliseconds(gStallMs.load());
    limits.maxBodyBytes = gMaxBody.load();
    limits.lowSpeedBytes = gLowSpeedBytes.load();
    limits.lowSpeedWindow = std::chrono::milliseconds(gLowSpeedMs.load());
    return limits;
}

void SetNetLimits(const NetLimits& limits) {
    gConnectMs = limits.connectTimeout.count();
    gStallMs = limits.stallTimeout.count();
    gMaxBody = limits.maxBodyBytes;
    gLowSpeedBytes = limits.lowSpeedBytes;
    gLowSpeedMs = limits.lowSpeedWindow.count();
}

void ClearCookieStore() {
    CookieShare& cookies = Cookies();
    if (!cookies.share) return;
    CURL* easy = curl_easy_init();
    if (!easy) return;
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies.share);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(easy);
}

ScopedNetLimits::ScopedNetLimits(const NetLimits& limits) : previous_(CurrentNetLimits()) {
    SetNetLimits(limits);
}

ScopedNetLimits::~ScopedNetLimits() { SetNetLimits(previous_); }

namespace net_detail {

std::string Address::Origin() const {
    return (https ? "https://" : "http://") + host + ":" + std::to_string(port);
}

std::string Address::Text() const { return Origin() + target; }

std::optional<Address> ParseAddress(std::string_view address) {
    address = Trim(address);
    // Control characters would end the request line or a header early.
    if (std::any_of(address.begin(), address.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7f;
        })) {
        return std::nullopt;
    }
    const auto sep = address.find("://");
    if (sep != std::string_view::npos) {
        const std::string_view scheme = Trim(address.substr(0, sep));
        if (IsSchemeToken(scheme) && !EqualNoCase(scheme, "http") && !EqualNoCase(scheme, "https")) {
            return std::nullopt;
        }
    }
    Address parsed;
    std::string lower(address);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    parsed.https = lower.rfind("https", 0) == 0;
    parsed.host = UrlHost(address);
    parsed.port = UrlPort(address);
    if (!IsHostName(parsed.host) || parsed.port <= 0 || parsed.port > 65535) return std::nullopt;
    // The proxy decision and the connection must see one address.
    if (IsOddNumericHost(parsed.host)) return std::nullopt;
    // A space is the one byte a page link may carry that would split the
    // request line; it goes as %20, everything else as it stands.
    for (char c : UrlPath(address)) {
        if (c == ' ') {
            parsed.target += "%20";
        } else {
            parsed.target += c;
        }
    }
    return parsed;
}

std::string ResolveLocation(const Address& current, std::string_view location) {
    location = Trim(location);
    const auto sep = location.find("://");
    if (sep != std::string_view::npos && IsSchemeToken(location.substr(0, sep))) return std::string(location);
    if (location.substr(0, 2) == "//") return (current.https ? "https:" : "http:") + std::string(location);
    if (!location.empty() && location.front() == '/') return current.Origin() + std::string(location);
    std::string base = current.target;
    if (!location.empty() && location.front() == '?') {
        base = base.substr(0, base.find('?'));
    } else {
        base = base.substr(0, base.find('?'));
        base = base.substr(0, base.rfind('/') + 1);
    }
    return current.Origin() + base + std::string(location);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> FindHeader(std::string_view rawHeaders, std::string_view name) {
    for (const std::string& line : SplitLines(rawHeaders)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (EqualNoCase(Trim(std::string_view(line).substr(0, colon)), name)) {
            return std::string(Trim(std::string_view(line).substr(colon + 1)));
        }
    }
    return std::nullopt;
}

namespace {

// One request to one address. With `answerLimit`, an answer that has not
// begun within it ends the request; `unanswered` then tells whether the
// request failed before any of an answer came (no connection, nothing
// received, or an error answer refused by `refuseErrorAnswer`), so that the
// same request may go elsewhere.
Response TransferTo(const Request& request, const BodySink& sink,
                    std::optional<std::chrono::milliseconds> answerLimit, bool* unanswered,
                    bool refuseErrorAnswer = false) {
    Response response;
    const std::stop_token stop = CurrentStopToken();
    if (stop.stop_requested()) {
        response.stopped = true;
        return response;
    }
    const NetLimits limits = CurrentNetLimits();
    // A request made from inside another one's body callback cannot borrow
    // the thread's handles; it gets a pair of its own.
    ThreadCurl& shared = Curl();
    std::optional<ThreadCurl> own;
    if (shared.busy) own.emplace();
    ThreadCurl& handles = own ? *own : shared;
    if (!handles.easy || !handles.multi) return response;
    handles.busy = true;
    struct Release {
        ThreadCurl& handles;
        ~Release() { handles.busy = false; }
    } release{handles};
    CURL* easy = handles.easy;
    CURLM* multi = handles.multi;

    // Reset keeps the connection cache (it lives in the multi handle) and the
    // DNS cache; everything else is set afresh for this request.
    curl_easy_reset(easy);
    TransferState state;
    state.request = &request;
    state.sink = &sink;
    state.easy = easy;
    state.refuseErrorAnswer = refuseErrorAnswer;

    const Address& address = request.address;
    const std::string url = CurlUrl(address);
    std::string proxy;
    if (!request.proxy) {
        proxy = ProxyFor(address, ReadProxyEnvironment());
    } else if (!request.proxy->empty() && !address.https) {
        proxy = "http://" + *request.proxy;
    }
    // An HTTP proxy is asked for the whole address of a plain http request;
    // https goes through it in a tunnel, and SOCKS carries the request as is.
    const bool absoluteTarget = !proxy.empty() && !address.https && IsHttpProxy(proxy);
    const std::string target = absoluteTarget ? "http://" + address.host +
                                              (address.port == 80 ? "" : ":" + std::to_string(address.port)) +
                                              address.target
                                        : address.target;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (request.decodeContent) {
        // The caller's Accept-Encoding line goes out in place of libcurl's.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const auto connectLimit = answerLimit ? std::min(limits.connectTimeout, *answerLimit) : limits.connectTimeout;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
    // The proxy is decided above: an explicit one (empty for none) and an
    // empty bypass list keep libcurl from reading the environment again.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (request.cookieStore && Cookies().share) {
        curl_easy_setopt(easy, CURLOPT_SHARE, Cookies().share);
    } else {
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    if (request.post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    // The caller's lines go out as given; the empty entries keep libcurl from
    // adding its own Accept, Expect and POST Content-Type.
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines) headers = curl_slist_append(headers, line.c_str());
    for (const char* removed : {"Accept:", "Expect:", "Content-Type:"}) {
        headers = curl_slist_append(headers, removed);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    if (request.maxChunk > 0) {
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::clamp<size_t>(request.maxChunk, 1024, CURL_MAX_READ_SIZE)));
    }

    CURLcode result = CURLE_OK;
    bool stalled = false;
    bool noAnswer = false;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_slist_free_all(headers);
        return response;
    }
    {
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        state.lastActivity = std::chrono::steady_clock::now();
        const auto started = state.lastActivity;
        curl_off_t lastDown = 0;
        curl_off_t lastUp = 0;
        auto windowStart = state.lastActivity;
        curl_off_t windowBytes = 0;
        bool done = false;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done) break;
            if (stop.stop_requested()) {
                response.stopped = true;
                break;
            }
            curl_off_t down = 0;
            curl_off_t up = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
            const auto now = std::chrono::steady_clock::now();
            if (down != lastDown || up != lastUp) {
                lastDown = down;
                lastUp = up;
                state.lastActivity = now;
            }
            if (answerLimit && state.headerBytes == 0 && now - started > *answerLimit) {
                noAnswer = true;
                break;
            }
            if (now - state.lastActivity > limits.stallTimeout) {
                stalled = true;
                break;
            }
            if (now - windowStart >= limits.lowSpeedWindow) {
                const curl_off_t moved = down + up + state.headerBytes;
                if (static_cast<std::size_t>(moved - windowBytes) < limits.lowSpeedBytes) {
                    stalled = true;
                    break;
                }
                windowStart = now;
                windowBytes = moved;
            }
            // Short slices keep the stall check timely; a stop wakes the poll.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(headers);

    if (response.stopped || stop.stop_requested()) {
        response.stopped = true;
        return response;
    }
    if (stalled || noAnswer || (result != CURLE_OK && !state.headersTaken) || state.sinkRefused) {
        if (unanswered) *unanswered = (state.headerBytes == 0 && !state.sinkRefused) || state.errorAnswer;
        return response;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    response.rawHeaders = std::move(state.rawHeaders);
    if (auto location = FindHeader(response.rawHeaders, "Location")) {
        response.location = *location;
        const auto& statuses = request.redirectStatuses;
        response.redirect = std::find(statuses.begin(), statuses.end(), response.status) != statuses.end();
    }
    response.ok = true;
    return response;
}

}  // namespace

Response Transfer(const Request& request, const BodySink& sink) {
    const std::vector<MirrorAttempt> attempts = MirrorAttempts(request.address.Text());
    if (attempts.size() == 1 && attempts.front().group < 0) return TransferTo(request, sink, std::nullopt, nullptr);
    Response response;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const MirrorAttempt& attempt = attempts[i];
        auto address = ParseAddress(attempt.address);
        if (!address) continue;
        Request moved = request;
        moved.address = std::move(*address);
        bool unanswered = false;
        // Only a good answer (2xx, 3xx) chooses an address; an error answer
        // goes on to the next one, and the last one's error is the caller's.
        const bool last = i + 1 == attempts.size();
        response = TransferTo(moved, sink, MirrorAnswerLimit(), &unanswered, !last);
        if (response.stopped) return response;
        if (!unanswered && response.status < 400) {
            MirrorAnswered(attempt);
            return response;
        }
        MirrorFailed(attempt);
        if (!unanswered) return response;
    }
    return response;
}

Response GetFollowing(std::string_view address, const std::vector<std::string>& headerLines,
                      const BodySink& sink, std::size_t maxChunk, bool decodeContent, bool headersOnly) {
    std::string current(address);
    for (int hop = 0;; ++hop) {
        auto parsed = ParseAddress(current);
        if (!parsed) return {};
        Request request;
        request.address = std::move(*parsed);
        request.headerLines = headerLines;
        request.maxChunk = maxChunk;
        request.decodeContent = decodeContent;
        request.headersOnly = headersOnly;
        if (hop < kMaxRedirects) request.redirectStatuses = {301, 302, 303, 307, 308};
        Response response = Transfer(request, sink);
        if (!response.ok || !response.redirect) return response;
        current = ResolveLocation(request.address, response.location);
    }
}

}  // namespace net_detail
}  // namespace xinglan
