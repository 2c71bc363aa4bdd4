#include "records/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace xinglan {
namespace {

namespace fs = std::filesystem;

class RecordsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("xinglan-records-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
        file_ = dir_ / fs::path(u8"lanrec记录.dcb");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Write(const std::string& bytes) const { std::ofstream(file_, std::ios::binary) << bytes; }
    std::string Read() const {
        std::ifstream in(file_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> DirectoryNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    fs::path file_;
};

const std::string kTaijiong = "\xcc\xa9\x87\xe5";  // 泰囧 in GBK

TEST_F(RecordsFileTest, LoadsAndSavesBackByteFixtures) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<RecordEntry> rows;
        std::string saved;  // what saving the rows unchanged writes
    };
    const Case cases[] = {
        {"two lines", "a----b\r\nc----d\r\n", {{"a", "b"}, {"c", "d"}}, "a----b\r\nc----d\r\n"},
        {"last line without CR LF", "a----b\r\nc----d", {{"a", "b"}, {"c", "d"}}, "a----b\r\nc----d\r\n"},
        {"two separators, none, empty: skipped",
         "a----b----c\r\nnone\r\n\r\nx----y\r\n",
         {{"x", "y"}},
         "x----y\r\n"},
        {"LF-only lines with two separators: one piece, skipped", "a----b\nc----d\n", {}, ""},
        {"LF-only file with one separator: one row", "a----b\nc\n", {{"a", "b\nc\n"}}, "a----b\nc\n\r\n"},
        {"duplicates kept", "a----b\r\na----b\r\n", {{"a", "b"}, {"a", "b"}}, "a----b\r\na----b\r\n"},
        {"GBK name",
         kTaijiong + "----thunder://QUFh\r\n",
         {{kTaijiong, "thunder://QUFh"}},
         kTaijiong + "----thunder://QUFh\r\n"},
        {"empty fields", "----\r\n", {{"", ""}}, "----\r\n"},
        {"five dashes: the first four separate", "a-----b\r\n", {{"a", "-b"}}, "a-----b\r\n"},
        {"spaces stay", " a ---- b \r\n", {{" a ", " b "}}, " a ---- b \r\n"},
        {"lone CR inside a field", "a\rb----c\r\r\n", {{"a\rb", "c\r"}}, "a\rb----c\r\r\n"},
        {"NUL byte kept",
         std::string("a\0b----c\r\n", 10),
         {{std::string("a\0b", 3), "c"}},
         std::string("a\0b----c\r\n", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file);
        const std::vector<RecordEntry> rows = LoadRecordsFile(file_);
        EXPECT_EQ(rows, c.rows);
        // The list read from the same bytes gives the same rows and bytes.
        RecordList list;
        EXPECT_EQ(list.AppendFile(c.file), static_cast<int>(c.rows.size()));
        EXPECT_EQ(list.Entries(), c.rows);
        EXPECT_EQ(list.Compose(), c.rows.empty() ? std::string() : c.saved);
        ASSERT_TRUE(SaveRecordsFile(file_, rows));
        if (c.rows.empty()) {
            EXPECT_FALSE(fs::exists(file_));
        } else {
            EXPECT_EQ(Read(), c.saved);
        }
    }
}

TEST_F(RecordsFileTest, MissingFileLoadsEmpty) {
    EXPECT_TRUE(LoadRecordsFile(file_).empty());
    EXPECT_TRUE(LoadRecordsFile(dir_).empty());  // a directory is no records file
}

TEST_F(RecordsFileTest, EmptyListLeavesNoFile) {
    Write("a----b\r\n");
    ASSERT_TRUE(SaveRecordsFile(file_, std::vector<RecordEntry>{}));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(SaveRecordsFile(file_, std::vector<RecordEntry>{}));  // nothing to remove is no failure
    EXPECT_TRUE(DirectoryNames().empty());
}

TEST_F(RecordsFileTest, SaveReplacesTheWholeFileAndLeavesNoTemporary) {
    Write("old----one\r\nold----two\r\nold----three\r\n");
    ASSERT_TRUE(SaveRecordsFile(file_, {{kTaijiong, "http://x/1.rmvb"}}));
    EXPECT_EQ(Read(), kTaijiong + "----http://x/1.rmvb\r\n");
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{fs::path(u8"lanrec记录.dcb").string()});
}

TEST_F(RecordsFileTest, SaveCreatesTheMissingFolder) {
    const fs::path nested = dir_ / "a" / "b" / "r.dcb";
    ASSERT_TRUE(SaveRecordsFile(nested, {{"n", "p"}}));
    EXPECT_EQ(LoadRecordsFile(nested), (std::vector<RecordEntry>{{"n", "p"}}));
}

TEST_F(RecordsFileTest, FailedSaveKeepsWhatWasThereAndCleansUp) {
    // A directory where the file should be: the rename cannot replace it.
    fs::create_directories(file_ / "inside");
    EXPECT_FALSE(SaveRecordsFile(file_, {{"n", "p"}}));
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{fs::path(u8"lanrec记录.dcb").string()});
}

