#pragma once
// The requests of the two engines. Engine 1 goes through SendHttpRequest,
// engine 2 through the plain GET; both sites answer in UTF-8 and every body
// comes back here as GBK text, or as a failure when the request fails.

#include <string>

#include "net/fetch_result.h"

namespace xinglan {

FetchResult PostEngine1(const std::string& address, const std::string& body);
// Only absolute http(s) addresses are asked for: anything else (an empty page
// prefix before the first search, an engine 2 hash read as a hit page) would
// make SendHttpRequest send a host name nobody meant out to the resolver; such an
// address gives an empty page.
FetchResult GetEngine1(const std::string& address);
FetchResult GetEngine2(const std::string& address);
// A Torznab indexer's answer as it came (UTF-8), under the same rule as
// GetEngine1 for an address that is no web address.
FetchResult GetIndexer(const std::string& address);

}  // namespace xinglan
