#pragma once
// A resource site that answers the MacCMS collection API, as a catalogue
// source: its classes are the tabs, its pages follow page/pagecount, and a
// film's lines are listed one row per episode.

#include "catalogue/catalogue_source.h"

namespace xinglan {

class MacCmsSource : public CatalogueSource {
public:
    explicit MacCmsSource(Sites::ResourceSite site);

    std::string Name() const override { return site_.name; }
    SourceClasses Classes() override;
    SourcePage ClassPage(const SourceClass& cls, std::int64_t page) override;
    // Many sites ignore wd= and answer their latest films: only films whose
    // name holds the keyword are kept.
    SourcePage KeywordPage(std::string_view keywordGbk, std::int64_t page, bool firstSearch) override;
    // One row per episode, "LINE NAME", lines of direct media first.
    FilmAddresses PlayAddresses(const SourceFilm& film, bool bothResources) override;
    HarvestEnd Harvest(const SourceClass& cls, HarvestSink& sink, std::stop_token stop, int pagesInFlight) override;
    // The next episode of the same line, below.
    std::optional<std::size_t> NextAddressRow(const std::vector<AddressRow>& rows,
                                              std::string_view link) const override;

private:
    Sites::ResourceSite site_;
};

}  // namespace xinglan
