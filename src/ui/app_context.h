#pragma once
// Program-wide state, created before the first window and destroyed at exit,
// as the parts its owners hold. Each window and flow is handed only the parts
// it uses; tests build their own with loopback Sites and a temporary records
// path.

#include "ui/browsers.h"
#include "ui/library_session.h"
#include "ui/play_session.h"
#include "ui/program.h"
#include "ui/records_home.h"
#include "ui/torrent_search_session.h"
#include "ui/update_session.h"
#include "ui/window_registry.h"

namespace xinglan {

struct AppContext {
    // Declared in the reverse of the order they end in: what a later part
    // refers to outlives it (the sites and the records outlive everything,
    // the page driver outlives the sessions).
    Program program;
    RecordsHome recordsHome;
    Browsers browsers;
    PlaySession playSession;
    WindowRegistry windows;
    // The torrent search: its paging, workers and hit plays outlive the
    // Torrent window, which starts afresh at every opening.
    TorrentSearchSession torrentSearch;
    // The Library window's sources, browsing state and work.
    LibrarySession librarySession;
    UpdateSession updateSession;

    AppContext();
    // Destroys the windows that still exist, then the browsers' profile; then
    // the parts end, the update's worker first and the sites last.
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;
};

}  // namespace xinglan
