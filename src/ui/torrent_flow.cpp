#include "ui/torrent_flow.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <optional>

#include "platform/qt_text.h"
#include "platform/run_then.h"
#include "playback/handoff.h"
#include "torrent/torrent_producers.h"
#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/play_flow.h"
#include "ui/player_window.h"
#include "ui/controls.h"
#include "ui/shown_text.h"
#include "ui/torrent_window.h"

namespace xinglan {

void ConnectTorrentWindow(AppContext& ctx, TorrentWindow* window) {
    AppContext* c = &ctx;
    QPointer<QWidget> parent(window);
    QObject::connect(window, &TorrentWindow::hashCopyRequested, window,
                     [c, parent](const std::string& hashText, bool engine2) {
                         c->torrentSearch.ReadHash(hashText, engine2, [parent](const std::string& hash) {
                             QApplication::clipboard()->setText(FromGbk(hash));
                             ShowMessage(parent.data(), FromGbk(CopiedMessage()));
                         });
                     });
    QObject::connect(
        window, &TorrentWindow::thunderDownloadRequested, window,
        [c, parent](const std::string& hashText, const std::string& name, const std::string& given, bool engine2) {
            c->torrentSearch.ReadHash(hashText, engine2, [parent, name, given](const std::string& hash) {
                // A hash that cannot be had, or a page's text that is no hash,
                // gets the word a copy of it would get. An indexer's own
                // link goes as it gave it.
                const std::optional<std::string> magnet =
                    given.empty() ? MagnetLink(hash, name) : std::optional<std::string>(given);
                if (magnet)
                    SendToTorrentClient(parent.data(), *magnet);
                else
                    ShowMessage(parent.data(), FromGbk(CopiedMessage()));
            });
        });
    // The hit page is read off the UI thread and the play goes on from the
    // Player window, which holds the link box and outlives this window; a
    // newer double-click takes over from one still on its way.
    QObject::connect(window, &TorrentWindow::playRequested, window,
                     [c](const std::string& hashText, const std::string& magnet, bool engine2) {
        if (!c->windows.player) return;
        Generation& plays = c->torrentSearch.Plays();
        const Generation::Ticket ticket = plays.Next();
        RunThen([hashText, magnet, engine2] { return magnet.empty() ? ResolveInfoHash(hashText, engine2) : magnet; },
                c->windows.player.data(), plays, ticket,
                [c, &plays, ticket](std::string hash) {
                    SetLinkBoxText(c->windows, std::move(hash));
                    RunAfter(500, c->windows.player.data(), plays, ticket, [c] { PlayLink(*c); });
                });
    });
}

}  // namespace xinglan
