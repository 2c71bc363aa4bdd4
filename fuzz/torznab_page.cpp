// A Torznab indexer's answer, as read from the network, and the magnet links
// and sizes it carries.
#include "torrent/torznab.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const xinglan::TorznabPage page = xinglan::ReadTorznabPage(answer);
    for (const xinglan::TorrentHit& hit : page.hits) (void)xinglan::MagnetInfoHash(hit.magnet);
    (void)xinglan::TorznabPageCountText(page.total, 1, page.hits.size());
    (void)xinglan::TorznabErrorMessage(page.errorCode);
    (void)xinglan::MagnetInfoHash(answer);
    (void)xinglan::HumanSize(answer);
    return 0;
}