TEST(RecordEntryTest, StorableMeansTheLineReadsBackAsTheEntry) {
    // Every pair of short fields over the bytes that matter to the format.
    const std::string alphabet = "-a\r\n";
    std::vector<std::string> fields{""};
    for (std::size_t len = 1; len <= 3; ++len) {
        const std::size_t start = fields.size();
        for (std::size_t i = 0; i < start; ++i) {
            if (fields[i].size() != len - 1) continue;
            for (char c : alphabet) fields.push_back(fields[i] + c);
        }
    }
    ASSERT_EQ(fields.size(), 85u);
    int storable = 0;
    for (const auto& name : fields) {
        for (const auto& address : fields) {
            const RecordEntry e{name, address};
            const bool readsBack = ParseRecords(ComposeRecords({e})) == std::vector<RecordEntry>{e};
            const bool hasBreak = (name + address).find_first_of("\r\n") != std::string::npos;
            EXPECT_EQ(IsStorableRecord(name, address), readsBack && !hasBreak)
                << "name '" << name << "' address '" << address << "'";
            storable += IsStorableRecord(name, address);
        }
    }
    EXPECT_GT(storable, 100);
}

TEST(RecordEntryTest, StorableCases) {
    struct Case {
        std::string name, address;
        bool storable;
    };
    const Case cases[] = {
        {kTaijiong, "thunder://QUFhYmNaWg==", true},
        {"", "", true},
        {"a", "-b", true},
        {"a----b", "c", false},
        {"a", "b----c", false},
        {"a-", "b", false},  // would read back as "a" / "-b"
        {"a\r\nb", "c", false},
        {"a", "b\n", false},
        {"a\r", "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsStorableRecord(c.name, c.address), c.storable) << c.name;
}

TEST(SplitManualRecordTest, SplitsAtTheFirstSeparator) {
    struct Case {
        std::string text;
        std::optional<RecordEntry> entry;
    };
    const Case cases[] = {
        {kTaijiong + "----x.rmvb", RecordEntry{kTaijiong, "x.rmvb"}},
        {"----abc", RecordEntry{"", "abc"}},
        {"a----b----c", RecordEntry{"a", "b----c"}},
        {"a-----b", RecordEntry{"a", "-b"}},
        {" a ---- b ", RecordEntry{" a ", " b "}},
        {"abc", std::nullopt},
        {"a---b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitManualRecord(c.text), c.entry) << c.text;
}

TEST(RecordListTest, RowOperations) {
    RecordList list;
    EXPECT_TRUE(list.AddAtTop("a", "1"));
    EXPECT_TRUE(list.AddAtTop("b", "2"));
    EXPECT_TRUE(list.AddAtTop("b", "2"));
    EXPECT_EQ(list.Entries(), (std::vector<RecordEntry>{{"b", "2"}, {"b", "2"}, {"a", "1"}}));

    EXPECT_FALSE(list.AddAtTop("x----y", "z"));
    EXPECT_FALSE(list.AddAtTop("x", "y\r\nz"));
    EXPECT_EQ(list.Count(), 3);

    EXPECT_FALSE(list.Remove(-1));
    EXPECT_FALSE(list.Remove(3));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(list.Entries(), (std::vector<RecordEntry>{{"b", "2"}, {"a", "1"}}));

    EXPECT_EQ(list.EntryAt(1), (RecordEntry{"a", "1"}));
    EXPECT_EQ(list.EntryAt(2), std::nullopt);
    EXPECT_EQ(list.EntryAt(-1), std::nullopt);

    list.RemoveAll();
    EXPECT_TRUE(list.Empty());
}

TEST(RecordListTest, RowsOutliveGrowthAndMoves) {
    RecordList list;
    list.AppendFile("file----row\r\n");
    std::vector<RecordEntry> expected{{"file", "row"}};
    for (int i = 0; i < 2000; ++i) {
        // Short fields live inside their string, long ones on the heap.
        std::string name = i % 2 ? "n" + std::to_string(i) : std::string(40, 'n') + std::to_string(i);
        std::string address = "a" + std::to_string(i);
        expected.insert(expected.begin(), RecordEntry{name, address});
        ASSERT_TRUE(list.AddAtTop(std::move(name), std::move(address)));
    }
    RecordList moved = std::move(list);
    EXPECT_EQ(moved.Entries(), expected);
    EXPECT_EQ(moved.Compose(), ComposeRecords(expected));
}

TEST_F(RecordsFileTest, AddedEntryIsTheFirstLineAfterSaving) {
    Write("c----d\r\ne----f\r\n");
    RecordList list;
    ASSERT_TRUE(list.AddAtTop("early", "added before the load"));
    EXPECT_EQ(list.AppendFile(*ReadRecordsFile(file_)), 2);
    EXPECT_EQ(list.Count(), 3);
    ASSERT_TRUE(list.AddAtTop(kTaijiong, "http://x/a.rmvb"));
    ASSERT_TRUE(SaveRecordsFile(file_, list));
    EXPECT_EQ(Read(),
              kTaijiong + "----http://x/a.rmvb\r\nearly----added before the load\r\nc----d\r\ne----f\r\n");
}

}  // namespace
}  // namespace xinglan
