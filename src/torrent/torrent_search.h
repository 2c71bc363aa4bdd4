#pragma once
// Torrent search: the hit type, the paging state shared by both engines,
// the rules of paging and the texts the Torrent window shows, and how each
// engine's pages are addressed and cut into hits. Nothing here talks to the
// network; torrent_producers.h runs the searches.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// One row of the results list. For engine 2 and an indexer `hashText` is the
// info hash; for engine 1 it is the address of the hit's own page, read at
// use time. Only an indexer fills the last three.
struct TorrentHit {
    std::string name;
    std::string hashText;
    std::string magnet;   // the indexer's own link, played instead of the hash
    std::string size;     // as a person reads it
    std::string seeders;

    friend bool operator==(const TorrentHit&, const TorrentHit&) = default;
};

enum class TorrentEngine { None, Engine1, Engine2, Torznab };

// Program-wide: it outlives the Torrent window, so reopening the window
// keeps paging where it was. Only the UI thread touches it.
struct TorrentSearchState {
    TorrentEngine pagedEngine = TorrentEngine::None;  // whose pages "上页"/"下页" step through
    int currentPage = 0;
    std::string engine1Count;  // page count after a page-mode search, hit count after a harvest
    std::string engine2PageCount;
    std::string engine1PagePrefix;  // page N is prefix + N + ".html"
    std::string torznabPageCount;
    std::string torznabKeyword;  // the indexer's pages step through this search's keyword
};

// --- Numbers -----------------------------------------------------------

// A count text read as a whole number: leading blanks and a sign, then the
// digits up to the first other character; no digits give 0. Saturates.
long long WholeNumber(std::string_view text);

// --- Paging --------------------------------------------------------------

enum class PageDirection { Backward, Forward };

struct PageStep {
    int currentPage;  // the page shown after the step
    bool fetch;       // false: the step does nothing at all
};

// The paging rule of both engines. Backwards stops at page 1; forwards stops
// at `pageCount`, leaving the current page where it is.
PageStep StepPage(int currentPage, PageDirection direction, long long pageCount);

// Engine 1's page-mode count: hits / 30, and "1" rather than "0".
std::string Engine1PageCountText(std::string_view hitCountText);

// Engine 2's page count counts as missing when it is "" or "0".
bool IsEmptyPageCount(std::string_view pageCountText);

// --- Requests ------------------------------------------------------------

// The keyword as every byte of its UTF-8 form in "%XX".
std::string EncodeKeyword(std::string_view keyword);

// The POST body of engine 1's first page.
std::string Engine1SearchBody(std::string_view keyword);
std::string Engine1PageAddress(std::string_view pagePrefix, long long page);

std::string Engine2SearchAddress(std::string_view site, std::string_view keyword);
std::string Engine2PageAddress(std::string_view site, std::string_view keyword, long long page);

// --- Page parsing ------------------------------------------------------------

struct HitMarkers {
    std::string nameLeft, nameRight;
    std::string hashLeft, hashRight;
    bool highlightTags = false;  // engine 1 marks the keyword with <b class=srchHL>…</b>
};

const HitMarkers& Engine1Markers();
const HitMarkers& Engine2Markers();

// One page's hits in page order. Names and hash texts pair by position; a
// name without a hash text keeps an empty one, and hash texts beyond the
// last name are dropped rather than written onto older rows.
std::vector<TorrentHit> PageHits(std::string_view page, const HitMarkers& markers);

std::string Engine1HitCountText(std::string_view page);
std::string Engine1PagePrefix(std::string_view page);
bool HasNextPage(std::string_view page);  // engine 1's "下一页"
std::string Engine2PageCountText(std::string_view page);

// The info hash on engine 1's hit page.
std::string Engine1InfoHash(std::string_view hitPage);

// --- Texts shown -------------------------------------------------------------

std::string SearchingStatus();
std::string PageStatus(long long page, std::string_view pageCountText);
std::string Engine1HarvestStatus(std::string_view hitCountText, long long hitCount, std::size_t rows);
std::string Engine1LimitPrompt(std::string_view hitCountText);
std::string Engine2HarvestProgress(std::size_t rows);
std::string Engine2HarvestDone(std::size_t rows);
std::string NothingFoundMessage();
std::string ReadFailedMessage();
std::string OverHitCountMessage();
std::string CopiedMessage();

}  // namespace xinglan
