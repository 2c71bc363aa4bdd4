#include "torrent/torrent_producers.h"

#include <algorithm>

#include "net/stop.h"
#include "torrent/engine_requests.h"
#include "torrent/torznab.h"

namespace xinglan {

void TorrentStateChange::ApplyTo(TorrentSearchState& state) const {
    if (pagedEngine) state.pagedEngine = *pagedEngine;
    if (currentPage) state.currentPage = *currentPage;
    if (engine1Count) state.engine1Count = *engine1Count;
    if (engine2PageCount) state.engine2PageCount = *engine2PageCount;
    if (engine1PagePrefix) state.engine1PagePrefix = *engine1PagePrefix;
    if (torznabPageCount) state.torznabPageCount = *torznabPageCount;
    if (torznabKeyword) state.torznabKeyword = *torznabKeyword;
}

std::size_t FillHits(std::string_view page, const HitMarkers& markers, TorrentSearchSink& sink) {
    std::vector<TorrentHit> hits = PageHits(page, markers);
    const std::size_t count = hits.size();
    if (count > 0) sink.Report(HitsFound{std::move(hits)});
    return count;
}

namespace {

// Engine 1 lists 30 hits a page (its page count is the hits over 30).
constexpr long long kEngine1PageHits = 30;

// Why a page without hits ends a search: a page that came and holds none
// is "nothing found", a page that did not come is said as such.
SearchEnd NoHitsEnd(const FetchResult& page) {
    return page.ok() ? SearchEnd::NothingFound : SearchEnd::ReadFailed;
}

// A stopped search has no end to tell.
void Finish(TorrentSearchSink& sink, const std::stop_token& stop, SearchKind kind, TorrentEngine engine,
            SearchEnd end, std::size_t rows) {
    if (!stop.stop_requested()) sink.Report(SearchFinished{kind, engine, end, rows});
}

// The harvests read "no text" as a page that could not be had.
std::string Engine1PageText(const std::string& address) { return GetEngine1(address).body(); }
std::string Engine2PageText(const std::string& address) { return GetEngine2(address).body(); }

}  // namespace

void SearchEngine1Paged(const std::string& searchAddress, TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Paged});
    sink.ChangeState({.pagedEngine = TorrentEngine::None});

    const FetchResult fetched = PostEngine1(searchAddress, Engine1SearchBody(sink.Keyword()));
    if (stop.stop_requested()) return;
    const std::string& page = fetched.body();
    const std::string count = Engine1PageCountText(Engine1HitCountText(page));
    sink.ChangeState({.engine1Count = count});

    const std::size_t rows = FillHits(page, Engine1Markers(), sink);
    if (rows == 0) {
        Finish(sink, stop, SearchKind::Paged, TorrentEngine::Engine1, NoHitsEnd(fetched), rows);
        return;
    }
    sink.Report(PageShown{1, count});
    sink.ChangeState({.pagedEngine = TorrentEngine::Engine1,
                      .currentPage = 1,
                      .engine1PagePrefix = Engine1PagePrefix(page)});
    Finish(sink, stop, SearchKind::Paged, TorrentEngine::Engine1, SearchEnd::Complete, rows);
}

void StepEngine1Page(const std::string& pagePrefix, int page, const std::string& engine1Count,
                     TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::PageStep});

    const FetchResult text = GetEngine1(Engine1PageAddress(pagePrefix, page));
    if (stop.stop_requested()) return;
    const std::size_t rows = FillHits(text.body(), Engine1Markers(), sink);
    if (rows == 0) {
        Finish(sink, stop, SearchKind::PageStep, TorrentEngine::Engine1, NoHitsEnd(text), rows);
        return;
    }
    sink.Report(PageShown{page, engine1Count});
    Finish(sink, stop, SearchKind::PageStep, TorrentEngine::Engine1, SearchEnd::Complete, rows);
}

