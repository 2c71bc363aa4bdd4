#pragma once
// The self-update around the Update window: the version check at start-up,
// the worker that runs the update (update/updater.h) and shows its progress
// and countdown, the messages when it does not happen, and the question when
// the window is closed.

#include <cstdint>

namespace xinglan {

struct AppContext;
class UpdateWindow;

// Start-up step: reads the notice page. When it announces a newer version,
// hides the Player window and runs the Update window as a modal dialog;
// returns when the dialog has closed. Returns at once when there is nothing
// to update, the page cannot be read or carries no version line.
void CheckForUpdate(AppContext& ctx);

// The Update window's created event: a green bar, the update started on
// ctx.updateThread, the history shown. A refused or failed update shows its
// message and brings the Player window back.
void OnUpdateWindowCreated(AppContext& ctx, UpdateWindow& window);

// The user closed the Update window: asks whether to give up the update.
// OK ends the download and the program; Cancel lets the update finish
// without a window.
void ConfirmQuitUpdate(AppContext& ctx);

// One progress step on the window's four progress controls.
void ShowProgress(UpdateWindow& window, std::uint64_t total, std::uint64_t downloaded,
                  std::uint64_t elapsedMs, std::uint64_t thisRun);

}  // namespace xinglan
