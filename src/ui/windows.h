#pragma once
// The six windows of the program. Each exists at most once; the window
// registry (ui/window_registry.h) tracks the one instance, and asking for a
// window that exists brings that one up instead of making another. A window class with a public
// `void OnCreated()` has it run right after the window is made and recorded
// (its created event). The Player window's created event is the start-up
// sequence, run by the program entry once the window is shown.

#include "ui/core_window.h"
#include "ui/library_window.h"
#include "ui/player_window.h"
#include "ui/records_window.h"
#include "ui/torrent_window.h"
#include "ui/update_window.h"

namespace xinglan {

struct AppContext;

// The start-up window; created (not shown) if it does not exist yet.
PlayerWindow* EnsurePlayerWindow(AppContext& ctx);

// Created hidden at start-up; these never show a window themselves.
CoreWindow* EnsureCoreWindow(AppContext& ctx);
RecordsWindow* EnsureRecordsWindow(AppContext& ctx);
LibraryWindow* EnsureLibraryWindow(AppContext& ctx);
TorrentWindow* EnsureTorrentWindow(AppContext& ctx);
// The Update window is shown by its owner as a modal dialog.
UpdateWindow* EnsureUpdateWindow(AppContext& ctx);

// Create if needed, show (not as a dialog), raise and activate.
CoreWindow* ShowCoreWindow(AppContext& ctx);
RecordsWindow* ShowRecordsWindow(AppContext& ctx);
LibraryWindow* ShowLibraryWindow(AppContext& ctx);
TorrentWindow* ShowTorrentWindow(AppContext& ctx);

// Brings an existing window up: shown, raised and activated.
void BringUp(QWidget* window);

}  // namespace xinglan
