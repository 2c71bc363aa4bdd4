#pragma once
// Blocking work (a page fetch) for a handler that must go on in sequence
// afterwards: the work runs on the application's work pool while the event
// loop keeps running here, so the window repaints and stays usable
// meanwhile. Like Wait, the handler that calls it may be re-entered before
// it returns.

#include <functional>

namespace xinglan {

// Runs `work` on the work pool (work_pool.h) and returns once it has
// finished. `work` must not touch widgets; its requests end when the pool is
// drained.
void RunOffUi(const std::function<void()>& work);

}  // namespace xinglan
