#include "update/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using testing_support::TempDir;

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
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << GbkToUtf8(c.name);
}

TEST(NewProgram, PathIsRunDirectoryNameAndSuffix) {
    EXPECT_EQ(NewProgramPath("/opt/app", "newver", ".exe"), fs::path("/opt/app/newver.exe"));
    EXPECT_EQ(NewProgramPath("/opt/app", "newver", ""), fs::path("/opt/app/newver"));
    EXPECT_TRUE(NewProgramPath("/opt/app", Gbk("星澜1.6"), "").filename() == fs::path(u8"星澜1.6"));
#ifdef _WIN32
    EXPECT_EQ(NewProgramPath("D:\\app", "newver"), fs::path("D:\\app\\newver.exe"));
#else
    EXPECT_EQ(NewProgramPath("/opt/app", "newver"), fs::path("/opt/app/newver"));
#endif
}

TEST(SelfDeleteScript, FourLinesWithCrLfAndNoFinalBreak) {
    EXPECT_EQ(SelfDeleteScriptText("player.exe"),
              ":pp\r\ndel player.exe\r\nif exist player.exe goto pp \r\ndel %0");
    // A name with a space is quoted; unquoted it would name two other files.
    EXPECT_EQ(SelfDeleteScriptText("my player.exe"),
              ":pp\r\ndel \"my player.exe\"\r\nif exist \"my player.exe\" goto pp \r\ndel %0");
}

TEST(SelfDeleteScript, WrittenBesideTheProgramAsSpaceDotBat) {
    TempDir dir;
    WriteFileBytes(dir.path() / " .bat", "older and longer content that must go");
    const fs::path script = WriteSelfDeleteScriptFile(dir.path(), "player.exe");
    EXPECT_EQ(script, dir.path() / " .bat");
    EXPECT_EQ(ReadFileBytes(script), ":pp\r\ndel player.exe\r\nif exist player.exe goto pp \r\ndel %0");
    EXPECT_TRUE(WriteSelfDeleteScriptFile(dir.path() / "missing", "player.exe").empty());
}

}  // namespace
}  // namespace xinglan
