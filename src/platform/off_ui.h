#pragma once
// Blocking work (a page fetch) for a handler that must go on in sequence
// afterwards: the work runs on its own thread while the event loop keeps
// running here, so the window repaints and stays usable meanwhile. Like
// Wait, the handler that calls it may be re-entered before it returns.

#include <functional>

namespace xinglan {

// Runs `work` on a new thread and returns once it has finished. `work`
// must not touch widgets.
void RunOffUi(const std::function<void()>& work);

}  // namespace xinglan
