// The proportional-layout arithmetic: single-precision ratios taken from the
// layout before a resize, floored products after it.

#include "ui/layout_ratios.h"

#include <gtest/gtest.h>

namespace xinglan {
namespace {

LayoutRect Rect(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

TEST(LayoutRatios, NothingMovesBeforeRatiosAreTaken) {
    LayoutRatios layout;
    layout.Register(Rect(8, 472, 304, 24));
    EXPECT_FALSE(layout.HasRatios());
    EXPECT_TRUE(layout.Apply({992, 665}).empty());
}

struct ScaleCase {
    LayoutRect before;
    LayoutSize from, to;
    LayoutRect after;
};

TEST(LayoutRatios, ScalesEachValueByItsFractionAndFloors) {
    const ScaleCase cases[] = {
        // "超级链接框1" from the designed Player window to 992 x 665.
        {Rect(480, 472, 64, 24), {898, 542}, {992, 665}, Rect(530, 579, 70, 29)},
        // Floor, not truncation, for the browser left of the client area.
        {Rect(-32, 8, 912, 456), {898, 542}, {992, 665}, Rect(-36, 9, 1007, 559)},
        // Single-precision ratios: 552/898, 9/665, 48/898 and 24/665 as
        // floats times their own extent fall just short of the whole number
        // (in double precision they would not), so the same size loses a
        // pixel there; -32/898 gives just under -32, which floors to -33.
        {Rect(552, 9, 48, 24), {898, 665}, {898, 665}, Rect(551, 8, 47, 23)},
        {Rect(-32, 8, 912, 456), {898, 542}, {898, 542}, Rect(-33, 8, 911, 456)},
        // Shrinking works the same way.
        {Rect(856, 472, 24, 32), {898, 542}, {449, 271}, Rect(428, 236, 11, 16)},
    };
    for (const ScaleCase& c : cases) {
        LayoutRatios layout;
        layout.Register(c.before);
        layout.TakeRatios(c.from, {c.before});
        const auto placed = layout.Apply(c.to);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0], c.after) << c.before.left << "," << c.before.top << " " << c.from.width << "x"
                                      << c.from.height << " -> " << c.to.width << "x" << c.to.height;
    }
}

TEST(LayoutRatios, AZeroWidthClientLeavesTheRatiosTakenBefore) {
    LayoutRatios layout;
    layout.Register(Rect(10, 20, 30, 40));
    layout.TakeRatios({100, 100}, {Rect(10, 20, 30, 40)});
    // Minimised: the controls report something else, the ratios stay.
    layout.TakeRatios({0, 0}, {Rect(0, 0, 1, 1)});
    layout.TakeRatios({-1, -1}, {Rect(0, 0, 1, 1)});
    const auto placed = layout.Apply({200, 200});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], Rect(20, 40, 60, 80));
}

TEST(LayoutRatios, RatiosComeFromTheLayoutJustBeforeTheResize) {
    LayoutRatios layout;
    layout.Register(Rect(10, 10, 10, 10));
    layout.TakeRatios({100, 100}, {Rect(10, 10, 10, 10)});
    // Someone moved the control since; the next resize starts from there.
    layout.TakeRatios({100, 100}, {Rect(50, 50, 10, 10)});
    EXPECT_EQ(layout.Apply({200, 100})[0], Rect(100, 50, 20, 10));
}

TEST(LayoutRatios, ClearedFlagsKeepTheRegisteredValues) {
    LayoutRatios layout;
    layout.Register(Rect(10, 20, 30, 40), {false, false, false, false});
    layout.Register(Rect(10, 20, 30, 40), {true, false, true, false});
    layout.TakeRatios({100, 100}, {Rect(50, 50, 50, 50), Rect(10, 20, 30, 40)});
    const auto placed = layout.Apply({200, 300});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], Rect(10, 20, 30, 40));
    EXPECT_EQ(placed[1], Rect(20, 20, 60, 40));
}

TEST(LayoutRatios, EntriesKeepRegistrationOrder) {
    LayoutRatios layout;
    EXPECT_EQ(layout.Register(Rect(0, 0, 10, 10)), 0u);
    EXPECT_EQ(layout.Register(Rect(10, 0, 10, 10)), 1u);
    layout.TakeRatios({100, 100}, {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)});
    const auto placed = layout.Apply({200, 200});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], Rect(0, 0, 20, 20));
    EXPECT_EQ(placed[1], Rect(20, 0, 20, 20));
}

}  // namespace
}  // namespace xinglan
