#pragma once
// The build's own catalogue: HTML category pages, the site's keyword search
// and a film page's script addresses and torrent pages.

#include "catalogue/catalogue_source.h"

namespace xinglan {

class HtmlCatalogue : public CatalogueSource {
public:
    explicit HtmlCatalogue(const Sites& sites);

    std::string Name() const override { return {}; }
    // The eighteen tabs; the class id is the tab's index.
    SourceClasses Classes() override;
    // No film block: the page could not be read.
    SourcePage ClassPage(const SourceClass& cls, std::int64_t page) override;
    SourcePage KeywordPage(std::string_view keywordGbk, std::int64_t page, bool firstSearch) override;
    FilmAddresses PlayAddresses(const SourceFilm& film, bool bothResources) override;
    HarvestEnd Harvest(const SourceClass& cls, HarvestSink& sink, std::stop_token stop, int pagesInFlight) override;
    std::optional<std::size_t> NextAddressRow(const std::vector<AddressRow>& rows,
                                              std::string_view link) const override;

private:
    std::string base_;
    std::string btPagePrefix_;
};

// The tab index a class of the build's catalogue stands for; -1 for none.
int HtmlCatalogueTab(const SourceClass& cls);

}  // namespace xinglan
