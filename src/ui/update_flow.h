#pragma once
// The self-update around the Update window: the version check at start-up,
// the worker that runs the update (update/updater.h) and shows its progress
// and countdown, the messages when it does not happen, and the question when
// the window is closed.

#include <cstdint>
#include <functional>

namespace xinglan {

struct AppContext;
class UpdateWindow;

// Start-up step: reads the notice page off the UI thread and returns at
// once; `answered` runs on the UI thread once the check is over. When the
// page announces a newer version, the Player window is hidden and the Update
// window shows, modal, until it closes; then `answered` runs. Nothing to
// update, a page that cannot be read or carries no version line answer at
// once.
void CheckForUpdate(AppContext& ctx, std::function<void()> answered);

// The Update window's created event: a green bar, the update started on
// ctx.updateSession.worker, the history shown. A refused or failed update shows its
// message and brings the Player window back. `closed` runs once the window
// has closed and, if the user was asked, the answer is carried out.
void OnUpdateWindowCreated(AppContext& ctx, UpdateWindow& window, std::function<void()> closed);

// The user closed the Update window: asks whether to give up the update.
// OK ends the download and then the program; Cancel lets the update finish
// without a window. `then` runs after either.
void ConfirmQuitUpdate(AppContext& ctx, std::function<void()> then);

// One progress step on the window's four progress controls.
void ShowProgress(UpdateWindow& window, std::uint64_t total, std::uint64_t downloaded,
                  std::uint64_t elapsedMs, std::uint64_t thisRun);

}  // namespace xinglan
