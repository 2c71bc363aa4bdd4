#include "ui/library_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "catalogue/harvest.h"
#include "catalogue/maccms_client.h"
#include "platform/run_then.h"
#include "text/text.h"

namespace xinglan {

namespace {
// What the window says when a source gives nothing to list (GBK).
std::string FailureText(SourceAnswer answer, const std::string& sourceName) {
    // The build's catalogue says what it always said; a resource site is named.
    if (sourceName.empty()) return Gbk("读取数据失败，请关闭软件多试几次");
    if (answer == SourceAnswer::NoData) return NoDataMessage(sourceName);
    return MacCmsProblemText(MacCmsProblem::NoAnswer, sourceName);
}

// A page a source listed, read, parsed and numbered off the UI thread.
struct ReadPage {
    SourceAnswer answer = SourceAnswer::Unreachable;
    bool hasNext = false;
    std::shared_ptr<const LibraryPage> page;
};
ReadPage Ready(SourcePage page) {
    ReadPage out{page.answer, page.hasNext, nullptr};
    out.page = std::make_shared<const LibraryPage>(LibraryPage::FromRows(std::move(page.films)));
    return out;
}

// Posts the search's answers to the view, dropped once the search is stopped.
class PostingSink : public EverySourceSink {
public:
    PostingSink(QPointer<QObject> guard, LibrarySessionView* view, std::stop_token stop)
        : guard_(std::move(guard)), view_(view), stop_(std::move(stop)) {}
    void Answered(SourceSearchAnswer answer) override {
        PostToUi(QCoreApplication::instance(), stop_,
                 [guard = guard_, view = view_, answer = std::move(answer)]() mutable {
                     if (guard) view->SourceAnswered(std::move(answer));
                 });
    }

private:
    QPointer<QObject> guard_;
    LibrarySessionView* view_;
    std::stop_token stop_;
};

// What a harvest hands the window, in the order it was found. The worker
// pushes; the UI thread takes what has gathered in one go, so a burst of
// rows is one insertion and one repaint instead of an event and a repaint
// each.
struct HarvestItem {
    enum class Kind { Row, Page, End } kind;
    FilmRecord film;
    int number = 0;  // the row's serial, or the next page
    HarvestEnd end = HarvestEnd::Stopped;
};

// Drawing a screenful of rows takes milliseconds: redrawn for every few rows
// it took more of the machine than the harvest itself. Rows show at most
// twenty times a second, and one turn of the event loop shows at most this
// many, so the window answers while a fast site pours them in.
constexpr int kHarvestFrameMs = 50;
constexpr int kHarvestRowsPerTurn = 400;
}  // namespace

class HarvestFeed {
public:
    // True when the UI thread has to be told: nothing was waiting for it, or
    // the harvest ended (which shows at once).
    bool Push(HarvestItem item) {
        std::lock_guard lock(mutex_);
        const bool ends = item.kind == HarvestItem::Kind::End;
        ending_ = ending_ || ends;
        incoming_.push_back(std::move(item));
        return !std::exchange(told_, true) || ends;
    }
    bool Ending() const {
        std::lock_guard lock(mutex_);
        return ending_;
    }
    // The UI thread's side from here on: what was pushed joins `ready`, and
    // the next push tells it again.
    void TakeIncoming() {
        std::lock_guard lock(mutex_);
        for (HarvestItem& item : incoming_) ready.push_back(std::move(item));
        incoming_.clear();
        told_ = false;
    }
    std::deque<HarvestItem> ready;
    bool drainScheduled = false;
    QElapsedTimer sinceShown;

private:
    mutable std::mutex mutex_;
    std::vector<HarvestItem> incoming_;
    bool told_ = false;
    bool ending_ = false;
};

namespace {
// The harvest's reports as items of the feed, in order.
class FeedSink : public HarvestSink {
public:
    FeedSink(std::function<void(HarvestItem)> push, std::shared_ptr<const SharedText> region)
        : push_(std::move(push)), region_(std::move(region)) {}
    std::string Region() override { return region_->Get(); }
    void AddRow(const FilmRecord& film, int serial) override { push_({HarvestItem::Kind::Row, film, serial}); }
    void PageDone(int nextPage) override { push_({HarvestItem::Kind::Page, {}, nextPage}); }

private:
    std::function<void(HarvestItem)> push_;
    std::shared_ptr<const SharedText> region_;
};

// Shows what the harvest handed over since the last time, in its order, on
// the UI thread.
struct HarvestDrain {
    LibraryState* state;
    QPointer<QObject> guard;
    LibrarySessionView* view;
    std::string sourceName;

