#pragma once
// The requests of the two engines. Engine 1 goes through SendHttpRequest,
// engine 2 through the plain GET; both sites answer in UTF-8 and every body comes back
// here as GBK text, empty when the request fails.

#include <string>

namespace xinglan {

std::string PostEngine1(const std::string& address, const std::string& body);
// Only absolute http(s) addresses are asked for: anything else (an empty page
// prefix before the first search, an engine 2 hash read as a hit page) would
// make SendHttpRequest send a host name nobody meant out to the resolver.
std::string GetEngine1(const std::string& address);
std::string GetEngine2(const std::string& address);

}  // namespace xinglan
