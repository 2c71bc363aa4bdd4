#pragma once
// What a torrent search reports as it runs, and the texts the person reads
// from it: the status label's line and the message box a search ends with.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "torrent/torrent_search.h"

namespace xinglan {

enum class SearchKind {
    Paged,     // the first page of a page-by-page search
    PageStep,  // "上页" / "下页": the page buttons wait for its end
    Harvest,   // the whole result
};

// The hits listed so far go.
struct SearchStarted {
    SearchKind kind;
    friend bool operator==(const SearchStarted&, const SearchStarted&) = default;
};

// To go above the rows already listed, in the given order.
struct HitsFound {
    std::vector<TorrentHit> hits;
    friend bool operator==(const HitsFound&, const HitsFound&) = default;
};

// A page of a paged result is listed and its page count known.
struct PageShown {
    long long page = 0;
    std::string pageCountText;
    friend bool operator==(const PageShown&, const PageShown&) = default;
};

// A harvest's rows so far. Engine 1 counts them against the hit count its
// first page gave; engine 2 and an indexer say only the rows.
struct HarvestProgress {
    TorrentEngine engine = TorrentEngine::None;
    std::string hitCountText;  // engine 1: as the page wrote it
    long long hitCount = 0;    // engine 1: hitCountText read as a number
    std::size_t rows = 0;
    friend bool operator==(const HarvestProgress&, const HarvestProgress&) = default;
};

enum class SearchEnd {
    Complete,      // everything asked for is listed
    LimitReached,  // a harvest has the number of hits the person asked for
    NothingFound,  // the pages came and hold no hit
    ReadFailed,    // a page could not be had
    OverHitCount,  // the person asked for more hits than there are
    IndexerError,  // the indexer answered with an error code
    NotAnIndexer,  // the answer is no result page at all
};

// The last report of a search that ran to its end; a stopped one has none.
struct SearchFinished {
    SearchKind kind;
    TorrentEngine engine = TorrentEngine::None;
    SearchEnd end = SearchEnd::Complete;
    std::size_t rows = 0;  // listed by this search or page step
    int errorCode = 0;     // the indexer's, with SearchEnd::IndexerError
    friend bool operator==(const SearchFinished&, const SearchFinished&) = default;
};

using TorrentSearchEvent = std::variant<SearchStarted, HitsFound, PageShown, HarvestProgress, SearchFinished>;

// The status label's text after `event` (GBK); nullopt leaves it as it is.
std::optional<std::string> StatusText(const TorrentSearchEvent& event);

enum class MessageIcon { None, Error };

struct SearchMessage {
    std::string text;  // GBK
    MessageIcon icon = MessageIcon::None;
    friend bool operator==(const SearchMessage&, const SearchMessage&) = default;
};

// The message box a search ends with, if any.
std::optional<SearchMessage> MessageFor(SearchEnd end);
std::optional<SearchMessage> MessageFor(const SearchFinished& finished);

}  // namespace xinglan
