#include "update/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/text.h"

namespace xinglan {
namespace {

struct Case {
    std::uint64_t total, downloaded, elapsed, thisRun;
    std::string speed;
    int bar;
    int percent;
    std::string size;
};

TEST(Progress, TextsAndBar) {
    const Case cases[] = {
        // 1 MiB in 2000 ms, whole and done.
        {1048576, 1048576, 2000, 1048576, "512", 10000, 100, "1"},
        {12944671, 4724805, 1000, 192000, "187.5", 3650, 37, "12.35"},
        {3145728, 0, 10, 0, "0", 0, 0, "3"},
        // Rounding half up at every place: 0.005 KB/s and 0.5 %.
        {200, 1, 1000, 5120, "5", 50, 1, "0"},
        {1000, 5, 3125, 16, "0.01", 50, 1, "0"},
        {1000, 5, 3126, 16, "0", 50, 1, "0"},
        {1000, 4, 1, 1, "0.98", 40, 0, "0"},
        {10485, 10485, 10, 10485, "1023.93", 10000, 100, "0.01"},
        {5242, 1, 10, 1, "0.1", 1, 0, "0"},
        // Rounding of the size: 1.005 MiB is 1.01, 1.0049 MiB is 1.
        {1053819, 0, 10, 0, "0", 0, 0, "1.01"},
        {1053713, 0, 10, 0, "0", 0, 0, "1"},
        // The bar is cut, not rounded.
        {3, 2, 10, 2, "0.2", 6666, 67, "0"},
        // Resumed: the speed counts this run only.
        {2048, 2048, 1000, 1024, "1", 10000, 100, "0"},
        // More than announced never shows more than complete.
        {1000, 4000, 1000, 4000, "3.91", 10000, 100, "0"},
        // No length announced: nothing done yet, whatever arrived.
        {0, 123456, 1000, 123456, "120.56", 0, 0, "0"},
        // Very large sizes do not overflow.
        {1ULL << 50, 1ULL << 49, 1000, 1ULL << 40, "1073741824", 5000, 50, "1073741824"},
    };
    for (const Case& c : cases) {
        const ProgressTexts texts = FormatProgress(c.total, c.downloaded, c.elapsed, c.thisRun);
        const std::string where = std::to_string(c.total) + "/" + std::to_string(c.downloaded);
        EXPECT_EQ(texts.speed, c.speed + Gbk("KB/秒")) << where;
        EXPECT_EQ(texts.barPosition, c.bar) << where;
        EXPECT_EQ(texts.percent, Gbk("已完成：") + std::to_string(c.percent) + "%") << where;
        EXPECT_EQ(texts.totalSize, c.size + "MB") << where;
    }
}

TEST(Progress, TwoDecimalTextDropsTrailingZeros) {
    EXPECT_EQ(TwoDecimalText(1230, 100), "12.3");
    EXPECT_EQ(TwoDecimalText(1200, 100), "12");
    EXPECT_EQ(TwoDecimalText(1201, 100), "12.01");
    EXPECT_EQ(TwoDecimalText(1, 200), "0.01");  // 0.005 rounds up
    EXPECT_EQ(TwoDecimalText(1, 201), "0");
    EXPECT_EQ(TwoDecimalText(0, 7), "0");
    EXPECT_EQ(TwoDecimalText(99999, 1000), "100");
}

}  // namespace
}  // namespace xinglan
