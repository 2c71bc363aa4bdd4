#pragma once
// The two torrent search engines of the demo profile, with invented hits.
// Engine 1: a search.php form answered by POST, result pages of 30 hits
// reached by GET of a page prefix, and one page per hit carrying its info
// hash. Engine 2: result pages at GET paths carrying the keyword, ten hits a
// page, and information pages at ../information/?HASH. Both answer in UTF-8.
//
// Keywords and what they give (any other keyword finds nothing):
//   engine 1: 星辰 45 hits, 月光 60, 晨曦 7, 山河 1000, 海洋 1500
//   engine 2: 山河 5 pages, 星辰 1 page, 月光 3 pages, 荒原 3 pages of
//             which the third has no hits, 怪数 a page count that is no
//             number ("许多")
//   both, answering slowly (250 ms a page): 长河 600 hits, 5 pages; and
//   迟暮 finds nothing after 600 ms

#include <functional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace xinglan::demo {

inline constexpr int kEngine1PageSize = 30;
inline constexpr int kEngine2PageSize = 10;

// Hit `index` (0-based, in the site's order) of a keyword on an engine.
std::string DemoHitName(int engine, std::string_view keywordUtf8, int index);
std::string DemoInfoHash(int engine, std::string_view keywordUtf8, int index);
int Engine1HitCount(std::string_view keywordUtf8);
int Engine2PageCount(std::string_view keywordUtf8);

// Told of every request an engine answers: "METHOD target" and the body.
using RequestObserver = std::function<void(const std::string& requestLine, const std::string& body)>;

void MountTorrentEngine1(httplib::Server& server, RequestObserver observe);
void MountTorrentEngine2(httplib::Server& server, RequestObserver observe);

class DemoSites;
// Both engines on their demo sites; each request is reported under the
// channel "engine1" or "engine2" as "METHOD target", and engine 1's POST
// bodies under "engine1-body".
void RegisterTorrentSites(DemoSites& demo);

}  // namespace xinglan::demo
