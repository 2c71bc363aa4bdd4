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
#include "text/text.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "xinglan-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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

TEST(TempFile, CreatedNewAndUniqueEachTime) {
    TempDir dir;
    std::set<fs::path> seen;
    for (int i = 0; i < 20; ++i) {
        const fs::path file = CreateExclusiveTempFile(dir.path());
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path(), dir.path());
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_TRUE(seen.insert(file).second);
    }
    EXPECT_TRUE(CreateExclusiveTempFile(dir.path() / "missing").empty());
    // Without a directory the user's temporary directory is used.
    const fs::path own = CreateExclusiveTempFile();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.parent_path(), fs::temp_directory_path());
    fs::remove(own);
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        oldProgram = run.path() / "xinglan";
        WriteFileBytes(oldProgram, "old program");
        fs::permissions(oldProgram, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        download = CreateExclusiveTempFile(tmp.path());
        WriteFileBytes(download, "new program");
    }
    TempDir run, tmp;
    fs::path oldProgram, download;
};

TEST_F(Install, MovesTheDownloadIntoPlaceExecutable) {
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallNewProgram(download, target, oldProgram));
    EXPECT_FALSE(fs::exists(download));
    EXPECT_EQ(ReadFileBytes(target), "new program");
    EXPECT_EQ(fs::status(target).permissions(), fs::status(oldProgram).permissions());

    ASSERT_FALSE(RemoveOldProgram(oldProgram, target));
    EXPECT_FALSE(fs::exists(oldProgram));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(Install, ReplacesAFileOfTheNewName) {
    const fs::path target = run.path() / "newver";
    WriteFileBytes(target, "stale");
    ASSERT_FALSE(InstallNewProgram(download, target, oldProgram));
    EXPECT_EQ(ReadFileBytes(target), "new program");
}

TEST_F(Install, NewProgramUnderTheOldNameIsKept) {
    ASSERT_FALSE(InstallNewProgram(download, run.path() / "xinglan", oldProgram));
    ASSERT_FALSE(RemoveOldProgram(oldProgram, run.path() / "." / "xinglan"));
    EXPECT_EQ(ReadFileBytes(oldProgram), "new program");
}

TEST_F(Install, OwnerMayAlwaysRunIt) {
    fs::permissions(oldProgram, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallNewProgram(download, target, oldProgram));
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(Install, AcrossFileSystems) {
    struct stat a {
    }, b{};
    if (stat("/dev/shm", &a) != 0 || stat(run.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path shmDownload = CreateExclusiveTempFile("/dev/shm");
    ASSERT_FALSE(shmDownload.empty());
    WriteFileBytes(shmDownload, "from another file system");
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallNewProgram(shmDownload, target, oldProgram));
    EXPECT_FALSE(fs::exists(shmDownload));
    EXPECT_EQ(ReadFileBytes(target), "from another file system");
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Nothing but the two programs is left in the run directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.path()), fs::directory_iterator()), 2);
}

TEST_F(Install, FailureLeavesTheOldProgram) {
    const fs::path target = run.path() / "no-such-dir" / "newver";
    EXPECT_TRUE(InstallNewProgram(download, target, oldProgram));
    EXPECT_EQ(ReadFileBytes(oldProgram), "old program");
    EXPECT_TRUE(InstallNewProgram(tmp.path() / "vanished", run.path() / "newver", oldProgram));
    EXPECT_FALSE(fs::exists(run.path() / "newver"));
}

}  // namespace
}  // namespace xinglan
