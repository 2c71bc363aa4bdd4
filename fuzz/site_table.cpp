// The notice page's site table: read, composed back into its markup and the
// signed message, verified against a key the input also supplies, applied.
#include "fuzz_input.h"
#include "net/sites.h"
#include "update/site_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = xinglan::fuzz::SplitInput(data, size, 2);
    const auto table = xinglan::ParseSiteTable(parts[0]);
    if (!table) return 0;
    (void)xinglan::SiteTableMessage(table->serialText, table->lines);
    // The markup kept on disk must read back as the same table.
    const auto again = xinglan::ParseSiteTable(xinglan::SiteTableMarkup(*table));
    if (!again || again->lines != table->lines || again->serial != table->serial) __builtin_trap();
    (void)xinglan::VerifySiteTable(*table, parts[1]);
    xinglan::Sites sites = xinglan::DefaultSites();
    xinglan::ApplySiteTable(sites, *table);
    return 0;
}
