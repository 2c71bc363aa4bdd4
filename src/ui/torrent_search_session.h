#pragma once
// The torrent search of the program: the paging state, the workers that
// search and step pages, the reads of hit pages for their info hashes and the
// plays of hits. It outlives the Torrent window, which starts afresh at every
// opening and shows what the session reports to it.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "net/sites.h"
#include "platform/generation.h"
#include "platform/worker.h"
#include "torrent/torrent_events.h"
#include "torrent/torrent_search.h"

class QWidget;

namespace xinglan {

// Told what a search reports (torrent/torrent_events.h), in the order it
// happens; implemented by the window that shows it. Called on the UI thread
// only, never after the window is gone.
class TorrentSearchView {
public:
    virtual ~TorrentSearchView() = default;
    // A search's report. The message box a finish brings (MessageFor) has
    // been shown and dismissed before the finish arrives here.
    virtual void Reported(const TorrentSearchEvent& event) = 0;
    // The search or page step under way was stopped: it reports nothing
    // more, not even its finish.
    virtual void SearchStopped() = 0;
    // The window the search's message and question boxes belong to.
    virtual QWidget* DialogParent() = 0;
};

// The keyword of the running search as the person edits it; written on the
// UI thread, read by the worker.
class LiveKeyword;

class TorrentSearchSession {
public:
    TorrentSearchSession();
    ~TorrentSearchSession();
    TorrentSearchSession(const TorrentSearchSession&) = delete;
    TorrentSearchSession& operator=(const TorrentSearchSession&) = delete;

    // A new search for `keyword` (GBK), ending any other: engine 1, engine 2
    // or the indexer, page by page or the whole result. `view` (a QObject)
    // is told what it finds while it lives.
    void Search(const Sites& sites, TorrentEngine engine, bool pageMode, const std::string& keyword,
                TorrentSearchView* view);
    // "上页" / "下页" over the pages of the last paged search; nothing when
    // the step goes nowhere. Engine 2 asks its pages with `keyword`.
    void StepPage(const Sites& sites, bool forwards, const std::string& keyword, TorrentSearchView* view);
    // The person changed the keyword: engine 2's harvest asks its later
    // pages with it.
    void KeywordEdited(const std::string& keyword);
    // Ends the searches and page steps; what they still had to report is
    // dropped.
    void Stop();
    // Reads a hit's info hash (engine 1's from its hit page) off the UI
    // thread, then `use(hash)` on the UI thread. A newer read supersedes one
    // still waiting for its hit page.
    void ReadHash(const std::string& hashText, bool engine2, std::function<void(const std::string& hash)> use);

    // Program-wide: reopening the window keeps paging where it was. UI
    // thread only.
    TorrentSearchState& State() { return state_; }
    // Counts hit plays: a play whose hit page arrives after a newer one
    // started gives way to it.
    Generation& Plays() { return plays_; }
    // Who runs where: slot A the paged searches of every engine, and the
    // harvests and page steps of engine 2 and the indexer; slot B engine 1's
    // harvest and page steps.
    Worker& SlotA() { return slotA_; }
    Worker& SlotB() { return slotB_; }
    Worker& HashReads() { return hashes_; }

private:
    TorrentSearchState state_;
    std::shared_ptr<LiveKeyword> keyword_;
    Worker slotA_;
    Worker slotB_;
    Worker hashes_;
    Generation plays_;
};

}  // namespace xinglan
