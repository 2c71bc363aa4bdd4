// Where the update is downloaded and how it is put in place: a fresh private
// directory, the refusal rules for the run directory and the name, and an
// installation that copies exactly the verified bytes.
#include "update/install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "text/text.h"
#include "update/replace.h"

namespace xinglan {
namespace fs = std::filesystem;
namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using testing_support::TempDir;
using testing_support::WaitFor;

// Hashes the whole string with one Add call; the tests compare its result with digests that the
// code under test computes from descriptors and files.
Sha256Digest DigestOf(const std::string& bytes) {
    Sha256Stream hash;
    hash.Add(bytes);
    return hash.Finish();
}

// Five stagings are made one after another and each is checked while it is alive: a new name under
// the given parent, a real directory (lstat does not follow links) with mode 0700, owned by the
// effective user, and a descriptor that takes writes. Leaving the inner block destroys the object.
// That must remove the directory even though three bytes were written through fd, and after all
// five the parent is empty again.
TEST(Staging, FreshPrivateDirectoryGoneAfterwards) {
    TempDir parent;
    std::set<fs::path> seen;
    for (int i = 0; i < 5; ++i) {
        fs::path dir;
        {
            auto staging = StagingDirectory::Create(parent.path());
            ASSERT_TRUE(staging);
            dir = staging->path();
            EXPECT_EQ(dir.parent_path(), parent.path());
            // insert(...).second is false for a path already seen, so this fails if any two of the
            // five stagings share a name.
            EXPECT_TRUE(seen.insert(dir).second);
            struct stat st {};
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            ASSERT_GE(staging->fd(), 0);
            // The same descriptor is what the Install fixture later fills through Put and hands to
            // InstallVerified as the download.
            ASSERT_EQ(::write(staging->fd(), "abc", 3), 3);
        }
        EXPECT_FALSE(fs::exists(dir));
    }
    EXPECT_TRUE(fs::is_empty(parent.path()));
    // A parent folder that does not exist gives an empty result instead of a staging object.
    EXPECT_FALSE(StagingDirectory::Create(parent.path() / "missing"));
}

// ModeGrantsWrite decides from the mode bits and ids alone. The owner class applies when uid
// equals owner; otherwise the group class applies when any of gids matches; otherwise the others
// class applies. A folder needs both write and search (x). For example, 0577 with uid 1000 as
// owner is refused: the owner's r-x decides even though group and others have rwx.
TEST(RunDirectory, ModeBitsAsForAnUnprivilegedUser) {
    struct Case {
        const char* name;
        unsigned mode, owner, group, uid;
        std::vector<unsigned> gids;
        bool writable;
    };
    // Each row gives the mode, the folder's owner and group, the caller's uid and group list, and
    // the expected answer. "group member r-x" (0757) is refused although others have rwx, because
    // the matching group class is the one used.
    const Case cases[] = {
        {"owner rwx", 0700, 1000, 1000, 1000, {1000}, true},
        {"owner r-x", 0555, 1000, 1000, 1000, {1000}, false},
        {"owner rw- (no search)", 0600, 1000, 1000, 1000, {1000}, false},
        {"owner bits rule the owner", 0577, 1000, 1000, 1000, {1000}, false},
        {"group member rwx", 0570, 0, 50, 1000, {1000, 50}, true},
        {"group member r-x", 0757, 0, 50, 1000, {1000, 50}, false},
        {"others rwx", 0707, 0, 0, 1000, {1000}, true},
        {"package folder as a user", 0755, 0, 0, 1000, {1000}, false},
        {"root's own folder", 0755, 0, 0, 0, {0}, true},
        {"read-only folder of root", 0555, 0, 0, 0, {0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModeGrantsWrite(c.mode, c.owner, c.group, c.uid, c.gids), c.writable) << c.name;
}

// Mode 0500 must be refused even when the test runs as root, whom the kernel lets write into such
// a folder anyway. A missing path is refused too.
TEST(RunDirectory, ReadOnlyFolderRefusedEvenForRoot) {
    TempDir run;
    EXPECT_TRUE(RunDirectoryWritable(run.path()));
    fs::permissions(run.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RunDirectoryWritable(run.path()));
    EXPECT_FALSE(RunDirectoryWritable(run.path() / "missing"));
    // Checked only where procfs is mounted: that kernel directory is refused.
    if (fs::exists("/proc/self")) {
        EXPECT_FALSE(RunDirectoryWritable("/proc/self"));
    }
}

// MayInstallUnder allows a single name in the program's folder that is either unused or the
// program's own name. GBK bytes outside ASCII are allowed. An existing regular file, a directory,
// a dangling link, a name with a separator, "..", and the empty name are all refused.
TEST(NewName, OnlyAFreeNameOrTheProgramsOwn) {
    TempDir run;
    const fs::path program = run.path() / "xinglan";
    WriteFileBytes(program, "old");
    WriteFileBytes(run.path() / "lanrec.dcb", "records");
    fs::create_directory(run.path() / "sub");
    // The link's target does not exist, so only a look at the entry itself, not at what it points
    // to, shows that the name is taken.
    fs::create_symlink(run.path() / "nowhere", run.path() / "dangling");
    struct Case {
        std::string name;
        bool allowed;
    };
    const Case cases[] = {
        {"xinglan", true},      {"xinglan-1.6", true}, {Gbk("星澜1.6"), true}, {"lanrec.dcb", false},
        {"sub", false},         {"dangling", false},   {"../xinglan", false},  {"sub/x", false},
        {"", false},            {"..", false},
    };
    // The names are passed as GBK bytes; GbkToUtf8 only makes a failure message readable.
    for (const Case& c : cases) EXPECT_EQ(MayInstallUnder(program, c.name), c.allowed) << GbkToUtf8(c.name);
}

// Each test starts with a run folder that holds only the old program, at mode 0750, and a staging
// directory in a separate temporary folder whose descriptor holds "new program".
// RunDirectoryEntries counts everything an install left in the run folder, so a leftover temporary
// copy shows up as one entry too many.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        oldProgram = run.path() / "xinglan";
        WriteFileBytes(oldProgram, "old program");
        // 0750 rather than the default, so the later comparisons of permission bits see a mode
        // that was actually carried over.
        fs::permissions(oldProgram, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        staging = StagingDirectory::Create(tmp.path());
        ASSERT_TRUE(staging);
        Put("new program");
    }
    void Put(const std::string& bytes) {
        // The file is truncated first so that a shorter payload leaves no tail of an earlier one.
        // pwrite at offset 0 does not move the descriptor's file position.
        ASSERT_EQ(::ftruncate(staging->fd(), 0), 0);
        ASSERT_EQ(::pwrite(staging->fd(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    std::size_t RunDirectoryEntries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(run.path()), fs::directory_iterator()));
    }
    // staging is declared after tmp, so it is destroyed first (members go in reverse order) and
    // removes its directory before tmp is cleaned up.
    TempDir run, tmp;
    fs::path oldProgram;
    std::unique_ptr<StagingDirectory> staging;
};

// InstallVerified returns an error value that tests false on success and true on any refusal. Here
// the target gets exactly the verified bytes and the old program's permission bits. The count of 2
// (old program and newver) shows that no temporary copy was left behind.
TEST_F(Install, CopiesTheVerifiedBytesExecutable) {
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallVerified(staging->fd(), DigestOf("new program"), target, oldProgram));
    EXPECT_EQ(ReadFileBytes(target), "new program");
    EXPECT_EQ(fs::status(target).permissions(), fs::status(oldProgram).permissions());
    EXPECT_EQ(RunDirectoryEntries(), 2u);
}

TEST_F(Install, LargeFileInManyBlocks) {
    std::string bytes(1'000'003, '\0');
    // A size of 1,000,003 bytes with a varying pattern, so a block that is skipped, repeated or
    // misplaced changes the bytes read back.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 255);
    Put(bytes);
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallVerified(staging->fd(), DigestOf(bytes), target, oldProgram));
    EXPECT_EQ(ReadFileBytes(target), bytes);
}

TEST_F(Install, BytesChangedSinceTheCheckAreNotInstalled) {
    // One letter differs from the bytes the digest was taken from. The install is refused, no
    // target appears, and the count of 1 shows that no partial copy is left either.
    Put("new progrAm");
    EXPECT_TRUE(InstallVerified(staging->fd(), DigestOf("new program"), run.path() / "newver", oldProgram));
    EXPECT_FALSE(fs::exists(run.path() / "newver"));
    EXPECT_EQ(RunDirectoryEntries(), 1u);
}

TEST_F(Install, NeverReplacesAnotherFile) {
    // A file of that name appeared after the name was checked.
    const fs::path target = run.path() / "newver";
    // An existing file at the target is never overwritten: it keeps its content, and the count of
    // 2 shows that no copy was left beside it.
    WriteFileBytes(target, "someone else's");
    EXPECT_TRUE(InstallVerified(staging->fd(), DigestOf("new program"), target, oldProgram));
    EXPECT_EQ(ReadFileBytes(target), "someone else's");
    EXPECT_EQ(RunDirectoryEntries(), 2u);
}

TEST_F(Install, NewProgramUnderTheOldNameReplacesIt) {
    // The exception to never replacing: a target equal to the old program's own path is replaced,
    // which leaves a single entry holding the new bytes.
    ASSERT_FALSE(InstallVerified(staging->fd(), DigestOf("new program"), run.path() / "xinglan", oldProgram));
    EXPECT_EQ(ReadFileBytes(oldProgram), "new program");
    EXPECT_EQ(RunDirectoryEntries(), 1u);
}

TEST_F(Install, OwnerMayAlwaysRunItButNothingIsSetId) {
    // Old mode 0600 plus set-uid: the new file still gets owner execute, and the set-uid bit is
    // not carried over.
    fs::permissions(oldProgram, fs::perms::owner_read | fs::perms::owner_write | fs::perms::set_uid);
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallVerified(staging->fd(), DigestOf("new program"), target, oldProgram));
    const fs::perms perms = fs::status(target).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(perms & fs::perms::set_uid, fs::perms::none);
}