void HarvestEngine1(const std::string& searchAddress, TorrentSearchSink& sink, std::stop_token stop,
                    int pagesInFlight) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Harvest});
    const auto finish = [&sink, &stop](SearchEnd end, std::size_t rows) {
        Finish(sink, stop, SearchKind::Harvest, TorrentEngine::Engine1, end, rows);
    };

    std::string page = PostEngine1(searchAddress, Engine1SearchBody(sink.Keyword())).body();
    if (stop.stop_requested()) return;
    if (page.empty()) {
        finish(SearchEnd::ReadFailed, 0);
        return;
    }
    const std::string countText = Engine1HitCountText(page);
    const long long hitCount = WholeNumber(countText);
    sink.ChangeState({.engine1Count = countText});

    std::optional<long long> limit;
    if (hitCount > 1000) {
        // An empty or cancelled entry asks for nothing beyond the first page.
        limit = WholeNumber(sink.AskInput(Engine1LimitPrompt(countText)).value_or(std::string()));
        if (stop.stop_requested()) return;
        if (*limit > hitCount) {
            finish(SearchEnd::OverHitCount, 0);
            return;
        }
    }

    std::size_t rows = FillHits(page, Engine1Markers(), sink);
    const auto progress = [&] {
        sink.Report(HarvestProgress{TorrentEngine::Engine1, countText, hitCount, rows});
    };
    progress();

    // Pages are asked for ahead only as far as the hits wanted fill full
    // pages; a site that holds more goes on page by page, as it says.
    const long long wanted = limit ? std::min(*limit, hitCount) : hitCount;
    const long long lastExpected = (wanted + kEngine1PageHits - 1) / kEngine1PageHits;
    const std::string prefix = Engine1PagePrefix(page);
    FetchAhead ahead(Engine1PageText, pagesInFlight, stop);
    long long pushed = 1;
    for (long long number = 2; HasNextPage(page); ++number) {
        if (limit && static_cast<long long>(rows) >= *limit) {
            finish(SearchEnd::LimitReached, rows);
            return;
        }
        while (pushed < number || (ahead.HasRoom() && pushed < lastExpected))
            ahead.Push(Engine1PageAddress(prefix, ++pushed));
        page = ahead.Take();
        if (stop.stop_requested()) return;
        if (page.empty()) {
            finish(SearchEnd::ReadFailed, rows);
            return;
        }
        rows += FillHits(page, Engine1Markers(), sink);
        progress();
    }
    finish(rows == 0 ? SearchEnd::NothingFound : SearchEnd::Complete, rows);
}

void SearchEngine2Paged(const std::string& site, TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Paged});

    const FetchResult fetched = GetEngine2(Engine2SearchAddress(site, sink.Keyword()));
    if (stop.stop_requested()) return;
    const std::string& page = fetched.body();
    const std::string count = Engine2PageCountText(page);
    sink.ChangeState({.pagedEngine = TorrentEngine::None, .engine2PageCount = count});

    const std::size_t rows = FillHits(page, Engine2Markers(), sink);
    // A page that did not come has no count either.
    if (IsEmptyPageCount(count)) {
        Finish(sink, stop, SearchKind::Paged, TorrentEngine::Engine2, NoHitsEnd(fetched), rows);
        return;
    }
    sink.Report(PageShown{1, count});
    sink.ChangeState({.pagedEngine = TorrentEngine::Engine2, .currentPage = 1});
    Finish(sink, stop, SearchKind::Paged, TorrentEngine::Engine2, SearchEnd::Complete, rows);
}

void StepEngine2Page(const std::string& site, int page, const std::string& engine2PageCount,
                     TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::PageStep});

    const FetchResult text = GetEngine2(Engine2PageAddress(site, sink.Keyword(), page));
    if (stop.stop_requested()) return;
    const std::size_t rows = FillHits(text.body(), Engine2Markers(), sink);
    // The stored page count decides, not the list: a page without hits
    // still reports its number, and one that did not come says so too.
    if (IsEmptyPageCount(engine2PageCount)) {
        Finish(sink, stop, SearchKind::PageStep, TorrentEngine::Engine2, NoHitsEnd(text), rows);
        return;
    }
    sink.Report(PageShown{page, engine2PageCount});
    Finish(sink, stop, SearchKind::PageStep, TorrentEngine::Engine2,
           text.ok() ? SearchEnd::Complete : SearchEnd::ReadFailed, rows);
}

