#pragma once
// The torrent search of the program: the paging state, the workers that
// search and step pages, the reads of hit pages for their info hashes and the
// plays of hits. It outlives the Torrent window, which starts afresh at every
// opening and shows what the session reports to it.

#include <QObject>
#include <QPointer>
#include <functional>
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
    // The keyword as the person has it now (GBK).
    virtual std::string Keyword() const = 0;
    // The window the search's message and question boxes belong to.
    virtual QWidget* DialogParent() = 0;
};

class TorrentSearchSession {
public:
    TorrentSearchSession() = default;
    TorrentSearchSession(const TorrentSearchSession&) = delete;
    TorrentSearchSession& operator=(const TorrentSearchSession&) = delete;

    // A new search, ending any other: engine 2 or engine 1, page by page or
    // the whole result. `view` (a QObject) is told what it finds while it
    // lives.
    void Search(const Sites& sites, bool engine2, bool pageMode, TorrentSearchView* view);
    // "上页" / "下页" over the pages of the last paged search; nothing when
    // the step goes nowhere.
    void StepPage(const Sites& sites, bool forwards, TorrentSearchView* view);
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
    // Who runs where: slot A the paged searches of both engines, engine 2's
    // harvest and its page steps; slot B engine 1's harvest and page steps.
    Worker& SlotA() { return slotA_; }
    Worker& SlotB() { return slotB_; }
    Worker& HashReads() { return hashes_; }

private:
    TorrentSearchState state_;
    Worker slotA_;
    Worker slotB_;
    Worker hashes_;
    Generation plays_;
};

}  // namespace xinglan
