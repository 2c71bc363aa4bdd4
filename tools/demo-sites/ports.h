#pragma once
// Where each demo site listens: the base port plus its offset. These match
// sites/demo.cmake (base 18480).

namespace xinglan::demo {

enum class Site : int {
    Notice = 0,     // update notice page
    Catalogue = 1,  // film catalogue
    BtPages = 2,    // the catalogue's torrent-page host
    Core1 = 3,
    Core2 = 4,
    Core3 = 5,
    Core4 = 6,
    Core5 = 7,
    Operator = 8,  // the third core's operator
    Forum = 9,
    FileHost = 10,
    Engine1 = 11,  // torrent search engine 1
    Engine2 = 12,  // torrent search engine 2
};

inline constexpr int kSiteCount = 13;
inline constexpr int kDefaultBasePort = 18480;

inline constexpr int Offset(Site site) { return static_cast<int>(site); }
// Core row 1..5 to its site.
inline constexpr Site CoreSite(int row) { return static_cast<Site>(static_cast<int>(Site::Core1) + row - 1); }

}  // namespace xinglan::demo
