/*
 * Presents a MacCMS resource site as a catalogue source: its class list, class and keyword pages,
 * a film's play addresses, and a harvest of a whole class. Answers from FetchMacCms go through
 * Ask, which turns problems into SourceAnswer values, and Listing, which turns films into numbered
 * rows built by Row. Harvest instead fetches pages ahead through PlainGet and reads them with
 * ReadMacCms itself.
 */
#include "catalogue/maccms_source.h"

#include <algorithm>

#include "catalogue/category_pages.h"
#include "catalogue/gbk_scan.h"
#include "catalogue/maccms.h"
#include "catalogue/maccms_client.h"
#include "net/fetch_ahead.h"
#include "net/plain_get.h"

namespace xinglan {

namespace {

// A site may claim any page count; a walk stops here whatever it says.
constexpr std::int64_t kMaxHarvestPages = kMacCmsMaxPageCount;

struct Read {
    SourceAnswer answer = SourceAnswer::Unreachable;
    MacCmsPage page;
};

// NoAnswer and Stopped both become the default Read, so the caller sees Unreachable for a stopped
// request too.
Read Ask(MacCmsAnswer answer) {
    switch (answer.problem) {
        case MacCmsProblem::None:
            return {SourceAnswer::Listed, std::move(answer.page)};
        case MacCmsProblem::NoData:
            return {SourceAnswer::NoData, {}};
        default:
            return {};
    }
}

// The film is moved from, so its strings are empty afterwards; the row keeps id and play fields
// for PlayAddresses and points its page address at the detail request by id.
SourceFilm Row(const Sites::ResourceSite& site, MacCmsFilm& film) {
    SourceFilm row;
    row.film.title = std::move(film.name);
    row.film.region = std::move(film.area);
    row.film.actors = std::move(film.actor);
    row.film.pageAddress = MacCmsDetailAddress(site.address, film.id);
    row.source = site.name;
    row.play = {std::move(film.id), std::move(film.playFrom), std::move(film.playUrl)};
    return row;
}

SourcePage Listing(const Sites::ResourceSite& site, Read read, std::int64_t page, std::string_view keepNamesWith) {
    SourcePage out;
    out.answer = read.answer;
    out.page = page;
    if (read.answer != SourceAnswer::Listed) return out;
    // A negative count reads as 0. Page 2 of 3 has a next page, page 3 of 3 does not, and with a
    // count of 0 no page has one.
    out.pageCount = std::max<std::int64_t>(read.page.pageCount, 0);
    out.hasNext = page < out.pageCount;
    for (MacCmsFilm& film : read.page.films) {
        // Search answers are kept only where the name holds the keyword, and serials count kept
        // rows, so two kept of five films are numbered 1 and 2.
        if (!keepNamesWith.empty() && gbk::Find(film.name, keepNamesWith) == std::string_view::npos) continue;
        out.films.push_back(Row(site, film));
        out.films.back().serial = std::to_string(out.films.size());
    }
    return out;
}

}  // namespace

MacCmsSource::MacCmsSource(Sites::ResourceSite site) : site_(std::move(site)) {}

SourceClasses MacCmsSource::Classes() {
    Read read = Ask(FetchMacCmsClasses(site_.address));
    SourceClasses out{read.answer, {}};
    for (MacCmsClass& cls : read.page.classes) out.classes.push_back({std::move(cls.id), std::move(cls.name), true});
    return out;
}

SourcePage MacCmsSource::ClassPage(const SourceClass& cls, std::int64_t page) {
    return Listing(site_, Ask(FetchMacCmsClassPage(site_.address, cls.id, page)), page, {});
}

SourcePage MacCmsSource::KeywordPage(std::string_view keywordGbk, std::int64_t page, bool /*firstSearch*/) {
    return Listing(site_, Ask(FetchMacCmsSearch(site_.address, keywordGbk, page)), page, keywordGbk);
}

FilmAddresses MacCmsSource::PlayAddresses(const SourceFilm& film, bool /*bothResources*/) {
    FilmAddresses out;
    std::string playFrom = film.play.playFrom;
    std::string playUrl = film.play.playUrl;
    // Rows from a listing carry their play fields; without them the detail is asked by id, or by
    // the row's page address when it has no id.
    if (playUrl.empty()) {
        // A harvested row carries only its detail address.
        const bool byId = !film.play.id.empty();
        Read read = Ask(byId ? FetchMacCmsDetail(site_.address, film.play.id) : FetchMacCms(film.film.pageAddress));
        out.answer = read.answer;
        if (read.answer != SourceAnswer::Listed) return out;
        // The film asked for; a site that answers another one gives nothing.
        const auto it = std::find_if(read.page.films.begin(), read.page.films.end(),
                                     [&](const MacCmsFilm& f) { return !byId || f.id == film.play.id; });
        if (it == read.page.films.end()) return out;
        playFrom = std::move(it->playFrom);
        playUrl = std::move(it->playUrl);
    }
    for (const PlayLine& line : DecodePlayLines(playFrom, playUrl))
        for (const PlayEpisode& episode : line.episodes)
            out.rows.push_back({line.name + ' ' + episode.name, episode.link, film.film.title + ' ' + episode.name, line.name});
    return out;
}

HarvestEnd MacCmsSource::Harvest(const SourceClass& cls, HarvestSink& sink, std::stop_token stop, int pagesInFlight) {
    if (stop.stop_requested()) return HarvestEnd::Stopped;
    FetchAhead ahead([](const std::string& address) { return PlainGet(address).body(); }, pagesInFlight, stop);
    // last starts at the cap so pages can be queued before the first answer; next is the next page
    // to queue, running ahead of `page`.
    std::int64_t last = kMaxHarvestPages;  // until the first page tells
    std::int64_t next = 1;
    int rows = 0;
    for (std::int64_t page = 1; rows < kHarvestRowLimit; ++page) {
        if (page > last) return HarvestEnd::CategoryEnd;
        while (ahead.HasRoom() && next <= last) ahead.Push(MacCmsClassPageAddress(site_.address, cls.id, next++));
        const std::string text = ahead.Take();
        if (stop.stop_requested()) return HarvestEnd::Stopped;
        if (text.empty()) return HarvestEnd::Unreadable;
        std::optional<MacCmsPage> read = ReadMacCms(text, MacCmsClassPageAddress(site_.address, cls.id, page));
        if (!read) return HarvestEnd::Unreadable;
        // Each page's count replaces the limit, kept between 1 and the cap.
        last = std::clamp<std::int64_t>(read->pageCount, 1, kMaxHarvestPages);
        if (read->films.empty()) return HarvestEnd::CategoryEnd;
        for (MacCmsFilm& film : read->films) {
            if (stop.stop_requested()) return HarvestEnd::Stopped;
            // rows counts only films that match the region, so the row limit applies to kept
            // films.
            if (RegionMatches(film.area, sink.Region())) sink.AddRow(Row(site_, film).film, ++rows);
        }
        // Capped at the cap plus one, which fits an int.
        sink.PageDone(static_cast<int>(std::min<std::int64_t>(page + 1, kMaxHarvestPages + 1)));
    }
    return HarvestEnd::RowLimit;
}

std::optional<std::size_t> MacCmsSource::NextAddressRow(const std::vector<AddressRow>& rows,
                                                        std::string_view link) const {
    // The row after the first one with this link, only when that row has a link and the same line;
    // the last episode of a line has no next.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i].link == link && !rows[i + 1].link.empty() && rows[i + 1].group == rows[i].group) return i + 1;
    return std::nullopt;
}

}  // namespace xinglan
