#include "ui/play_flow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QPlainTextEdit>

#include "ui/app_context.h"
#include "ui/handoff_flow.h"
#include "ui/shell.h"
#include "platform/browser_handle.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "platform/run_then.h"
#include "platform/wait.h"
#include "playback/cloud_core.h"
#include "playback/page_driver.h"
#include "playback/play.h"
#include "playback/play_link.h"
#include "playback/torrent_file.h"
#include "ui/windows.h"
#include "ui/shown_text.h"

namespace xinglan {

std::string LinkBoxText(const AppContext& ctx) { return ctx.player ? ctx.player->LinkText() : std::string(); }

void SetLinkBoxText(AppContext& ctx, std::string gbk) {
    if (ctx.player) ctx.player->SetLinkText(std::move(gbk));
}

std::optional<int> ChosenCoreRow(const AppContext& ctx) {
    return ChosenCore(ctx.state.cores);
}

void PlayStarted(AppContext& ctx, const std::string& link) {
    if (ctx.player && ctx.player->playWatch()) ctx.player->playWatch()->StartPlay(link);
}

void PlayLink(AppContext& ctx) {
    if (!ctx.player) return;
    const std::string box = LinkBoxText(ctx);
    const std::string link = RewriteLinkForPlay(box, ctx.sites.btPagePrefix);
    if (link != box) SetLinkBoxText(ctx, link);

    const std::optional<int> row = ChosenCoreRow(ctx);
    if (!row || !ctx.pageDriver) return;
    const CloudCore core = CloudCores(ctx.sites)[static_cast<std::size_t>(*row)];
    const BrowserHandle browser = ctx.player->Browser();

    const Generation::Ticket generation = ctx.playGeneration.Next();
    PlayStarted(ctx, link);
    // Anything may happen during a wait: the windows may close, or a newer
    // play may start, which takes over the page from then on.
    AppContext* c = &ctx;
    Playback(*ctx.pageDriver, browser, core, [c] { return LinkBoxText(*c); },
             {[](int ms) { Wait(ms); },
              [c, generation] { return c->player && c->pageDriver && c->playGeneration.IsCurrent(generation); }});
}

void OpenTorrentFile(AppContext& ctx) {
    if (!ctx.player) return;
    QFileDialog* dialog = ctx.player->CommonDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(Ui("种子文件(*.torrent)"));
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().constFirst();
    }
    if (!ctx.player) return;
    const Generation::Ticket generation = ctx.torrentOpenGeneration.Next();
    if (chosen.isEmpty()) {
        SetLinkBoxText(ctx, {});
        return;
    }
    // A torrent file of a hundred megabytes takes a second to read and hash.
    AppContext* c = &ctx;
    RunThen([file = std::filesystem::path(chosen.toStdU16String())] { return MagnetLinkFromTorrentFile(file); },
            ctx.player.data(), ctx.torrentOpenGeneration, generation,
            [c](std::string link) { SetLinkBoxText(*c, std::move(link)); });
}

void ConnectPlayerWindow(AppContext& ctx, PlayerWindow* player) {
    AppContext* c = &ctx;
    QObject::connect(player, &PlayerWindow::playPressed, player, [c] { PlayLink(*c); });
    QObject::connect(player, &PlayerWindow::openTorrentPressed, player, [c] { OpenTorrentFile(*c); });
    BindPlayerBrowserMenu(ctx, player);
    BindPlayerWindowEvents(ctx, player);
}

}  // namespace xinglan
