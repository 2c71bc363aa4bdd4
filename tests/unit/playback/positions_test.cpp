#include "playback/positions.h"

#include <gtest/gtest.h>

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
}

TEST(Positions, TheLeastRecentlyPlayedGoFirstAndTheFileReadsBack) {
    Positions positions;
    for (std::size_t i = 0; i < kMaxPositions + 5; ++i) positions.Remember("http://a/" + std::to_string(i), 40 + i);
    EXPECT_EQ(positions.size(), kMaxPositions);
    EXPECT_FALSE(positions.Find("http://a/4"));
    EXPECT_EQ(positions.Find("http://a/5"), 45);
    // Played again: the most recent once more, so it outlives the next ones.
    positions.Remember("http://a/5", 50);
    positions.Remember("http://b/new", 60);
    EXPECT_EQ(positions.Find("http://a/5"), 50);
    EXPECT_FALSE(positions.Find("http://a/6"));

    const Positions back = Positions::Parse(positions.Serialize());
    EXPECT_EQ(back.size(), kMaxPositions);
    EXPECT_EQ(back.Serialize(), positions.Serialize());
    positions.Forget("http://b/new");
    EXPECT_FALSE(positions.Find("http://b/new"));
}

TEST(Positions, LinesThatDoNotReadAreSkipped) {
    const Positions p = Positions::Parse("12.5\thttp://a/1\r\nx\thttp://a/2\nnothing\n-3\thttp://a/3\n7\t\n9\thttp://a/1\n8\tmagnet:?xt=urn:btih:x\n");
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.Find("http://a/1"), 12.5);
    EXPECT_EQ(p.Find("magnet:?xt=urn:btih:x"), 8);
    Positions q;
    q.Remember("two\r\nlines", 40);
    EXPECT_EQ(q.size(), 0u);
}

}  // namespace
}  // namespace xinglan
