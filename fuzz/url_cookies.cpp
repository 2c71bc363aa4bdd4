// Address helpers, cookie merging and raw response header handling.
#include <cstdlib>

#include "fuzz_input.h"
#include "net/http_client.h"
#include "net/transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three parts: in[0] is the address, in[1] a header value, the cookies and a Location, and
    // in[2] fresh cookies and raw response headers.
    auto in = xinglan::fuzz::SplitInput(data, size, 3);
    (void)xinglan::UrlHost(in[0]);
    (void)xinglan::UrlHost(in[0], true, true);
    (void)xinglan::UrlPort(in[0]);
    const std::string path = xinglan::UrlPath(in[0]);
    // For any input, even empty or one with no path, UrlPath must give a path that starts with
    // '/'; anything else aborts.
    if (path.empty() || path[0] != '/') std::abort();
    (void)xinglan::HeaderValue(in[1]);
    // Copies, so the merge works on its own strings while in[1] and in[2] stay as split.
    std::string cookies = in[1], fresh = in[2];
    (void)xinglan::MergeCookies(cookies, fresh);
    (void)xinglan::net_detail::FindHeader(in[2], "Location");
    (void)xinglan::net_detail::SplitLines(in[2]);
    // A Location is resolved only against an address that parses.
    if (auto address = xinglan::net_detail::ParseAddress(in[0])) (void)xinglan::net_detail::ResolveLocation(*address, in[1]);
    return 0;
}
