#pragma once
// When a play left midway is worth resuming, and how its place is told.

#include <string>

namespace xinglan {

// A play left before this or within this of its end is not resumed.
inline constexpr double kResumeMarginSeconds = 30;

// Whether a play left at `position` of a film of `duration` seconds is
// remembered: past its first 30 s and before its last 30 s (a film of
// unknown length only past its first).
bool WorthResuming(double position, double duration);

// "12:34", or "1:02:03" past an hour; any number reads (clamped first).
std::string ClockText(double seconds);

}  // namespace xinglan
