// Any private file of the program written as the records are: new ones let
// nobody else in, old ones keep their mode, a link stays a link, and a
// failed write leaves the file as it was and nothing beside it.

#include "files/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace xinglan {
namespace {

namespace fs = std::filesystem;
using P = fs::perms;

// Each test gets a fresh temporary directory, removed with the fixture.
class DurableFileTest : public ::testing::Test {
protected:
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Names are sorted so that comparisons ignore the directory's listing order.
    static std::vector<std::string> Names(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing_support::TempDir temp_;
    // Initialized from temp_, which must be declared first for this to work.
    fs::path dir_ = temp_.path();
};

TEST_F(DurableFileTest, NewFilesArePrivateAndOldOnesKeepTheirMode) {
    // The resulting modes are the same under every umask, including 077 and 0, so the modes cannot
    // come from the umask.
    for (const mode_t mask : {022, 077, 0}) {
        SCOPED_TRACE(mask);
        const fs::path folder = dir_ / ("umask" + std::to_string(mask)) / "a";
        const fs::path file = folder / "positions";
        // The umask is process-wide, so it is restored straight after the call.
        const mode_t old = ::umask(mask);
        const std::error_code made = ReplaceFileDurably(file, "one");
        ::umask(old);
        ASSERT_FALSE(made) << made.message();
        EXPECT_EQ(Read(file), "one");
        EXPECT_EQ(fs::status(file).permissions() & P::mask, kPrivateFileMode);
        // Folders created for the file, down from the umask folder, are owner-only.
        EXPECT_EQ(fs::status(folder).permissions() & P::mask, P::owner_all);
        EXPECT_EQ(fs::status(folder.parent_path()).permissions() & P::mask, P::owner_all);

        // Loosens the mode so the next replace can show that an existing file keeps it.
        fs::permissions(file, kPrivateFileMode | P::group_read);
        ASSERT_FALSE(ReplaceFileDurably(file, "two"));
        EXPECT_EQ(Read(file), "two");
        EXPECT_EQ(fs::status(file).permissions() & P::mask, kPrivateFileMode | P::group_read);
        // Only the file and its ".lock" companion remain, with no temporary file left.
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"positions", "positions.lock"}));
    }
}

TEST_F(DurableFileTest, ALinkStaysALinkAndAFailedWriteLeavesNothing) {
    const fs::path real = dir_ / "real";
    const fs::path link = dir_ / "link";
    std::ofstream(real) << "old";
    // A relative target, so the write must follow the link and not replace it.
    fs::create_symlink("real", link);
    ASSERT_FALSE(ReplaceFileDurably(link, "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Read(real), "new");

    // A folder where the file should be: nothing can replace it.
    const fs::path taken = dir_ / "taken";
    fs::create_directories(taken / "inside");
    // A truthy error_code means failure, and the directory and its contents are untouched.
    EXPECT_TRUE(ReplaceFileDurably(taken, "x"));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    // Beside each target there is only its ".lock" file, with nothing half-written.
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"link", "real", "real.lock", "taken", "taken.lock"}));
}

TEST_F(DurableFileTest, AFilledNewFileIsNamedOnlyWhenCompleteAndHeldUntilClosed) {
    const fs::path file = dir_ / ("copy-" + RandomSuffix());
    EXPECT_TRUE(HasRandomSuffix(file.filename().string(), "copy-"));
    std::error_code ec;
    const int fd = WriteNewFile(
        file,
        [&](int out) {
            // Nothing has the name while the bytes are being written.
            EXPECT_FALSE(fs::exists(file));
            // An empty error_code tells WriteNewFile the filling succeeded; otherwise LastError
            // reports why it failed.
            return WriteAll(out, "first ") && WriteAll(out, "second") ? std::error_code() : LastError();
        },
        P::owner_all, ec);
    ASSERT_GE(fd, 0) << ec.message();
    EXPECT_EQ(Read(file), "first second");
    EXPECT_EQ(fs::status(file).permissions() & P::mask, P::owner_all);
    // While the new file's descriptor is open its lock is held, so LockUnlessHeld fails; once
    // CloseNewFile releases it, the lock can be taken.
    EXPECT_LT(LockUnlessHeld(file), 0);
    CloseNewFile(fd);
    const FileDescriptor taken(LockUnlessHeld(file));
    EXPECT_GE(taken.get(), 0);

    // The filler's error ends the write, and nothing of it stays.
    const fs::path refused = dir_ / "refused";
    // A filler error yields -1 and is passed back through ec unchanged.
    EXPECT_EQ(WriteNewFile(
                  refused,
                  [](int out) {
                      WriteAll(out, "half");
                      return std::make_error_code(std::errc::io_error);
                  },
                  kPrivateFileMode, ec),
              -1);
    EXPECT_EQ(ec, std::errc::io_error);
    // Only the first file remains, and "refused" never got a name.
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{file.filename().string()}));

    // A rename never takes a name that is there.
    const fs::path other = dir_ / "other";
    std::ofstream(other) << "other";
    // An existing target is refused with file_exists and keeps its content.
    EXPECT_EQ(RenameNoReplace(file, other), std::errc::file_exists);
    EXPECT_EQ(Read(other), "other");
    ASSERT_FALSE(RenameNoReplace(file, dir_ / "moved"));
    EXPECT_EQ(Read(dir_ / "moved"), "first second");
    EXPECT_FALSE(fs::exists(file));
}

// Only exactly sixteen lowercase hex digits count, so 15 or 17 digits, upper case, a wrong prefix
// or a non-hex "g" all fail.
TEST(RandomSuffixName, SixteenLowerHexDigitsAfterThePrefix) {
    const struct {
        const char* name;
        bool named;
    } cases[] = {
        {"p-0123456789abcdef", true}, {"p-0123456789abcde", false}, {"p-0123456789abcdef0", false},
        {"p-0123456789ABCDEF", false}, {"q-0123456789abcdef", false}, {"p-0123456789abcdeg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasRandomSuffix(c.name, "p-"), c.named) << c.name;
    // Two calls give different suffixes.
    EXPECT_NE(RandomSuffix(), RandomSuffix());
}

}  // namespace
}  // namespace xinglan