void HarvestEngine2(const std::string& site, TorrentSearchSink& sink, std::stop_token stop, int pagesInFlight) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Harvest});
    const auto finish = [&sink, &stop](SearchEnd end, std::size_t rows) {
        Finish(sink, stop, SearchKind::Harvest, TorrentEngine::Engine2, end, rows);
    };

    const std::string first = GetEngine2(Engine2SearchAddress(site, sink.Keyword())).body();
    if (stop.stop_requested()) return;
    if (first.empty()) {
        finish(SearchEnd::ReadFailed, 0);
        return;
    }
    const std::string count = Engine2PageCountText(first);
    sink.ChangeState({.engine2PageCount = count});

    std::size_t rows = FillHits(first, Engine2Markers(), sink);
    if (IsEmptyPageCount(count)) {
        finish(SearchEnd::NothingFound, rows);
        return;
    }
    // A count below 1 (or no number at all) would never be reached by
    // counting pages up, so such a result ends after its first page.
    const long long last = WholeNumber(count);
    // Later pages are asked for ahead with the keyword the box held last;
    // the box is still read as each page comes up, and a keyword changed
    // since makes the pages asked for with the old one go unused.
    std::string keyword;
    std::optional<FetchAhead> ahead;
    long long pushed = 1;
    bool unread = false;
    for (long long number = 1; number < last;) {
        ++number;
        std::string now = sink.Keyword();
        if (!ahead || now != keyword) {
            keyword = std::move(now);
            ahead.reset();
            ahead.emplace(Engine2PageText, pagesInFlight, stop);
            pushed = number - 1;
        }
        while (pushed < last && ahead->HasRoom()) ahead->Push(Engine2PageAddress(site, keyword, ++pushed));
        const std::string page = ahead->Take();
        if (stop.stop_requested()) return;
        // A page that fails adds nothing and the harvest goes on; only its end
        // tells that something is missing.
        if (page.empty()) unread = true;
        rows += FillHits(page, Engine2Markers(), sink);
        sink.Report(HarvestProgress{.engine = TorrentEngine::Engine2, .rows = rows});
    }
    finish(unread ? SearchEnd::ReadFailed : rows > 0 ? SearchEnd::Complete : SearchEnd::NothingFound, rows);
}

