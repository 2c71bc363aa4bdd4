#pragma once
// Hand-offs to the desktop: a link to the handler registered for its
// scheme, an address to an outside player.

#include <functional>
#include <string>

#include "playback/handoff.h"

class QObject;

namespace xinglan {

// Opens `link` (ASCII, percent-encoded) with the desktop's handler for its
// scheme, then calls `done` on this thread: false when no handler is
// registered for the scheme, or when it could not be started; then nothing
// was opened. The question to the desktop runs while the caller returns;
// `done` is dropped when `guard` is gone first.
void OpenWithDesktopHandler(const std::string& link, QObject* guard, std::function<void(bool opened)> done);

// Starts the first of the outside players found on PATH on `address` (GBK),
// detached, the address one argument, with `options` in the player's own
// form. False when none is found or it would not start.
bool StartOutsidePlayer(const std::string& address, const OutsidePlayOptions& options = {});

// Whether one of the outside players is on PATH.
bool HasOutsidePlayer();

}  // namespace xinglan