    void operator()(const std::shared_ptr<HarvestFeed>& feed, std::stop_token stop) const {
        if (stop.stop_requested() || !guard) return;
        // The end shows at once; rows wait for the next frame, and until then
        // what the worker pushes wakes nobody.
        const bool ending = feed->Ending();
        if (feed->drainScheduled && !ending) return;
        const auto drainIn = [&](int ms) {
            feed->drainScheduled = true;
            QTimer::singleShot(ms, guard.data(), [drain = *this, feed, stop] {
                feed->drainScheduled = false;
                drain(feed, stop);
            });
        };
        // Rows left over from a full turn go on at the next turn.
        if (!ending && feed->ready.empty() && feed->sinceShown.isValid() &&
            feed->sinceShown.elapsed() < kHarvestFrameMs) {
            drainIn(static_cast<int>(kHarvestFrameMs - feed->sinceShown.elapsed()));
            return;
        }
        feed->TakeIncoming();
        if (feed->ready.empty()) return;
        feed->sinceShown.start();

        // Each row goes on top, the last found as row 1: a batch goes in reversed.
        std::vector<ListedFilm> rows;
        const auto showRows = [&] {
            if (rows.empty()) return;
            std::reverse(rows.begin(), rows.end());
            view->HarvestBatch(std::exchange(rows, {}));
        };
        int shown = 0;
        while (!feed->ready.empty() && shown < kHarvestRowsPerTurn) {
            HarvestItem item = std::move(feed->ready.front());
            feed->ready.pop_front();
            switch (item.kind) {
                case HarvestItem::Kind::Row:
                    rows.push_back({std::move(item.film), std::to_string(item.number), sourceName, {}});
                    ++shown;
                    break;
                case HarvestItem::Kind::Page:
                    showRows();
                    state->catalogPage = item.number;
                    break;
                case HarvestItem::Kind::End:
                    showRows();
                    view->HarvestFinished(item.end);
                    return;
            }
        }
        showRows();
        if (!feed->ready.empty()) drainIn(0);
    }
};
}  // namespace

LibrarySession::LibrarySession() = default;
LibrarySession::~LibrarySession() = default;

void LibrarySession::Open(const Sites& sites, LibrarySessionView* view) {
    Stop();
    harvest_.Stop();
    filmList_.Next();
    addressList_.Next();
    view_ = view;
    guard_ = dynamic_cast<QObject*>(view);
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
    index_ = 0;
    source_ = build_;
    classes_ = build_->Classes().classes;
    state_ = LibraryState{};
    pageHasNext_ = true;
    addressSource_ = nullptr;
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

bool LibrarySession::ResourceSiteChosen() const {
    return index_ > 0 && static_cast<std::size_t>(index_) <= sources_.size();
}

bool LibrarySession::EverySourceChosen() const {
    return index_ > 0 && static_cast<std::size_t>(index_) > sources_.size();
}

bool LibrarySession::Harvestable(int tab) const {
    return tab >= 0 && static_cast<std::size_t>(tab) < classes_.size() &&
           classes_[static_cast<std::size_t>(tab)].harvestable;
}

std::shared_ptr<CatalogueSource> LibrarySession::Source(const Sites& sites) const {
    // The build's catalogue follows the sites in force at each request, as a
    // mirror's switch or a changed sites file moves it.
    if (index_ == 0) return MakeBuildCatalogue(sites);
    return source_;
}

void LibrarySession::ChooseSource(const Sites&, int index) {
    // Whatever the last source was doing ends before the new one shows.
    StopHarvest();
    Stop();
    filmList_.Next();
    addressList_.Next();
    state_ = LibraryState{};
    pageHasNext_ = true;
    index_ = index;
    classes_.clear();
    if (index == 0) {
        source_ = build_;
        classes_ = build_->Classes().classes;
    } else {
        source_ = EverySourceChosen() ? nullptr : sources_[static_cast<std::size_t>(index - 1)];
    }
}

bool LibrarySession::ListClasses() {
    if (!ResourceSiteChosen() || !guard_) return false;
    const Generation::Ticket ticket = filmList_.Next();
    RunThen([source = source_] { return source->Classes(); }, guard_.data(), filmList_, ticket,
            [this, view = view_, name = source_->Name()](SourceClasses classes) {
                if (classes.answer != SourceAnswer::Listed) return view->FilmListFailed(FailureText(classes.answer, name));
                classes_ = std::move(classes.classes);
                view->ClassesListed(classes_);
            });
    return true;
}

bool LibrarySession::ListClassPage(const Sites& sites, int tab, int page) {
    // One harvest at a time: whatever runs stops before anything else fills the list.
    StopHarvest();
    state_.searchMode = false;
    state_.catalogPage = page;
    const Generation::Ticket ticket = filmList_.Next();
    if (guard_) view_->FilmListEmptied();
    const std::shared_ptr<CatalogueSource> source = Source(sites);
    if (!source || !guard_ || tab < 0 || static_cast<std::size_t>(tab) >= classes_.size()) return false;
    RunThen([source, cls = classes_[static_cast<std::size_t>(tab)], page] { return Ready(source->ClassPage(cls, page)); },
            guard_.data(), filmList_, ticket, [this, view = view_, name = source->Name()](ReadPage read) {
                if (read.answer != SourceAnswer::Listed) return view->FilmListFailed(FailureText(read.answer, name));
                pageHasNext_ = read.hasNext;
                view->PageListed({std::move(read.page), false, {}});
            });
    return true;
}

LibrarySession::SearchStart LibrarySession::Search(const Sites& sites, const std::string& keywordGbk) {
    state_.searchPage = 1;
    if (!state_.searchMode && keywordGbk.empty()) return SearchStart::KeywordMissing;
    return ListKeywordPage(sites, keywordGbk) ? SearchStart::Started : SearchStart::Nothing;
}

bool LibrarySession::ListKeywordPage(const Sites& sites, const std::string& keywordGbk) {
    const bool firstSearch = !state_.searchMode;
    StopHarvest();
    const Generation::Ticket ticket = filmList_.Next();
    if (EverySourceChosen()) {
        // Each site's rows show as it answers; a new search ends the old one.
        if (guard_) view_->FilmListEmptied();
        state_.searchMode = true;
        state_.searchPage = 1;
        SearchEverySource(keywordGbk);
        return false;
    }
    const std::shared_ptr<CatalogueSource> source = Source(sites);
    if (!source || !guard_) return false;
    const std::int64_t page = firstSearch ? 1 : state_.searchPage;
    RunThen([source, keywordGbk, page, firstSearch] { return Ready(source->KeywordPage(keywordGbk, page, firstSearch)); },
            guard_.data(), filmList_, ticket,
            [this, view = view_, firstSearch, name = source->Name()](ReadPage read) {
                if (read.answer == SourceAnswer::NotObtainable) return view->FilmListFailed({});
                state_.searchMode = true;
                if (firstSearch) state_.searchPage = 1;
                pageHasNext_ = read.hasNext;
                // A page that did not come is said, not shown as a search without hits.
                view->PageListed({std::move(read.page), true,
                                  read.answer == SourceAnswer::Listed ? std::string() : FailureText(read.answer, name)});
            });
    return true;
}

bool LibrarySession::StepPage(const Sites& sites, int tab, bool forwards, const std::string& keywordGbk) {
    if (EverySourceChosen()) return false;
    if (!forwards) {
        // A resource site's pages start at 1; every site at once has one page.
        const bool firstPage = state_.searchMode ? state_.searchPage <= 1 : state_.catalogPage <= 1;
        if (ResourceSiteChosen() && firstPage) return false;
        if (state_.searchMode) {
            state_.searchPage = std::max(1, state_.searchPage - 1);
            return ListKeywordPage(sites, keywordGbk);
        }
        return ListClassPage(sites, tab, std::max(1, state_.catalogPage - 1));
    }
    if (ResourceSiteChosen() && !pageHasNext_) return false;
    if (state_.searchMode) {
        // Only a full page of hits can have a next one.
        if (!pageHasNext_) return false;
        ++state_.searchPage;
        return ListKeywordPage(sites, keywordGbk);
    }
    return ListClassPage(sites, tab, state_.catalogPage + 1);
}

void LibrarySession::Harvest(const Sites& sites, int tab, std::shared_ptr<const SharedText> region) {
    StopHarvest();
    state_.searchMode = false;
    state_.catalogPage = 1;
    filmList_.Next();
    if (!guard_) return;
    view_->FilmListEmptied();
    if (!Harvestable(tab)) return;
    const SourceClass cls = classes_[static_cast<std::size_t>(tab)];
    const std::shared_ptr<CatalogueSource> source = Source(sites);
    if (!source) return;
    const HarvestDrain drain{&state_, guard_, view_, source->Name()};
    // Rows, page numbers and the end reach the UI thread through a feed it
    // drains; after the stop, or once the window is gone, nothing is drained.
    harvest_.Start([drain, cls, source, region = std::move(region)](std::stop_token stop) {
        auto feed = std::make_shared<HarvestFeed>();
        const auto push = [&](HarvestItem item) {
            if (feed->Push(std::move(item)))
                PostToUi(QCoreApplication::instance(), stop, [drain, feed, stop] { drain(feed, stop); });
        };
        FeedSink sink(push, region);
        const HarvestEnd end = source->Harvest(cls, sink, stop, kMaxPagesInFlight);
        push({HarvestItem::Kind::End, {}, 0, end});
    });
}

void LibrarySession::StopHarvest() { harvest_.Stop(); }

bool LibrarySession::ListAddresses(const Sites& sites, const ListedFilm& film, bool bothResources) {
    // The build's catalogue is read at the sites in force now.
    std::shared_ptr<CatalogueSource> source;
    if (film.source.empty()) {
        source = MakeBuildCatalogue(sites);
    } else {
        for (const auto& s : sources_)
            if (s->Name() == film.source) {
                source = s;
                break;
            }
    }
    if (!source || !guard_) return false;
    const Generation::Ticket ticket = addressList_.Next();
    addressSource_ = film.source.empty() ? nullptr : source;
    RunThen([source, film, bothResources] { return source->PlayAddresses(film, bothResources); }, guard_.data(),
            addressList_, ticket, [this, view = view_](FilmAddresses addresses) {
                if (addresses.answer != SourceAnswer::Listed)
                    return view->AddressesFailed(
                        FailureText(addresses.answer, addressSource_ ? addressSource_->Name() : std::string()));
                view->AddressesListed(std::move(addresses));
            });
    return true;
}

std::shared_ptr<CatalogueSource> LibrarySession::AddressSource(const Sites& sites) const {
    return addressSource_ ? addressSource_ : std::shared_ptr<CatalogueSource>(MakeBuildCatalogue(sites));
}

void LibrarySession::SearchEverySource(const std::string& keywordGbk) {
    search_.Start([sources = searchable_, keyword = keywordGbk, guard = guard_, view = view_](std::stop_token stop) {
        PostingSink sink(guard, view, stop);
        const EverySourceOutcome outcome = xinglan::SearchEverySource(sources, keyword, sink, stop);
        if (outcome.stopped) return;
        PostToUi(QCoreApplication::instance(), stop, [guard, view, status = EverySourceStatus(outcome)] {
            if (guard) view->EverySourceSearched(status);
        });
    });
}

void LibrarySession::TimeSources() {
    if (sources_.empty()) return;
    timing_.Start([sites = sites_, guard = guard_, view = view_](std::stop_token stop) {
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