TEST_F(Install, FailureLeavesTheOldProgram) {
    // A target whose folder does not exist fails, leaving the old program's bytes and the run
    // folder's single entry untouched.
    EXPECT_TRUE(InstallVerified(staging->fd(), DigestOf("new program"), run.path() / "no-such-dir" / "newver",
                                oldProgram));
    EXPECT_EQ(ReadFileBytes(oldProgram), "old program");
    EXPECT_EQ(RunDirectoryEntries(), 1u);
}

// HashFileNoFollow gives a digest only for a regular file named directly. A link to that same
// file, a directory, or a missing path gives an empty result.
TEST(HashFile, NeitherLinksNorDirectories) {
    TempDir dir;
    WriteFileBytes(dir.path() / "file", "bytes");
    fs::create_symlink(dir.path() / "file", dir.path() / "link");
    ASSERT_TRUE(HashFileNoFollow(dir.path() / "file"));
    EXPECT_EQ(*HashFileNoFollow(dir.path() / "file"), DigestOf("bytes"));
    EXPECT_FALSE(HashFileNoFollow(dir.path() / "link"));
    EXPECT_FALSE(HashFileNoFollow(dir.path()));
    EXPECT_FALSE(HashFileNoFollow(dir.path() / "missing"));
}

// StartVerifiedProgram starts the file only if its bytes still hash to the given digest. The
// script writes the marker into its working folder, and the test looks for it in the run folder.
// The absence of the marker after the two refusals shows that neither attempt ran anything.
TEST(StartProgram, OnlyWhatStillHashesToTheDigest) {
    TempDir run;
    const std::string program = "#!/bin/sh\necho started > \"$PWD/marker\"\n";
    const fs::path file = run.path() / "newver";
    WriteFileBytes(file, program);
    fs::permissions(file, fs::perms::owner_all);

    // Changed on disk after it was verified, or a link in its place.
    EXPECT_FALSE(StartVerifiedProgram(file, DigestOf(program + "\n")));
    fs::create_symlink(file, run.path() / "link");
    EXPECT_FALSE(StartVerifiedProgram(run.path() / "link", DigestOf(program)));
    EXPECT_FALSE(fs::exists(run.path() / "marker"));

    ASSERT_TRUE(StartVerifiedProgram(file, DigestOf(program)));
    // The started program runs apart from this process, so the test polls with WaitFor instead of
    // expecting the marker at once.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(run.path() / "marker"); }));
}

