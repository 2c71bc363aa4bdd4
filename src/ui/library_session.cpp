#include "ui/library_session.h"

#include <algorithm>

#include <QCoreApplication>

#include "catalogue/maccms_client.h"

namespace xinglan {

namespace {
// Posts the search's answers to the view, dropped once the search is stopped.
class PostingSink : public EverySourceSink {
public:
    PostingSink(QPointer<QObject> guard, LibrarySessionView* view, std::stop_token stop)
        : guard_(std::move(guard)), view_(view), stop_(std::move(stop)) {}
    void Answered(SourceSearchAnswer answer) override {
        PostToUi(QCoreApplication::instance(), stop_,
                 [guard = guard_, view = view_, answer = std::move(answer)] {
                     if (guard) view->SourceAnswered(answer);
                 });
    }

private:
    QPointer<QObject> guard_;
    LibrarySessionView* view_;
    std::stop_token stop_;
};
}  // namespace

void LibrarySession::Open(const Sites& sites) {
    Stop();
    harvest_.Stop();
    build_ = MakeBuildCatalogue(sites);
    sources_.clear();
    searchable_.clear();
    sites_ = sites.resourceSites;
    for (const Sites::ResourceSite& site : sites.resourceSites) {
        std::shared_ptr<CatalogueSource> source = MakeResourceSource(site);
        if (!source) continue;
        sources_.push_back(source);
        if (site.searchable) searchable_.push_back(source);
    }
}

void LibrarySession::AddSources(const Sites& sites) {
    for (const Sites::ResourceSite& site : sites.resourceSites) {
        if (std::any_of(sites_.begin(), sites_.end(), [&](const Sites::ResourceSite& s) { return s.name == site.name; }))
            continue;
        sites_.push_back(site);
        std::shared_ptr<CatalogueSource> source = MakeResourceSource(site);
        if (!source) continue;
        sources_.push_back(source);
        if (site.searchable) searchable_.push_back(source);
    }
}

std::shared_ptr<CatalogueSource> LibrarySession::SourceNamed(const std::string& nameGbk) const {
    for (const auto& source : sources_)
        if (source->Name() == nameGbk) return source;
    return nullptr;
}

void LibrarySession::SearchEverySource(std::string keywordGbk, QObject* guard, LibrarySessionView* view) {
    search_.Start([sources = searchable_, keyword = std::move(keywordGbk), guard = QPointer<QObject>(guard),
                   view](std::stop_token stop) {
        PostingSink sink(guard, view, stop);
        const EverySourceOutcome outcome = xinglan::SearchEverySource(sources, keyword, sink, stop);
        if (outcome.stopped) return;
        PostToUi(QCoreApplication::instance(), stop, [guard, view, status = EverySourceStatus(outcome)] {
            if (guard) view->EverySourceSearched(status);
        });
    });
}

void LibrarySession::TimeSources(QObject* guard, LibrarySessionView* view) {
    timing_.Start([sites = sites_, guard = QPointer<QObject>(guard), view](std::stop_token stop) {
        // Each site's time shows as soon as it is known.
        TestSourceSpeeds(sites, kMacCmsTimeLimit, [&](std::size_t index, const SourceSpeed& speed) {
            if (speed.problem == MacCmsProblem::Stopped) return;
            PostToUi(QCoreApplication::instance(), stop, [guard, view, index, caption = SpeedCaption(speed)] {
                if (guard) view->SourceTimed(index, caption);
            });
        });
    });
}

void LibrarySession::Stop() {
    search_.Stop();
    timing_.Stop();
}

}  // namespace xinglan
