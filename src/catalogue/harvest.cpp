#include "catalogue/harvest.h"

namespace xinglan {

HarvestEnd HarvestCategory(std::string_view catalogueBase, int tab, int firstPage, FetchAhead::Fetch fetchPage,
                           HarvestSink& sink, std::stop_token stop, int pagesInFlight) {
    if (stop.stop_requested()) return HarvestEnd::Stopped;
    FetchAhead ahead(std::move(fetchPage), pagesInFlight, stop);
    int rows = 0;
    int nextToFetch = firstPage < 1 ? 1 : firstPage;
    for (int page = nextToFetch; rows < kHarvestRowLimit; ++page) {
        if (stop.stop_requested()) return HarvestEnd::Stopped;
        // Where the category ends is known only from its pages, so pages past
        // the end may be asked for; they are dropped with the walk.
        while (ahead.HasRoom()) ahead.Push(CategoryPageAddress(catalogueBase, tab, nextToFetch++));
        const std::string text = ahead.Take();
        // A stop during the fetch cuts the transfer short; that is not the end.
        if (stop.stop_requested()) return HarvestEnd::Stopped;
        if (text.empty()) return HarvestEnd::Unreadable;
        const std::vector<FilmRecord> films = ParseListPage(text);
        if (films.empty()) return HarvestEnd::CategoryEnd;
        for (const FilmRecord& film : films) {
            if (stop.stop_requested()) return HarvestEnd::Stopped;
            if (RegionMatches(film.region, sink.Region())) sink.AddRow(film, ++rows);
        }
        sink.PageDone(page + 1);
    }
    return HarvestEnd::RowLimit;
}

}  // namespace xinglan
