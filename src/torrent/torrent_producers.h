#pragma once
// The searches and page steps of both engines as cancellable producers: each
// runs to its end on the calling thread, reports what happens through a sink
// (started, hits found, page shown, harvest progress, finished and why) and
// stops early, reporting nothing more, once `stop` is requested. The session
// runs them on workers; the window derives what it shows from the events.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "net/fetch_ahead.h"
#include "torrent/torrent_events.h"
#include "torrent/torrent_search.h"

namespace xinglan {

// Changes a producer makes to TorrentSearchState; fields left empty stay.
struct TorrentStateChange {
    std::optional<TorrentEngine> pagedEngine;
    std::optional<int> currentPage;
    std::optional<std::string> engine1Count;
    std::optional<std::string> engine2PageCount;
    std::optional<std::string> engine1PagePrefix;
    std::optional<std::string> torznabPageCount;
    std::optional<std::string> torznabKeyword;

    void ApplyTo(TorrentSearchState& state) const;
};

class TorrentSearchSink {
public:
    virtual ~TorrentSearchSink() = default;

    // What happens, in order. A SearchFinished that ends in a message returns
    // once the person has dismissed it.
    virtual void Report(TorrentSearchEvent event) = 0;
    virtual void ChangeState(TorrentStateChange change) = 0;
    // The one question a search asks: the text the person entered in an
    // input box; nullopt when cancelled or stopped.
    virtual std::optional<std::string> AskInput(std::string prompt) = 0;
    // The keyword the search was started with, or the one the person has
    // typed since (engine 2's later pages follow the box).
    virtual std::string Keyword() = 0;
};

// Puts one page's hits above the listed rows; returns how many it put.
std::size_t FillHits(std::string_view page, const HitMarkers& markers, TorrentSearchSink& sink);

// Engine 1 (search.php form; later pages by GET of the page prefix).
void SearchEngine1Paged(const std::string& searchAddress, TorrentSearchSink& sink, std::stop_token stop);
void StepEngine1Page(const std::string& pagePrefix, int page, const std::string& engine1Count,
                     TorrentSearchSink& sink, std::stop_token stop);
// The whole-result searches fetch up to `pagesInFlight` pages at once and
// take them in page order: what they report is what page by page would give.
// A page that cannot be read (no answer, or nothing in it) is not a finished
// search: the harvest keeps its rows and ends as SearchEnd::ReadFailed.
void HarvestEngine1(const std::string& searchAddress, TorrentSearchSink& sink, std::stop_token stop,
                    int pagesInFlight = kMaxPagesInFlight);

// Engine 2 (GET paths carrying the keyword, read again for every request).
void SearchEngine2Paged(const std::string& site, TorrentSearchSink& sink, std::stop_token stop);
void StepEngine2Page(const std::string& site, int page, const std::string& engine2PageCount,
                     TorrentSearchSink& sink, std::stop_token stop);
void HarvestEngine2(const std::string& site, TorrentSearchSink& sink, std::stop_token stop,
                    int pagesInFlight = kMaxPagesInFlight);

// A Torznab indexer's search. Its keyword is the one it was started with,
// for every page.
struct TorznabSearch {
    std::string endpoint;
    std::string key;      // never in anything reported
    std::string keyword;  // GBK
};
void SearchTorznabPaged(const TorznabSearch& search, TorrentSearchSink& sink, std::stop_token stop);
void StepTorznabPage(const TorznabSearch& search, int page, TorrentSearchSink& sink, std::stop_token stop);
// Takes page after page until one comes short of what the indexer said it
// has, or empty, or kTorznabMaxPages.
void HarvestTorznab(const TorznabSearch& search, TorrentSearchSink& sink, std::stop_token stop);

// A hit's info hash: engine 2's hash text as it is, or the hash read from
// engine 1's hit page ("" when that page cannot be had).
std::string ResolveInfoHash(const std::string& hashText, bool engine2);

}  // namespace xinglan
