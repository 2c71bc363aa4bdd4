#pragma once
// Torznab indexers (Jackett, Prowlarr and the like): the address of one page
// of a search, and what a page of the answer says. The answer is RSS with
// `torznab:attr` elements, read as plain names: indexers differ in how they
// declare the namespace, and some do not declare it at all. Nothing fetched
// is trusted: counts, lengths and numbers are bounded here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/torrent_search.h"

namespace xinglan {

inline constexpr int kTorznabPageSize = 50;
// A whole-result search stops here whatever the indexer claims.
inline constexpr int kTorznabMaxPages = 100;
// Larger answers are not read (a page of 50 hits is some 100 KB).
inline constexpr std::size_t kTorznabMaxAnswerBytes = std::size_t{8} << 20;
// Hits read from one page; an indexer that ignores the limit gives no more.
inline constexpr std::size_t kTorznabMaxPageHits = 500;

// `keyword` is GBK; it goes out as percent-encoded UTF-8, as does the key.
std::string TorznabSearchAddress(std::string_view endpoint, std::string_view key, std::string_view keyword,
                                 long long offset, int limit = kTorznabPageSize);

struct TorznabPage {
    enum class Kind {
        Hits,          // a result page (possibly without items)
        IndexerError,  // <error code="…"/>
        NotTorznab,    // anything else: an HTML page, JSON, a cut-off answer
    };
    Kind kind = Kind::NotTorznab;
    // In the indexer's order. hashText is the info hash (upper-case hex),
    // from the infohash attribute or else from the magnet link.
    std::vector<TorrentHit> hits;
    std::optional<long long> total;  // when the indexer says it
    int errorCode = 0;
};

// One answer as it came (UTF-8 bytes); texts in the hits are GBK.
TorznabPage ReadTorznabPage(std::string_view answer);

// The info hash of a magnet link's "xt=urn:btih:" as upper-case hex (a
// base32 hash is converted); "" when it has none.
std::string MagnetInfoHash(std::string_view magnet);

// A size in bytes as a person reads it ("1.4 GB"); a size that is no number
// of bytes ("1.4 GB" already) is kept as the indexer wrote it.
std::string HumanSize(std::string_view size);

// The page count shown for page `page` holding `hits`: from the total when
// the indexer gave one, else one more page as long as pages come full.
std::string TorznabPageCountText(std::optional<long long> total, long long page, std::size_t hits);

// What the person reads for an indexer's error code (GBK), the code in it.
std::string TorznabErrorMessage(int code);
// An answer that is no Torznab result page.
std::string NotTorznabMessage();

}  // namespace xinglan
