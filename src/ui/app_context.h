#pragma once
// Program-wide state, created before the first window and destroyed at exit.
// Windows receive it at construction; tests build their own with loopback
// Sites and a temporary records path.

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/tvbox_config.h"
#include "net/sites.h"
#include "platform/generation.h"
#include "platform/worker.h"
#include "ui/library_session.h"
#include "ui/torrent_search_session.h"
#include "ui/program_state.h"
#include "update/site_table.h"
#include "update/update.h"

class QWebEngineProfile;

namespace xinglan {

class PageDriver;
class ProportionalLayout;
class RecordStore;
class PlayerWindow;
class LibraryWindow;
class CoreWindow;
class RecordsWindow;
class TorrentWindow;
class UpdateWindow;
class SingleInstance;

struct AppContext {
    // The build's sites, and those in force: the build's under the signed
    // table under the user's sites file (ui/site_setup.h).
    Sites buildSites;
    Sites sites;
    // Where the table, the user's file and the mirrors' choices are; empty
    // paths: none (tests).
    SiteFiles siteFiles;
    // What the shared configuration the sites name gave, once it arrived
    // (ui/site_setup.h); its part of `sites` is in them already.
    TvboxConfig tvbox;
    Generation tvboxGeneration;
    // The chosen core and the link text, shown and changed in the Core
    // window and the link box.
    ProgramState state;
    std::filesystem::path recordsPath;
    // The records, made on first use (Records()) for recordsPath.
    std::unique_ptr<RecordStore> recordStore;
    // Where the records go when they cannot be saved at close; empty: the
    // user's home folder.
    std::filesystem::path fallbackFolder;
    // The folder of the browsers' profile, beside the records file; empty:
    // the browsers keep nothing past the run.
    std::filesystem::path browserPath;
    // Made with the first browser, ended at the Player window's close.
    std::unique_ptr<QWebEngineProfile> browserProfile;

    std::unique_ptr<PageDriver> pageDriver;
    // Counts plays: a play still waiting when a newer one starts stops there,
    // so the older link is never put into the newer play's page.
    Generation playGeneration;
    // Counts torrent files opened: a file still being read when the user
    // opens another never reaches the link box.
    Generation torrentOpenGeneration;
    std::unique_ptr<ProportionalLayout> layout;

    // Every window exists at most once; these track the one instance.
    QPointer<PlayerWindow> player;
    QPointer<CoreWindow> core;
    QPointer<RecordsWindow> records;
    QPointer<LibraryWindow> library;
    QPointer<TorrentWindow> torrent;
    QPointer<UpdateWindow> update;

    // The torrent search: its paging, workers and hit plays outlive the
    // Torrent window, which starts afresh at every opening.
    TorrentSearchSession torrentSearch;
    // The Library window's sources, harvest, search of every site and speed test.
    LibrarySession librarySession;

    // Self-update: what the version check found, the download worker, the
    // download's temporary file, and the program file the update replaces
    // (empty: this program's own file; tests point it at a copy).
    UpdateInfo updateInfo;
    // Counts version checks: only the latest one's answer is taken.
    Generation updateCheckGeneration;
    Worker updateThread;
    std::filesystem::path updateDownloadPath;
    std::filesystem::path programPath;
    // The single-program socket this program listens on, which an update
    // hands to the new program (none in tests).
    SingleInstance* singleInstance = nullptr;

    // A link handed in from outside (the command line, a later start) waits
    // here until start-up is done.
    bool startupDone = false;
    std::optional<std::string> outsideLink;

    // Expires with the context: a worker's question answered on the UI
    // thread looks at it before touching the context.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);

    // Ends the process at once with `code`, without waiting for workers.
    // Tests put a recorder in its place.
    std::function<void(int code)> endProcess;

    // Sites of the build's profile, no page driver yet, an empty layout
    // registry.
    AppContext();
    // Destroys the windows that still exist, then the browsers' profile and
    // the page driver.
    ~AppContext();
    // The browsers' profile, made on first use.
    QWebEngineProfile* BrowserProfile();
    // The records, made on first use; each change is saved soon after it.
    RecordStore& Records();
};

}  // namespace xinglan
