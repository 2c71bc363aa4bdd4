/*
 * Decides whether a play's position is worth resuming and writes a position as clock text.
 */
#include "playback/positions.h"

#include <cstdio>

#include "playback/what_plays.h"

namespace xinglan {

bool WorthResuming(double position, double duration) {
    // NaN fails this comparison, so it is never resumed.
    if (!(position > kResumeMarginSeconds)) return false;
    return duration <= 0 || position < duration - kResumeMarginSeconds;
}

std::string ClockText(double seconds) {
    // Clamping first keeps the cast in range; 3723.9 becomes 3723, written "1:02:03".
    const long total = static_cast<long>(ClampSeconds(seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace xinglan
