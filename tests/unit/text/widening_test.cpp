// Single bytes of code page 936 that widen to three UTF-8 bytes each (0x80 is
// the euro sign, 0xFF a private-use character): a text made only of them
// must not overrun the widening buffer. Found by the fuzz targets.
#include <gtest/gtest.h>

#include "text/text.h"

namespace xinglan {
namespace {

TEST(Widening, SingleBytesWideningToThreeUtf8Bytes) {
    for (const char bad : {'\x80', '\xFF'}) {
        const std::string text(4096, bad);
        const std::string utf8 = GbkToUtf8(text);
        EXPECT_EQ(utf8.size(), text.size() * 3);
        EXPECT_EQ(Utf8ToGbk(utf8), text);
        std::vector<std::string> pieces;
        EXPECT_EQ(AllTextBetween(text + "<a>x</a>", "<a>", "</a>", pieces), 1);
        EXPECT_EQ(pieces.at(0), "x");
        RegexMatcher m;
        ASSERT_TRUE(m.Execute("([\\s\\S]+)", text));
        EXPECT_EQ(m.MatchCount(), 1);
    }
}

}  // namespace
}  // namespace xinglan
