#pragma once
// The Library window's sources and workers: the build's catalogue and the
// user's resource sites, the harvest, the search of every site and the
// speed test. It outlives the window, which starts afresh at every opening
// and shows what the session reports to it.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_sources.h"
#include "net/sites.h"
#include "platform/worker.h"

namespace xinglan {

// Told what the search of every site and the speed test find, on the UI
// thread, never after the window is gone or the work was stopped.
class LibrarySessionView {
public:
    virtual ~LibrarySessionView() = default;
    // One site's answer to the search of every site (timed-out ones last).
    virtual void SourceAnswered(const SourceSearchAnswer& answer) = 0;
    // Every site has answered or timed out (the status line, GBK).
    virtual void EverySourceSearched(const std::string& status) = 0;
    // The speed test's result for the site at `index` of the resource
    // sites: "量子 · 180 ms", "… · 无响应" or "… · 无数据" (GBK).
    virtual void SourceTimed(std::size_t index, const std::string& caption) = 0;
};

class LibrarySession {
public:
    LibrarySession() = default;
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // The sources of `sites`: the build's catalogue, then the resource sites
    // in the user's order. Stops whatever ran for the sources before.
    void Open(const Sites& sites);
    // The resource sites of `sites` not yet known (a shared configuration
    // that arrived) join after the others; nothing running stops.
    void AddSources(const Sites& sites);
    const std::shared_ptr<CatalogueSource>& BuildCatalogue() const { return build_; }
    const std::vector<std::shared_ptr<CatalogueSource>>& ResourceSources() const { return sources_; }
    // The resource source of that name, or null.
    std::shared_ptr<CatalogueSource> SourceNamed(const std::string& nameGbk) const;

    // Page 1 of the keyword on every searchable site at once, ending the
    // search before it. `view` (the QObject `guard`) is told while it lives.
    void SearchEverySource(std::string keywordGbk, QObject* guard, LibrarySessionView* view);
    // Every site's first class page at once.
    void TimeSources(QObject* guard, LibrarySessionView* view);
    // Ends the search of every site and the speed test at once.
    void Stop();

    // The whole-region harvest's worker.
    Worker& Harvest() { return harvest_; }
    bool Searching() const { return search_.Running(); }
    bool Timing() const { return timing_.Running(); }

private:
    std::shared_ptr<CatalogueSource> build_;
    std::vector<std::shared_ptr<CatalogueSource>> sources_;
    std::vector<std::shared_ptr<CatalogueSource>> searchable_;
    std::vector<Sites::ResourceSite> sites_;
    Worker harvest_;
    Worker search_;
    Worker timing_;
};

}  // namespace xinglan
