#pragma once
// Where each demo site listens: the base port plus its offset. These match
// sites/demo.cmake (base 18480).

namespace xinglan::demo {

enum class Site : int {
    Notice = 0,     // update notice page
    Catalogue = 1,  // film catalogue
    BtPages = 2,    // the catalogue's torrent-page host
    Operator = 3,   // the third core's operator
    Forum = 4,
    FileHost = 5,
    Engine1 = 6,  // torrent search engine 1
    Engine2 = 7,  // torrent search engine 2
    PlayerHost = 8,  // the frame player core 5's page embeds
    StreamHost = 9,  // serves that player's HLS film, to it alone
    // The cores come last, so that another core takes the next port.
    Core1 = 10,
    Core2 = 11,
    Core3 = 12,
    Core4 = 13,
    Core5 = 14,
    // Sites added after the cores.
    Sources = 15,  // the resource sites, one path each (demo-sites/maccms_sites.h)
};

inline constexpr int kSiteCount = 16;
inline constexpr int kDefaultBasePort = 18480;

inline constexpr int Offset(Site site) { return static_cast<int>(site); }
// Core row 1..5 to its site.
inline constexpr Site CoreSite(int row) { return static_cast<Site>(static_cast<int>(Site::Core1) + row - 1); }

}  // namespace xinglan::demo