namespace {

// One page of an indexer's answer, or why there is none.
struct IndexerPage {
    SearchEnd failure = SearchEnd::Complete;  // Complete: the page came
    int errorCode = 0;
    TorznabPage page;
};

IndexerPage FetchIndexerPage(const TorznabSearch& search, long long offset) {
    IndexerPage out;
    // The answer is read as the UTF-8 it is; the reader converts its texts.
    const FetchResult fetched = GetIndexer(TorznabSearchAddress(search.endpoint, search.key, search.keyword, offset));
    if (!fetched.ok()) {
        out.failure = SearchEnd::ReadFailed;
        return out;
    }
    out.page = ReadTorznabPage(fetched.body());
    if (out.page.kind == TorznabPage::Kind::IndexerError) {
        out.failure = SearchEnd::IndexerError;
        out.errorCode = out.page.errorCode;
    } else if (out.page.kind == TorznabPage::Kind::NotTorznab) {
        out.failure = SearchEnd::NotAnIndexer;
    }
    // A magnet link that carries the key (an indexer's own download
    // address) would take it into the link box and the records.
    if (search.key.size() >= 4)
        for (TorrentHit& hit : out.page.hits)
            if (hit.magnet.find(search.key) != std::string::npos) hit.magnet.clear();
    return out;
}

void FinishIndexer(TorrentSearchSink& sink, const std::stop_token& stop, SearchKind kind, SearchEnd end,
                   std::size_t rows, int errorCode = 0) {
    if (!stop.stop_requested()) sink.Report(SearchFinished{kind, TorrentEngine::Torznab, end, rows, errorCode});
}

std::size_t ListIndexerHits(std::vector<TorrentHit> hits, TorrentSearchSink& sink) {
    const std::size_t count = hits.size();
    if (count > 0) sink.Report(HitsFound{std::move(hits)});
    return count;
}

// A page-mode search's page `page` (1 = first), shown with its page count.
void ShowIndexerPage(const TorznabSearch& search, SearchKind kind, int page, TorrentSearchSink& sink,
                     const std::stop_token& stop) {
    IndexerPage fetched = FetchIndexerPage(search, static_cast<long long>(page - 1) * kTorznabPageSize);
    if (stop.stop_requested()) return;
    if (fetched.failure != SearchEnd::Complete) {
        FinishIndexer(sink, stop, kind, fetched.failure, 0, fetched.errorCode);
        return;
    }
    const std::optional<long long> total = fetched.page.total;
    const std::size_t rows = ListIndexerHits(std::move(fetched.page.hits), sink);
    if (rows == 0) {
        FinishIndexer(sink, stop, kind, SearchEnd::NothingFound, 0);
        return;
    }
    const std::string count = TorznabPageCountText(total, page, rows);
    sink.Report(PageShown{page, count});
    TorrentStateChange change{.torznabPageCount = count};
    if (kind == SearchKind::Paged) {
        change.pagedEngine = TorrentEngine::Torznab;
        change.currentPage = 1;
        change.torznabKeyword = search.keyword;
    }
    sink.ChangeState(std::move(change));
    FinishIndexer(sink, stop, kind, SearchEnd::Complete, rows);
}

}  // namespace

void SearchTorznabPaged(const TorznabSearch& search, TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Paged});
    sink.ChangeState({.pagedEngine = TorrentEngine::None});
    ShowIndexerPage(search, SearchKind::Paged, 1, sink, stop);
}

void StepTorznabPage(const TorznabSearch& search, int page, TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::PageStep});
    ShowIndexerPage(search, SearchKind::PageStep, page, sink, stop);
}

void HarvestTorznab(const TorznabSearch& search, TorrentSearchSink& sink, std::stop_token stop) {
    ScopedStopToken scoped(stop);
    sink.Report(SearchStarted{SearchKind::Harvest});
    std::size_t rows = 0;
    long long offset = 0;
    TorrentHit previousFirst;
    for (int page = 0; page < kTorznabMaxPages; ++page) {
        IndexerPage fetched = FetchIndexerPage(search, offset);
        if (stop.stop_requested()) return;
        if (fetched.failure != SearchEnd::Complete) {
            FinishIndexer(sink, stop, SearchKind::Harvest, fetched.failure, rows, fetched.errorCode);
            return;
        }
        std::vector<TorrentHit>& hits = fetched.page.hits;
        // An indexer that ignores the offset answers the same page again.
        if (hits.empty() || (page > 0 && hits.front() == previousFirst)) break;
        previousFirst = hits.front();
        const std::size_t count = hits.size();
        rows += ListIndexerHits(std::move(hits), sink);
        sink.Report(HarvestProgress{.engine = TorrentEngine::Torznab, .rows = rows});
        offset += static_cast<long long>(count);
        const std::optional<long long> total = fetched.page.total;
        if (total ? offset >= *total : count < static_cast<std::size_t>(kTorznabPageSize)) break;
    }
    FinishIndexer(sink, stop, SearchKind::Harvest, rows == 0 ? SearchEnd::NothingFound : SearchEnd::Complete, rows);
}

std::string ResolveInfoHash(const std::string& hashText, bool engine2) {
    if (engine2) return hashText;
    return Engine1InfoHash(GetEngine1(hashText).body());
}

}  // namespace xinglan
