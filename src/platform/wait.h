#pragma once

namespace xinglan {

// Waits `ms` milliseconds while the event loop keeps running, so the
// embedded browser goes on loading and other events are handled meanwhile.
// Handlers that call it must tolerate being re-entered during the wait.
void Wait(int ms);

}  // namespace xinglan
