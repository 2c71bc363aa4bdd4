#include "catalogue/harvest.h"

namespace xinglan {

HarvestEnd HarvestCategory(std::string_view catalogueBase, int tab, int firstPage, const HarvestHooks& hooks,
                           std::stop_token stop) {
    int rows = 0;
    for (int page = firstPage < 1 ? 1 : firstPage; rows < kHarvestRowLimit; ++page) {
        if (stop.stop_requested()) return HarvestEnd::Stopped;
        const std::string text = hooks.fetchPage(CategoryPageAddress(catalogueBase, tab, page));
        // A stop during the fetch cuts the transfer short; that is not the end.
        if (stop.stop_requested()) return HarvestEnd::Stopped;
        const std::vector<FilmRecord> films = ParseListPage(text);
        if (films.empty()) return HarvestEnd::CategoryEnd;
        for (const FilmRecord& film : films) {
            if (stop.stop_requested()) return HarvestEnd::Stopped;
            if (RegionMatches(film.region, hooks.region())) hooks.addRow(film, ++rows);
        }
        if (hooks.pageDone) hooks.pageDone(page + 1);
    }
    return HarvestEnd::RowLimit;
}

}  // namespace xinglan
