/*
 * Tests two helpers of the update's replace step. IsPlainFileName must pass only a lone file name
 * in the GBK encoding, and must refuse empty names, dot names, names with a path separator or
 * drive prefix, control characters and wildcards. NewProgramPath must place that name inside the
 * run directory.
 */
#include "update/replace.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

TEST(NewFileName, OnlyPlainNamesPass) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"newver", true},
        {Gbk("星澜云点播1.6"), true},
        {"a..b", true},
        {"new ver", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../xinglan", false},
        {"sub/xinglan", false},
        {"sub\\xinglan", false},
        {"C:xinglan", false},
        {"new\nver", false},
        {"new\tver", false},
        {std::string("new\0ver", 7), false},
        {"new\x7Fver", false},
        {"a*b", false},
        // GBK 0xD5 0x5C is one character whose trail byte is a backslash.
        {"\xD5\x5C", true},
    };
    // Names are GBK bytes, so the failure message converts them to UTF-8 to make them readable.
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << GbkToUtf8(c.name);
}

TEST(NewProgram, PathIsRunDirectoryAndName) {
    EXPECT_EQ(NewProgramPath("/opt/app", "newver"), fs::path("/opt/app/newver"));
    EXPECT_TRUE(NewProgramPath("/opt/app", Gbk("星澜1.6")).filename() == fs::path(u8"星澜1.6"));
}

}  // namespace
}  // namespace xinglan
