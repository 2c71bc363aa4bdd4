#pragma once
// A Torznab indexer of the demo profile, as Jackett answers: RSS with
// torznab:attr elements, paged by offset and limit, and an error document
// for a wrong key. It lives on engine 1's host, at Jackett's path.
//
// Keywords (any other finds nothing, total 0):
//   星辰 120 hits over three pages of 50, with a total; odd hits carry an
//        infohash attribute, even ones only a magnet link; hit 0's title
//        has a raw "&"
//   月光 7 hits without a total, sizes given as text ("1.5 GB")

#include <string>
#include <string_view>

namespace xinglan::demo {

class DemoSites;

inline constexpr std::string_view kTorznabPath = "/api/v2.0/indexers/all/results/torznab/api";
inline constexpr std::string_view kTorznabKey = "demo-indexer-key-7f3a";

// The endpoint of the running demo's indexer.
std::string TorznabEndpoint(const DemoSites& demo);
// Hit `index` of a keyword: its title (UTF-8; the first one's ends in
// " Tom & Jerry", sent with its "&" raw) and its info hash.
std::string TorznabHitTitle(std::string_view keywordUtf8, int index);
std::string TorznabHitHash(std::string_view keywordUtf8, int index);

// Each request is reported under "torznab" as its query without the key.
void RegisterTorznabSite(DemoSites& demo);

}  // namespace xinglan::demo
