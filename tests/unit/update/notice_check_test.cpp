#include "update/notice_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "text/text.h"

namespace xinglan {
namespace {
namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(NewPackage, TheMessageNamesTheVersion) {
    EXPECT_EQ(NewPackageText("1.6"), Gbk("发现新版本 1.6，请安装新的软件包"));
}

// The memory holds the newest version told: that one and older ones are
// not told again, a newer one is.
TEST(NewPackage, EachVersionIsToldOnce) {
    TempDir dir;
    // A data folder not made yet: made for the user alone.
    const fs::path memory = dir.path() / "data" / "update-told";
    EXPECT_FALSE(VersionAlreadyTold(memory, "1.6"));
    ASSERT_TRUE(RememberVersionTold(memory, "1.6"));
    EXPECT_EQ(fs::status(memory).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(memory.parent_path()).permissions(), fs::perms::owner_all);
    struct Case {
        const char* version;
        bool told;
    };
    for (const Case& c : {Case{"1.6", true}, Case{"1.6.0", true}, Case{"1.5.9", true}, Case{"1.6.1", false},
                          Case{"1.10", false}, Case{"2", false}, Case{"1.6beta", false}})
        EXPECT_EQ(VersionAlreadyTold(memory, c.version), c.told) << c.version;
    ASSERT_TRUE(RememberVersionTold(memory, "1.10"));
    EXPECT_TRUE(VersionAlreadyTold(memory, "1.6.1"));
    EXPECT_TRUE(VersionAlreadyTold(memory, "1.10"));
    EXPECT_FALSE(VersionAlreadyTold(memory, "1.11"));
    // A memory that is not a version tells again rather than never.
    ASSERT_TRUE(RememberVersionTold(memory, "garbage"));
    EXPECT_FALSE(VersionAlreadyTold(memory, "1.6"));
    // Nowhere to write it: said so.
    EXPECT_FALSE(RememberVersionTold(memory / "below", "1.6"));
}

}  // namespace
}  // namespace xinglan
