#pragma once
// The page driver on QtWebEngine. Each operation runs one short script in the
// page, in a world of its own the page's scripts cannot see, and waits for
// the answer at most a second while the event loop keeps running; no answer
// counts as finding nothing.
//
// Attaching leaves a fresh token in the page's window; the held document is
// "the page that carries the token of the latest attach", so once the
// browser has navigated, operations on the held document find nothing and
// leave the new page alone.

#include <memory>

#include "playback/page_driver.h"

namespace xinglan {

std::unique_ptr<PageDriver> MakeWebPageDriver();

// How long a page operation waits for its answer.
inline constexpr int kPageOperationTimeoutMs = 1000;

}  // namespace xinglan
