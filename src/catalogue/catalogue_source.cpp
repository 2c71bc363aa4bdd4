/*
 * Makes catalogue sources: the build's catalogue as an HtmlCatalogue, and a resource site through
 * the first row of SourceKinds() whose test takes it. The table's one row, maccms, takes every
 * site, so MakeResourceSource as shown never returns null.
 */
#include "catalogue/catalogue_source.h"

#include "catalogue/html_catalogue.h"
#include "catalogue/maccms_source.h"
#include "catalogue/maccms_client.h"

namespace xinglan {

const std::vector<SourceKind>& SourceKinds() {
    static const std::vector<SourceKind> kinds = {
        {"maccms", [](const Sites::ResourceSite&) { return true; },
         [](const Sites::ResourceSite& site) -> std::unique_ptr<CatalogueSource> {
             return std::make_unique<MacCmsSource>(site);
         }},
    };
    return kinds;
}

std::unique_ptr<CatalogueSource> MakeBuildCatalogue(const Sites& sites) {
    return std::make_unique<HtmlCatalogue>(sites);
}

std::unique_ptr<CatalogueSource> MakeResourceSource(const Sites::ResourceSite& site) {
    // Rows are tried in table order, so an earlier row wins a site that later rows would also
    // take.
    for (const SourceKind& kind : SourceKinds())
        if (kind.takes(site)) return kind.make(site);
    return nullptr;
}

std::string NoDataMessage(std::string_view nameGbk) {
    return MacCmsProblemText(MacCmsProblem::NoData, nameGbk);
}

}  // namespace xinglan
