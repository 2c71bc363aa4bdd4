// Category pages, search pages and film pages: every extraction on any page.
#include "catalogue/catalogue.h"
#include "fuzz_input.h"
#include "net/sites.h"

// Feeds the same bytes to each page reader, ordering, address gatherer and title cleaner,
// discarding the results, so only crashes and faults count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    (void)xinglan::ParseListPage(page);
    const auto hits = xinglan::ExtractSearchHits(page);
    (void)xinglan::ArrangeSearchHits(hits, true);
    (void)xinglan::ArrangeSearchHits(hits, false);
    (void)xinglan::IsNotObtainable(page);
    auto rows = xinglan::ScriptAddressRows(page);
    xinglan::AddBtPageAddresses(page, "http://bt.example/", rows);
    // Static, so the tags from DefaultSites are built once per process rather than per input.
    static const auto tags = xinglan::TitleTags(xinglan::DefaultSites());
    for (const auto& piece : xinglan::SplitAddresses(page)) (void)xinglan::CleanTitle(piece, tags);
    (void)xinglan::CleanTitle(page, tags);
    return 0;
}
