#pragma once
// The play script: the chosen core's page is loaded in the player browser,
// given the link and cropped to its player area. The fixed waits between the
// steps are the pages' contract; the caller supplies the wait (which must
// keep the page loading) and says after each step whether the play is still
// wanted, so a newer play or a closed window ends it there.

#include <functional>
#include <string>

#include "playback/cloud_core.h"
#include "playback/page_driver.h"

namespace xinglan {

// Where a core page is scrolled so that only its player area shows.
inline constexpr int kCropLeft = 100;
inline constexpr int kCropTop = 137;

struct PlayPacing {
    std::function<void(int ms)> wait;
    std::function<bool()> stillWanted;
};

// Plays through `core` in `browser`: its page gets the link in its input and
// its play element clicked, then it is cropped. `link` is read when it is written into
// the page, after the first wait (the link box may change meanwhile). No
// step's result is examined: a step that finds nothing changes nothing.
void Playback(PageDriver& driver, BrowserHandle browser, const CloudCore& core,
              const std::function<std::string()>& link, const PlayPacing& pacing);

}  // namespace xinglan
