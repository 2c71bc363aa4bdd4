#include "ui/library_flow.h"

#include <optional>

#include "catalogue/play_addresses.h"
#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/library_page.h"
#include "ui/library_window.h"
#include "ui/play_flow.h"
#include "ui/records_flow.h"
#include "ui/records_window.h"
#include "ui/shell.h"
#include "ui/site_setup.h"
#include "ui/what_plays_flow.h"
#include "ui/windows.h"

namespace xinglan {

namespace {
// A resource site's episode is recorded under the film's and the episode's
// name; any other address under the name its link carries, if any.
void AddRecordsFor(RecordsHome& records, const Sites& sites, const LibraryWindow* window,
                   const std::vector<std::string>& links) {
    for (const std::string& link : links) {
        if (std::optional<std::string> name = window->RecordNameOf(link)) {
            AddRecordAtTop(records, *name, link);
            continue;
        }
        for (auto& [name, l] : RecordsForAddresses({link}, TitleTags(sites)))
            AddRecordAtTop(records, name, l);
    }
}
}  // namespace

void ConnectLibraryWindow(AppContext& ctx, LibraryWindow* window) {
    AppContext* c = &ctx;
    QObject::connect(window, &LibraryWindow::playRequested, window, [c, window](const std::string& link) {
        ShowRecordsWindow(*c);
        AddRecordsFor(c->recordsHome, c->program.sites, window, {link});
        const PlayFromAddressList from(c->windows, window, link);
        // A resource site's episode plays with its film's other lines at hand.
        if (std::optional<FilmLines> lines = window->FilmLinesOf(link))
            return PlayFilmLines(*c, std::move(lines->lines), lines->place.line, lines->place.episode);
        SetLinkBoxText(c->windows, link);
        PlayLink(*c);
    });
    QObject::connect(window, &LibraryWindow::sourcesTimingRequested, window,
                     [c] { ReadSharedConfiguration(c->program, c->windows); });
    QObject::connect(window, &LibraryWindow::addRecordsRequested, window,
                     [c, window](const std::vector<std::string>& links) {
                         ShowRecordsWindow(*c);
                         AddRecordsFor(c->recordsHome, c->program.sites, window, links);
                     });
    // Recorded as play history the way a double-click records, once a player
    // or handler has taken the address.
    QObject::connect(window, &LibraryWindow::outsidePlayerRequested, window,
                     [c, window](const std::string& link) {
                         // The name is taken now: the list may change before the hand-off.
                         const std::optional<std::string> name = window->RecordNameOf(link);
                         HandToOutsidePlayer(c->windows, window, link, [c, link, name] {
                             ShowRecordsWindow(*c);
                             if (name) {
                                 AddRecordAtTop(c->recordsHome, *name, link);
                                 return;
                             }
                             for (auto& [n, l] : RecordsForAddresses({link}, TitleTags(c->program.sites)))
                                 AddRecordAtTop(c->recordsHome, n, l);
                         });
                     });
    QObject::connect(window, &LibraryWindow::torrentSearchRequested, window, [c] { ShowTorrentWindow(*c); });
    QObject::connect(window, &LibraryWindow::repairRequested, window,
                     [c] { RepairPlayerWindow(c->windows); });
}

}  // namespace xinglan