// With the stop already requested, InstallVerified returns operation_canceled and leaves neither
// the target nor any temporary copy in the run folder.
TEST_F(Install, AStopBeforeTheRenameLeavesNothing) {
    std::stop_source stop;
    stop.request_stop();
    const fs::path target = run.path() / "newver";
    EXPECT_EQ(InstallVerified(staging->fd(), DigestOf("new program"), target, oldProgram, stop.get_token()),
              std::errc::operation_canceled);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(RunDirectoryEntries(), 1u);
}

TEST_F(Install, NobodyElseMayWriteTheNewProgram) {
    // The old program is 0777, yet the new file is 0755: read and execute stay open to all, but
    // write stays with the owner alone. Only the bits within perms::mask are compared.
    fs::permissions(oldProgram, fs::perms::all);
    const fs::path target = run.path() / "newver";
    ASSERT_FALSE(InstallVerified(staging->fd(), DigestOf("new program"), target, oldProgram));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}

// What killed installs left is removed at the next start; what a running
// install holds is not, nor anything named otherwise.
TEST(Leftovers, OnlyThoseOfKilledInstallsAreRemoved) {
    TempDir run, tmp;
    WriteFileBytes(run.path() / "xinglan", "program");
    // This copy name has nobody holding it, so it is removed. .xinglan-update-notes shares the
    // prefix but is kept, so the prefix alone does not decide.
    WriteFileBytes(run.path() / ".xinglan-update-0123456789abcdef", "half a copy");
    WriteFileBytes(run.path() / ".xinglan-update-notes", "mine");
    // A killed download: its folder and file, nobody holding them.
    fs::create_directories(tmp.path() / "xinglan-update-AbC123");
    fs::permissions(tmp.path() / "xinglan-update-AbC123", fs::perms::owner_all);
    WriteFileBytes(tmp.path() / "xinglan-update-AbC123" / "download", "half a download");
    // This folder shares the download prefix but has another form of name, so it is kept.
    fs::create_directories(tmp.path() / "xinglan-update-other-folder");
    // A running install's copy and download.
    const fs::path copying = run.path() / ".xinglan-update-fedcba9876543210";
    WriteFileBytes(copying, "being copied");
    const int holder = ::open(copying.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An exclusive flock on a read-only descriptor marks the copy as held; while the lock is held,
    // RemoveUpdateLeftovers must keep the file.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // A live staging directory in tmp must survive as well. Its name is random, so the expected
    // set takes it from running->path().
    auto running = StagingDirectory::Create(tmp.path());
    ASSERT_TRUE(running);

    RemoveUpdateLeftovers(run.path(), tmp.path());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(run.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"xinglan", ".xinglan-update-notes", ".xinglan-update-fedcba9876543210"}));
    left.clear();
    for (const auto& e : fs::directory_iterator(tmp.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{running->path().filename().string(), "xinglan-update-other-folder"}));

    // Once that install has ended too, a next start clears it.
    ::close(holder);
    const fs::path runningDir = running->path();
    // Closing the descriptor released the lock, so this pass removes the copy. The staging
    // directory is still owned by the live object and stays.
    RemoveUpdateLeftovers(run.path(), tmp.path());
    EXPECT_FALSE(fs::exists(copying));
    EXPECT_TRUE(fs::exists(runningDir));
}

