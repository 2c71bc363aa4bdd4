// The user's sites file: every line it accepts must set, read back and be
// described without fault, mirrors and all.
#include "fuzz_input.h"
#include "net/sites.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const xinglan::SitesFile file = xinglan::ParseSitesFile(text);
    (void)xinglan::SitesFileMessage("sites.conf", file.faults);
    xinglan::Sites sites = xinglan::DefaultSites();
    for (const xinglan::SiteLine& line : file.lines) {
        if (xinglan::SiteLineProblem(line.key, line.value)) continue;
        xinglan::SetSite(sites, line.key, line.value, {xinglan::SiteSource::Kind::UserFile, line.line});
        (void)xinglan::SiteValue(sites, line.key);
    }
    (void)xinglan::DescribeSites(sites, "sites.conf");
    return 0;
}
