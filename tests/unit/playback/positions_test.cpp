/*
 * Checks WorthResuming and ClockText. Resuming is offered only between 30 s in and 30 s before the
 * end (or just past 30 s when the duration is 0). Clock texts truncate (754.9 gives 12:34), clamp
 * negatives and NaN to zero and cap at 168 hours.
 */
#include "playback/positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace xinglan {
namespace {

TEST(Positions, OnlyTheMiddleOfAFilmIsWorthResuming) {
    const struct {
        double position, duration;
        bool worth;
    } cases[] = {{40, 64, false}, {40, 600, true}, {29, 600, false}, {31, 600, true}, {571, 600, false},
                 {569, 600, true}, {40, 0, true}, {10, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(WorthResuming(c.position, c.duration), c.worth) << c.position << "/" << c.duration;
}

TEST(Positions, ClockTexts) {
    EXPECT_EQ(ClockText(754.9), "12:34");
    EXPECT_EQ(ClockText(40), "00:40");
    EXPECT_EQ(ClockText(3723), "1:02:03");
    // What a page may report: clamped before it becomes a whole number.
    EXPECT_EQ(ClockText(-5), "00:00");
    EXPECT_EQ(ClockText(std::nan("")), "00:00");
    EXPECT_EQ(ClockText(1e300), "168:00:00");
    EXPECT_EQ(ClockText(std::numeric_limits<double>::infinity()), "168:00:00");
}

}  // namespace
}  // namespace xinglan