// Only the descriptors 0 to 2 reach the new program: not a socket or pipe
// this program holds open without close-on-exec. (A script also gets its
// own file, which its interpreter reads.)
TEST(StartProgram, NoDescriptorOfThisProgramReachesIt) {
    TempDir run;
    // The listing is written under a temporary name and then renamed, so WaitFor never sees a
    // half-written file.
    const std::string program =
        "#!/bin/sh\n"
        "ls -l /proc/$$/fd > \"$PWD/fds.tmp\"\n"
        "mv \"$PWD/fds.tmp\" \"$PWD/fds\"\n";
    const fs::path file = run.path() / "newver";
    WriteFileBytes(file, program);
    fs::permissions(file, fs::perms::owner_all);
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);  // no close-on-exec, as a library's might be
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    std::vector<std::string> heldInodes;
    // ls -l shows a pipe or socket descriptor as a link to a name ending in ":[inode]", so each
    // inode from fstat, wrapped the same way, is searched for in the listing.
    for (const int fd : {leaked[0], leaked[1], socketFd}) {
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        heldInodes.push_back(":[" + std::to_string(st.st_ino) + "]");
    }
    ASSERT_TRUE(StartVerifiedProgram(file, DigestOf(program)));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(run.path() / "fds"); }));
    ::close(leaked[0]);
    ::close(leaked[1]);
    ::close(socketFd);
    // The shell's own descriptors ("... 3 -> pipe:[1234]"): the pipe and
    // the socket above are not among them.
    const std::string listing = ReadFileBytes(run.path() / "fds");
    // It did list them: its shell reads the script through one.
    EXPECT_NE(listing.find(" -> " + fs::canonical(file).string()), std::string::npos) << listing;
    // None of the three inodes this process holds may appear among the child's descriptors.
    for (const std::string& held : heldInodes) EXPECT_EQ(listing.find(held), std::string::npos) << listing;
}

