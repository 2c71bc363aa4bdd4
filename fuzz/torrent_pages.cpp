// Both engines' result pages and engine 1's hit page, as read from the network.
#include "text/text.h"
#include "torrent/torrent_search.h"

// Only the page readers' survival is checked here; return values are discarded, so any text they
// return passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzz bytes are taken as UTF-8 and turned into GBK first, so the readers see GBK text.
    const std::string page = xinglan::Utf8ToGbk(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)xinglan::PageHits(page, xinglan::Engine1Markers());
    (void)xinglan::PageHits(page, xinglan::Engine2Markers());
    // Engine 1's hit-count text is fed back into the page-count reader, so that reader also meets
    // text another reader derived, not only raw bytes.
    const std::string count = xinglan::Engine1HitCountText(page);
    (void)xinglan::Engine1PageCountText(count);
    (void)xinglan::Engine1PagePrefix(page);
    (void)xinglan::HasNextPage(page);
    // Engine 2's page-count text drives both the emptiness check and the status for page 2.
    const std::string pages = xinglan::Engine2PageCountText(page);
    (void)xinglan::IsEmptyPageCount(pages);
    (void)xinglan::PageStatus(2, pages);
    (void)xinglan::Engine1InfoHash(page);
    return 0;
}
