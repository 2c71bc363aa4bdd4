/*
 * Turns torrent search events into the status label's text and into the message box a search ends
 * with. StatusText hands each variant alternative to StatusOf, which builds its text from the
 * torrent_search string helpers. MessageFor maps a search end to a text and an icon, and its
 * SearchFinished overload adds the indexer's error code.
 */
#include "torrent/torrent_events.h"

#include "torrent/torrent_search.h"
#include "torrent/torznab.h"

namespace xinglan {

namespace {

// Has one overload per variant alternative, because std::visit needs a callable for every
// alternative; adding an event type without an overload here stops the build.
struct StatusOf {
    std::optional<std::string> operator()(const SearchStarted&) const { return SearchingStatus(); }
    std::optional<std::string> operator()(const HitsFound&) const { return std::nullopt; }
    std::optional<std::string> operator()(const PageShown& e) const {
        return PageStatus(e.page, e.pageCountText);
    }
    // Any engine other than engine 1, the indexer included, gets the text that counts only rows.
    std::optional<std::string> operator()(const HarvestProgress& e) const {
        if (e.engine != TorrentEngine::Engine1) return Engine2HarvestProgress(e.rows);
        return Engine1HarvestStatus(e.hitCountText, e.hitCount, e.rows);
    }
    std::optional<std::string> operator()(const SearchFinished& e) const {
        // Engine 1's last progress already tells whether all hits came;
        // engine 2's progress knows no end until the harvest says it.
        if (e.kind == SearchKind::Harvest && e.engine != TorrentEngine::Engine1 && e.end == SearchEnd::Complete)
            return Engine2HarvestDone(e.rows);
        return std::nullopt;
    }
};

}  // namespace

std::optional<std::string> StatusText(const TorrentSearchEvent& event) {
    return std::visit(StatusOf{}, event);
}

std::optional<SearchMessage> MessageFor(SearchEnd end) {
    switch (end) {
        case SearchEnd::Complete:
        case SearchEnd::LimitReached:
            return std::nullopt;
        case SearchEnd::NothingFound:
            return SearchMessage{NothingFoundMessage(), MessageIcon::None};
        case SearchEnd::ReadFailed:
            return SearchMessage{ReadFailedMessage(), MessageIcon::None};
        case SearchEnd::OverHitCount:
            return SearchMessage{OverHitCountMessage(), MessageIcon::Error};
        case SearchEnd::IndexerError:
            // A bare end carries no code, so this shows code 0; MessageFor(SearchFinished) passes
            // the indexer's code instead.
            return SearchMessage{TorznabErrorMessage(0), MessageIcon::Error};
        case SearchEnd::NotAnIndexer:
            return SearchMessage{NotTorznabMessage(), MessageIcon::Error};
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer.
    return std::nullopt;
}

std::optional<SearchMessage> MessageFor(const SearchFinished& finished) {
    if (finished.end == SearchEnd::IndexerError)
        return SearchMessage{TorznabErrorMessage(finished.errorCode), MessageIcon::Error};
    return MessageFor(finished.end);
}

}  // namespace xinglan
