/*
 * Adapts the site's HTML catalogue to the CatalogueSource interface. Each call builds a page
 * address, fetches it with FetchPageText and turns the body into source rows through the category,
 * search and play-address parsers. A class id is the decimal text of a tab index, mapped back by
 * HtmlCatalogueTab. The catalogue base and the torrent page prefix taken from Sites are the only
 * state kept.
 */
#include "catalogue/html_catalogue.h"

#include <charconv>

#include "catalogue/category_pages.h"
#include "catalogue/keyword_search.h"
#include "catalogue/play_addresses.h"
#include "net/plain_get.h"
#include "text/text.h"

namespace xinglan {

namespace {
// Each link becomes a row whose shown text and link are the same string; the braced list is
// evaluated left to right, so the shown text is copied before the link is moved into the second
// field.
std::vector<AddressRow> Rows(std::vector<std::string> links) {
    std::vector<AddressRow> rows;
    rows.reserve(links.size());
    for (std::string& link : links) rows.push_back({link, std::move(link), {}, {}});
    return rows;
}
}  // namespace

HtmlCatalogue::HtmlCatalogue(const Sites& sites) : base_(sites.catalogueBase), btPagePrefix_(sites.btPagePrefix) {}

int HtmlCatalogueTab(const SourceClass& cls) {
    int tab = -1;
    // The whole id must be digits in [0, kCategoryCount): "3" gives 3, while "3a", "-1" or an
    // empty id give -1.
    const auto [end, ec] = std::from_chars(cls.id.data(), cls.id.data() + cls.id.size(), tab);
    if (ec != std::errc() || end != cls.id.data() + cls.id.size() || tab < 0 || tab >= kCategoryCount) return -1;
    return tab;
}

SourceClasses HtmlCatalogue::Classes() {
    SourceClasses out{SourceAnswer::Listed, {}};
    int tab = 0;
    // The id is the tab's position in Categories(), which is what lets HtmlCatalogueTab map it
    // back.
    for (const Category& category : Categories())
        out.classes.push_back({std::to_string(tab++), Gbk(category.caption), category.harvestable});
    return out;
}

SourcePage HtmlCatalogue::ClassPage(const SourceClass& cls, std::int64_t page) {
    SourcePage out;
    out.page = page;
    std::vector<FilmRecord> films =
        ParseListPage(FetchPageText(CategoryPageAddress(base_, HtmlCatalogueTab(cls), static_cast<int>(page))).body());
    // An empty parse, which includes a fetch that could not be read, returns before the answer is
    // set to Listed.
    if (films.empty()) return out;
    out.answer = SourceAnswer::Listed;
    // Each film goes on top as it is read: the page's last film is row 1.
    const std::size_t k = films.size();
    out.films.reserve(k);
    // Rows are reversed: with three films read, films[2] becomes row 1 and films[0] becomes row 3.
    for (std::size_t row = 0; row < k; ++row)
        out.films.push_back({std::move(films[k - 1 - row]), std::to_string(row + 1), {}, {}});
    // The site has no last page: past it, a page holds no film block.
    out.hasNext = true;
    return out;
}

SourcePage HtmlCatalogue::KeywordPage(std::string_view keywordGbk, std::int64_t page, bool firstSearch) {
    SourcePage out;
    // A first search always asks for page 1, whatever page is passed.
    out.page = firstSearch ? 1 : page;
    const FetchResult text = FetchPageText(SearchPageAddress(base_, static_cast<int>(out.page), keywordGbk));
    if (IsNotObtainable(text.body())) {
        out.answer = SourceAnswer::NotObtainable;
        return out;
    }
    // A page that did not come still empties the list, as one without hits does.
    out.answer = text.ok() ? SourceAnswer::Listed : SourceAnswer::Unreachable;
    // Rows are counted by titles on a first search and by page addresses after it, then numbered
    // from 1 in page order.
    std::vector<FilmRecord> hits = ArrangeSearchHits(ExtractSearchHits(text.body()), firstSearch);
    out.films.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) out.films.push_back({std::move(hits[i]), std::to_string(i + 1), {}, {}});
    // Only a full page of hits can have a next one.
    out.hasNext = out.films.size() == static_cast<std::size_t>(kSearchPageHits);
    return out;
}

FilmAddresses HtmlCatalogue::PlayAddresses(const SourceFilm& film, bool bothResources) {
    // The film's page address is relative to the catalogue base, so the two are joined before
    // fetching.
    AddressListPlan plan = PlanAddressList(FetchPageText(base_ + film.film.pageAddress).body(), btPagePrefix_, bothResources);
    FilmAddresses out;
    out.rows = Rows(std::move(plan.readyRows));
    out.status = plan.status;
    out.statusMs = plan.statusMs;
    out.laterRows = Rows(std::move(plan.torrentRows));
    return out;
}

HarvestEnd HtmlCatalogue::Harvest(const SourceClass& cls, HarvestSink& sink, std::stop_token stop, int pagesInFlight) {
    const auto fetch = [](const std::string& address) { return FetchPageText(address).body(); };
    // A harvest here always starts at page 1 of the class's tab.
    return HarvestCategory(base_, HtmlCatalogueTab(cls), 1, fetch, sink, std::move(stop), pagesInFlight);
}

std::optional<std::size_t> HtmlCatalogue::NextAddressRow(const std::vector<AddressRow>& rows,
                                                         std::string_view link) const {
    // Only the links are passed on, in row order, so a position among the links is the same
    // position among the rows.
    std::vector<std::string> links;
    links.reserve(rows.size());
    for (const AddressRow& row : rows) links.push_back(row.link);
    return xinglan::NextAddressRow(links, link, btPagePrefix_);
}

}  // namespace xinglan
