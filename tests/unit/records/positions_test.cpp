// Where films were left: the list and its file, and the store that keeps it
// beside the records, written off its owner's thread.

#include "records/position_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "support/temp_dir.h"

namespace xinglan {
namespace {

namespace fs = std::filesystem;

// Returns the file's bytes, or "<no file>" when it cannot be opened.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : "<no file>";
}

TEST(Positions, TheLeastRecentlyPlayedGoFirstAndTheFileReadsBack) {
    Positions positions;
    // Addresses 0 to 4 are evicted, oldest first. Find gives an optional position.
    for (std::size_t i = 0; i < kMaxPositions + 5; ++i) positions.Remember("http://a/" + std::to_string(i), 40 + i);
    EXPECT_EQ(positions.size(), kMaxPositions);
    EXPECT_FALSE(positions.Find("http://a/4"));
    EXPECT_EQ(positions.Find("http://a/5"), 45);
    // Played again: the most recent once more, so it outlives the next ones.
    positions.Remember("http://a/5", 50);
    // Address 5 was played again, so this new one evicts address 6.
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
    // Lines are position, tab, address. The CRLF line reads, and so does any address, a magnet
    // included. A line that is not a number, has no tab, is negative or has no address is skipped.
    // A repeated address keeps its first line (12.5, not 9).
    const Positions p = Positions::Parse("12.5\thttp://a/1\r\nx\thttp://a/2\nnothing\n-3\thttp://a/3\n7\t\n9\thttp://a/1\n8\tmagnet:?xt=urn:btih:x\n");
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.Find("http://a/1"), 12.5);
    EXPECT_EQ(p.Find("magnet:?xt=urn:btih:x"), 8);
    Positions q;
    // An address with a line break would split its line, so it is not kept.
    q.Remember("two\r\nlines", 40);
    EXPECT_EQ(q.size(), 0u);
}

TEST(Positions, NumbersThatCannotBeReadBackAreNotKept) {
    Positions p;
    for (const double bad : {std::nan(""), -1.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
        p.Remember("http://a/1", bad);
    EXPECT_EQ(p.size(), 0u);
    p.Remember("http://a/1", 0);
    EXPECT_EQ(p.Find("http://a/1"), 0);
}

TEST(PositionStore, EachChangeReachesTheFileBesideTheRecordsAndTheNextRunReadsIt) {
    testing_support::TempDir temp;
    const fs::path file = PositionStore::FileBeside(temp.path() / "sub" / "records.txt");
    // The positions file is positions.txt in the records file's folder.
    EXPECT_EQ(file, temp.path() / "sub" / "positions.txt");
    EXPECT_TRUE(PositionStore::FileBeside({}).empty());
    Positions expected;
    {
        PositionStore store(file);
        EXPECT_FALSE(store.Find("http://a/1"));
        store.Remember("http://a/1", 41.5);
        store.Remember("http://a/2", 95);
        store.Forget("http://a/1");
        store.Remember("http://a/3", 1200.54);
        store.Flush();
        expected.Remember("http://a/2", 95);
        expected.Remember("http://a/3", 1200.54);
        // The format stays: the same bytes the list writes.
        EXPECT_EQ(ReadFile(file), expected.Serialize());
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // A change the store has not written yet is written before it goes.
        store.Remember("http://a/4", 61);
    }
    expected.Remember("http://a/4", 61);
    EXPECT_EQ(ReadFile(file), expected.Serialize());
    const PositionStore next(file);
    // Written to one decimal: 1200.54 reads back as 1200.5.
    EXPECT_EQ(next.Find("http://a/3"), 1200.5);  // kept to a tenth
    EXPECT_EQ(next.Find("http://a/4"), 61);
    EXPECT_FALSE(next.Find("http://a/1"));
}

// The write fails, yet it is attempted and counted. The list keeps the position, and no file is
// made.
TEST(PositionStore, AWriteThatFailsLeavesTheListAndTheProgramGoesOn) {
    testing_support::TempDir temp;
    // Where the folder should be there is a file: nothing can be written.
    const fs::path notAFolder = temp.path() / "records";
    std::ofstream(notAFolder, std::ios::binary) << "x";
    const fs::path file = PositionStore::FileBeside(notAFolder / "records.txt");
    PositionStore store(file);
    store.Remember("http://a/new", 70);
    store.Flush();
    EXPECT_EQ(store.Find("http://a/new"), 70);
    EXPECT_EQ(store.File().WritesDone(), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFile(notAFolder), "x");
}

// An empty path means no writes are attempted, while the list still answers.
TEST(PositionStore, WithoutAFileNothingIsWrittenAndTheListStillWorks) {
    PositionStore store({});
    store.Remember("http://a/1", 40);
    store.Flush();
    EXPECT_EQ(store.Find("http://a/1"), 40);
    EXPECT_EQ(store.File().WritesDone(), 0);
}

}  // namespace
}  // namespace xinglan