// What starts is the file as it was checked, even when its name is taken
// over right after the check.
TEST(StartProgram, TheCheckedFileIsWhatStarts) {
    TempDir run;
    const std::string program = "#!/bin/sh\necho checked > \"$PWD/ran\"\n";
    const fs::path file = run.path() / "newver";
    WriteFileBytes(file, program);
    fs::permissions(file, fs::perms::owner_all);
    // The shell reads the script through the descriptor: once it has been
    // handed over, renaming another file onto the name changes nothing.
    ASSERT_TRUE(StartVerifiedProgram(file, DigestOf(program)));
    WriteFileBytes(run.path() / "other", "#!/bin/sh\necho swapped > \"$PWD/ran\"\n");
    fs::permissions(run.path() / "other", fs::perms::owner_all);
    // rename replaces only the directory entry; the descriptor already handed to the shell still
    // reads the checked inode.
    fs::rename(run.path() / "other", file);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(run.path() / "ran"); }));
    // "swapped" here would mean that the program was read again by its path after the check.
    EXPECT_EQ(ReadFileBytes(run.path() / "ran"), "checked\n");
}

// The folder's free room against sizes up to the largest a manifest can
// state: nothing may wrap around.
TEST(HasRoomFor, ComparesFreeRoomWithoutOverflow) {
    TempDir dir;
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
    // Free room is f_bavail blocks of f_frsize bytes. The product is computed in long double, so
    // this side of the test cannot wrap, and it must exceed 4096 for the small sizes to hold.
    const long double room = static_cast<long double>(st.f_bavail) * static_cast<long double>(st.f_frsize);
    ASSERT_GT(room, 4096.0L) << "the test folder needs a little room";
    EXPECT_TRUE(HasRoomFor(dir.path(), 0));
    EXPECT_TRUE(HasRoomFor(dir.path(), 1));
    EXPECT_TRUE(HasRoomFor(dir.path(), 4096));
    EXPECT_FALSE(HasRoomFor(dir.path(), UINT64_MAX));
    // UINT64_MAX / 2 + 1 is 2^63, the first size whose double no longer fits in 64 bits; like
    // UINT64_MAX, it must be refused.
    EXPECT_FALSE(HasRoomFor(dir.path(), UINT64_MAX / 2 + 1));
    // A missing folder has no statvfs answer, so even one byte is refused.
    EXPECT_FALSE(HasRoomFor(dir.path() / "missing", 1));
}

}  // namespace
}  // namespace xinglan
