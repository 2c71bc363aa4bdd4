#include "ui/library_flow.h"

#include "catalogue/play_addresses.h"
#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/library_page.h"
#include "ui/library_window.h"
#include "ui/play_flow.h"
#include "ui/records_flow.h"
#include "ui/records_window.h"
#include "ui/shell.h"
#include "ui/what_plays_flow.h"
#include "ui/windows.h"

namespace xinglan {

namespace {
void AddRecordsFor(AppContext& ctx, const std::vector<std::string>& links) {
    for (auto& [name, link] : RecordsForAddresses(links, TitleTags(ctx.sites))) AddRecordAtTop(ctx, name, link);
}
}  // namespace

void ConnectLibraryWindow(AppContext& ctx, LibraryWindow* window) {
    AppContext* c = &ctx;
    QObject::connect(window, &LibraryWindow::playRequested, window, [c, window](const std::string& link) {
        ShowRecordsWindow(*c);
        AddRecordsFor(*c, {link});
        const PlayFromAddressList from(*c, window, link);
        SetLinkBoxText(*c, link);
        PlayLink(*c);
    });
    QObject::connect(window, &LibraryWindow::addRecordsRequested, window,
                     [c](const std::vector<std::string>& links) {
                         ShowRecordsWindow(*c);
                         for (const std::string& link : links) AddRecordsFor(*c, {link});
                     });
    // Recorded as play history the way a double-click records, once a player
    // or handler has taken the address.
    QObject::connect(window, &LibraryWindow::outsidePlayerRequested, window,
                     [c, window](const std::string& link) {
                         HandToOutsidePlayer(*c, window, link, [c, link] {
                             ShowRecordsWindow(*c);
                             AddRecordsFor(*c, {link});
                         });
                     });
    QObject::connect(window, &LibraryWindow::torrentSearchRequested, window, [c] { ShowTorrentWindow(*c); });
    QObject::connect(window, &LibraryWindow::repairRequested, window, [c] { RepairPlayerWindow(*c); });
}

}  // namespace xinglan
