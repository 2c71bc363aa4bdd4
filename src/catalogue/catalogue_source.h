#pragma once
// Where the Library window's films come from: the build's catalogue, or a
// resource site of the user's. Every kind answers the same questions (its
// classes, a class page, a keyword page, a film's play addresses, a harvest
// over a class's pages); the calls block and run off the window's thread.
// A new kind is a class of its own and one row of SourceKinds().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/film_record.h"
#include "catalogue/harvest.h"
#include "net/sites.h"

namespace xinglan {

// What a film row holds besides what the build's catalogue lists.
struct FilmPlayFields {
    std::string id;        // the site's film id
    std::string playFrom;  // as the site gave them; empty: ask the site
    std::string playUrl;
};

// One row of the film list.
struct SourceFilm {
    FilmRecord film;
    std::string serial;  // the 序号 column
    std::string source;  // the 资源站 column (GBK); empty for the build's catalogue
    FilmPlayFields play;
};

struct SourceClass {
    std::string id;
    std::string name;  // GBK
    bool harvestable = false;
};

enum class SourceAnswer {
    Listed,         // what the site said (films may be none)
    Unreachable,    // no answer at all
    NoData,         // an answer that holds no catalogue data
    NotObtainable,  // the build's search says it cannot serve the search
};

struct SourcePage {
    SourceAnswer answer = SourceAnswer::Unreachable;
    std::vector<SourceFilm> films;  // top to bottom, numbered
    std::int64_t page = 1;
    std::int64_t pageCount = 0;  // 0: the site does not say
    bool hasNext = false;        // 下页 may go on from here
};

struct SourceClasses {
    SourceAnswer answer = SourceAnswer::Unreachable;
    std::vector<SourceClass> classes;
};

// A row of the address list: what it shows, what it plays, and the name it
// is recorded under (empty: cut from the link).
struct AddressRow {
    std::string shown;
    std::string link;
    std::string recordName;
    std::string group;  // the line it belongs to; empty: none
};

// What the address list shows for a film, in order: `rows` (top first);
// then, with a status, the status row for `statusMs` that gives way to
// `laterRows`, put above whatever stands.
struct FilmAddresses {
    SourceAnswer answer = SourceAnswer::Listed;
    std::vector<AddressRow> rows;
    const char* status = nullptr;  // UTF-8
    int statusMs = 0;
    std::vector<AddressRow> laterRows;
};

class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    // GBK; empty for the build's catalogue.
    virtual std::string Name() const = 0;
    virtual SourceClasses Classes() = 0;
    virtual SourcePage ClassPage(const SourceClass& cls, std::int64_t page) = 0;
    // `firstSearch`: no search of this source is shown yet.
    virtual SourcePage KeywordPage(std::string_view keywordGbk, std::int64_t page, bool firstSearch) = 0;
    // `bothResources`: the build's "获取双重资源".
    virtual FilmAddresses PlayAddresses(const SourceFilm& film, bool bothResources) = 0;
    // Walks the class's pages from page 1 and hands over the films of the
    // sink's region, at most `pagesInFlight` pages fetched at once.
    virtual HarvestEnd Harvest(const SourceClass& cls, HarvestSink& sink, std::stop_token stop,
                               int pagesInFlight) = 0;
    // The row that plays after `link`, given the address list's rows top
    // first (a row that holds no address has an empty link).
    virtual std::optional<std::size_t> NextAddressRow(const std::vector<AddressRow>& rows,
                                                      std::string_view link) const = 0;
};

// The kinds a resource site may be of, tried in order; the first that takes
// the site reads it.
struct SourceKind {
    const char* name;
    bool (*takes)(const Sites::ResourceSite& site);
    std::unique_ptr<CatalogueSource> (*make)(const Sites::ResourceSite& site);
};
const std::vector<SourceKind>& SourceKinds();

// The build's catalogue under `sites`.
std::unique_ptr<CatalogueSource> MakeBuildCatalogue(const Sites& sites);
// A resource site through the first kind that takes it; null when none does.
std::unique_ptr<CatalogueSource> MakeResourceSource(const Sites::ResourceSite& site);

// "资源站 NAME 没有给出影片数据" (GBK).
std::string NoDataMessage(std::string_view nameGbk);

}  // namespace xinglan
