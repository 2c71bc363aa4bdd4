#pragma once
// The play script: the chosen core's page is loaded in the player browser,
// given the link and cropped to its player area. The fixed waits between the
// steps are the pages' contract; the caller supplies the wait (which must
// keep the page loading) and says after each step whether the play is still
// wanted, so a newer play or a closed window ends it there.

#include <functional>
#include <string>
#include <string_view>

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

// The address a template core loads for `link` (GBK): each "{url}" replaced
// by the link's UTF-8, percent-encoded but for letters, digits, "-" and
// ".". Line breaks are left out, as a core's one-line input drops them.
std::string CoreAddressForLink(std::string_view addressTemplate, std::string_view link);

// Plays through `core` in `browser`. A template core loads its address with
// the link and is then cropped like the others; another core's page gets
// the link in its input and its play element clicked. `link` is read once,
// when it first goes to the page (for a driven page after the first wait,
// as the link box may change meanwhile). No step's result is examined: a
// step that finds nothing changes nothing.
void Playback(PageDriver& driver, BrowserHandle browser, const CloudCore& core,
              const std::function<std::string()>& link, const PlayPacing& pacing);

}  // namespace xinglan
