#pragma once
// The Library window's sources, browsing state and work: the build's
// catalogue and the user's resource sites, a source's classes, a class or
// keyword page, a film's play addresses, the harvest, the search of every
// site and the speed test. It outlives the window, which starts afresh at
// every opening, asks for what the person did and shows what the session
// reports to it.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_sources.h"
#include "net/sites.h"
#include "platform/generation.h"
#include "platform/worker.h"
#include "ui/library_page.h"

namespace xinglan {

class SharedText;

// What the film list shows: a class's pages or a keyword's.
struct LibraryState {
    int catalogPage = 1;  // the class page shown, or the next one a harvest reads
    bool searchMode = false;
    int searchPage = 1;
};

// A class or keyword page to show in place of the film list's rows.
struct ListedPage {
    std::shared_ptr<const LibraryPage> page;
    bool search = false;
    // Said once the page shows (GBK); empty: nothing to say.
    std::string message;
};

// Told what the session's work brings, on the UI thread, only while the
// view lives and only what the latest request of its kind brought.
class LibrarySessionView {
public:
    virtual ~LibrarySessionView() = default;
    // A class page, a harvest or the search of every site is on its way:
    // the rows shown (and the search's status line) go.
    virtual void FilmListEmptied() = 0;
    // The chosen resource site's classes, the tabs from now on.
    virtual void ClassesListed(const std::vector<SourceClass>& classes) = 0;
    // A class page or a keyword page.
    virtual void PageListed(ListedPage page) = 0;
    // The film list's request brought nothing to show: `message` (GBK) says
    // why, or is empty when nothing is to be said.
    virtual void FilmListFailed(const std::string& message) = 0;
    // The play addresses of the film asked for last.
    virtual void AddressesListed(FilmAddresses addresses) = 0;
    virtual void AddressesFailed(const std::string& message) = 0;
    // Rows the harvest found since the last batch, to go on top, rows[0]
    // topmost.
    virtual void HarvestBatch(std::vector<ListedFilm> rows) = 0;
    virtual void HarvestFinished(HarvestEnd end) = 0;
    // One site's answer to the search of every site (timed-out ones last).
    virtual void SourceAnswered(SourceSearchAnswer answer) = 0;
    // Every site has answered or timed out (the status line, GBK).
    virtual void EverySourceSearched(const std::string& status) = 0;
    // The speed test's result for the site at `index` of the resource
    // sites: "量子 · 180 ms", "… · 无响应" or "… · 无数据" (GBK).
    virtual void SourceTimed(std::size_t index, const std::string& caption) = 0;
};

class LibrarySession {
public:
    LibrarySession();
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // A window opened: the sources of `sites` (the build's catalogue, then
    // the resource sites in the user's order) on the build's catalogue, its
    // first class, told to `view` (a QObject) from now on. Stops whatever
    // ran before.
    void Open(const Sites& sites, LibrarySessionView* view);
    // The resource sites of `sites` not yet known (a shared configuration
    // that arrived) join after the others; nothing running stops.
    void AddSources(const Sites& sites);
    const std::vector<std::shared_ptr<CatalogueSource>>& ResourceSources() const { return sources_; }

    // The source at `index` of "资源站" (0 the build's catalogue, then the
    // resource sites, then every site): whatever ran ends, the state starts
    // afresh and the classes are the build's, or none until ListClasses.
    void ChooseSource(const Sites& sites, int index);
    int SourceIndex() const { return index_; }
    bool ResourceSiteChosen() const;
    bool EverySourceChosen() const;
    // Every source moved one place down: resource sites joined before it.
    void SourceMoved(int index) { index_ = index; }
    const std::vector<SourceClass>& Classes() const { return classes_; }
    bool Harvestable(int tab) const;

    // Each call below that returns true has started a listing that ends in
    // one report (ClassesListed, PageListed or FilmListFailed); false:
    // nothing was started. A newer listing stops an older one.

    // The chosen resource site's classes.
    bool ListClasses();
    // Page `page` of the class of tab `tab`.
    bool ListClassPage(const Sites& sites, int tab, int page);
    // The first page of `keywordGbk`; with every site chosen, every site's,
    // whose answers come as SourceAnswered (Nothing: no listing to wait
    // for). A first search needs a keyword.
    enum class SearchStart { Started, Nothing, KeywordMissing };
    SearchStart Search(const Sites& sites, const std::string& keywordGbk);
    // "上页" / "下页" over the class's or the keyword's pages.
    bool StepPage(const Sites& sites, int tab, bool forwards, const std::string& keywordGbk);
    // Every page of the class of tab `tab`, the films of the region `region`
    // names, as HarvestBatch and HarvestFinished.
    void Harvest(const Sites& sites, int tab, std::shared_ptr<const SharedText> region);
    void StopHarvest();

    // The play addresses of `film` (a row of the film list).
    bool ListAddresses(const Sites& sites, const ListedFilm& film, bool bothResources);
    // The source of the film whose addresses were asked for last.
    std::shared_ptr<CatalogueSource> AddressSource(const Sites& sites) const;

    // Every site's first class page at once, as SourceTimed.
    void TimeSources();
    // Ends the search of every site and the speed test at once.
    void Stop();

    const LibraryState& State() const { return state_; }
    bool HarvestRunning() const { return harvest_.Running(); }
    bool HarvestEnded() const { return harvest_.Ended(); }
    bool Searching() const { return search_.Running(); }
    bool Timing() const { return timing_.Running(); }
    // Newer requests end the steps that show what an older one brought.
    const Generation& FilmListGeneration() const { return filmList_; }
    const Generation& AddressListGeneration() const { return addressList_; }

private:
    // The source the film list reads now; null for every site at once.
    std::shared_ptr<CatalogueSource> Source(const Sites& sites) const;
    bool ListKeywordPage(const Sites& sites, const std::string& keywordGbk);
    void SearchEverySource(const std::string& keywordGbk);

    QPointer<QObject> guard_;
    LibrarySessionView* view_ = nullptr;
    std::shared_ptr<CatalogueSource> build_;
    std::vector<std::shared_ptr<CatalogueSource>> sources_;
    std::vector<std::shared_ptr<CatalogueSource>> searchable_;
    std::vector<Sites::ResourceSite> sites_;

    int index_ = 0;
    std::shared_ptr<CatalogueSource> source_;
    std::vector<SourceClass> classes_;
    LibraryState state_;
    // Whether the page shown may be followed by 下页.
    bool pageHasNext_ = true;
    std::shared_ptr<CatalogueSource> addressSource_;

    Generation filmList_;
    Generation addressList_;
    Worker harvest_;
    Worker search_;
    Worker timing_;
};

}  // namespace xinglan
