#include "ui/windows.h"

#include "ui/app_context.h"
#include "ui/library_flow.h"
#include "ui/play_flow.h"
#include "ui/records_flow.h"
#include "ui/torrent_flow.h"
#include "ui/what_plays_flow.h"

namespace xinglan {

namespace {
// Each window is handed only the parts of the context it shows.
PlayerWindow* Make(AppContext& ctx, PlayerWindow*) {
    return new PlayerWindow(ctx.program.sites, ctx.program.state, ctx.browsers);
}
CoreWindow* Make(AppContext& ctx, CoreWindow*) {
    return new CoreWindow(ctx.program.sites, ctx.program.state);
}
RecordsWindow* Make(AppContext& ctx, RecordsWindow*) {
    return new RecordsWindow(ctx.recordsHome.Records(), ctx.windows.player);
}
LibraryWindow* Make(AppContext& ctx, LibraryWindow*) {
    return new LibraryWindow(ctx.program.sites, ctx.librarySession);
}
TorrentWindow* Make(AppContext& ctx, TorrentWindow*) {
    return new TorrentWindow(ctx.program.sites, ctx.torrentSearch);
}
UpdateWindow* Make(AppContext&, UpdateWindow*) { return new UpdateWindow(); }

// A window's requests are answered from here, connected once it is made.
template <typename W>
void Connect(AppContext&, W*) {}
void Connect(AppContext& ctx, PlayerWindow* w) {
    ConnectPlayerWindow(ctx, w);
    BindWhatPlays(ctx.windows, ctx.recordsHome, w);
}
void Connect(AppContext& ctx, RecordsWindow* w) { ConnectRecordsWindow(ctx, w); }
void Connect(AppContext& ctx, LibraryWindow* w) { ConnectLibraryWindow(ctx, w); }
void Connect(AppContext& ctx, TorrentWindow* w) { ConnectTorrentWindow(ctx, w); }

template <typename W>
W* Ensure(AppContext& ctx, QPointer<W>& slot, bool show = false) {
    if (slot) return slot.data();
    slot = Make(ctx, static_cast<W*>(nullptr));
    Connect(ctx, slot.data());
    // A window whose created event waits for a site is up before it, so a
    // slow site does not keep it out of sight.
    if constexpr (requires { W::kShownBeforeCreated; })
        if (show && W::kShownBeforeCreated) BringUp(slot);
    // The created event runs once the window is known, so a wait inside it
    // that lets another request for the window through finds this one.
    if constexpr (requires(W & w) { w.OnCreated(); }) slot->OnCreated();
    return slot.data();
}
template <typename W>
W* Show(AppContext& ctx, QPointer<W>& slot) {
    QPointer<W> w = Ensure(ctx, slot, true);
    BringUp(w);
    return w;
}
}  // namespace

void BringUp(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

PlayerWindow* EnsurePlayerWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.player); }
CoreWindow* EnsureCoreWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.core); }
RecordsWindow* EnsureRecordsWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.records); }
LibraryWindow* EnsureLibraryWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.library); }
TorrentWindow* EnsureTorrentWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.torrent); }
UpdateWindow* EnsureUpdateWindow(AppContext& ctx) { return Ensure(ctx, ctx.windows.update); }

CoreWindow* ShowCoreWindow(AppContext& ctx) { return Show(ctx, ctx.windows.core); }
RecordsWindow* ShowRecordsWindow(AppContext& ctx) { return Show(ctx, ctx.windows.records); }
LibraryWindow* ShowLibraryWindow(AppContext& ctx) { return Show(ctx, ctx.windows.library); }
TorrentWindow* ShowTorrentWindow(AppContext& ctx) { return Show(ctx, ctx.windows.torrent); }

}  // namespace xinglan
