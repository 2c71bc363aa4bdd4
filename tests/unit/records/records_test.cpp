#include "records/records.h"

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The backups beside the records file, by name.
    std::vector<fs::path> Backups() const {
        std::vector<fs::path> found;
        const std::string prefix = file_.filename().string() + ".";
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".bak")
                found.push_back(e.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // One run of the program that changes nothing: load at start-up, save at
    // the close.
    bool RunWithoutChanges() const {
        RecordStore store(file_);
        store.Load();
        return store.Save();
    }
    // The files beside the records file's lock file, which saves leave.
    std::vector<std::string> DirectoryNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != LockPath(file_)) names.push_back(e.path().filename().string());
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
        std::string saved;     // what saving the rows unchanged writes
        bool complete = true;  // every line that is not empty loads
    };
    const Case cases[] = {
        {"two lines", "a----b\r\nc----d\r\n", {{"a", "b"}, {"c", "d"}}, "a----b\r\nc----d\r\n"},
        {"last line without CR LF", "a----b\r\nc----d", {{"a", "b"}, {"c", "d"}}, "a----b\r\nc----d\r\n"},
        {"two separators, none, empty: skipped",
         "a----b----c\r\nnone\r\n\r\nx----y\r\n",
         {{"x", "y"}},
         "x----y\r\n",
         false},
        {"empty lines are no damage", "\r\na----b\r\n\r\n\n", {{"a", "b"}}, "a----b\r\n"},
        {"LF-only lines", "a----b\nc----d\n", {{"a", "b"}, {"c", "d"}}, "a----b\r\nc----d\r\n"},
        {"LF and CR LF mixed",
         "a----b\nc----d\r\ne----f",
         {{"a", "b"}, {"c", "d"}, {"e", "f"}},
         "a----b\r\nc----d\r\ne----f\r\n"},
        {"LF-only line without separator", "a----b\nc\n", {{"a", "b"}}, "a----b\r\n", false},
        {"CR at the very end stays in the field", "a----b\r", {{"a", "b\r"}}, "a----b\r\r\n"},
        {"duplicates kept", "a----b\r\na----b\r\n", {{"a", "b"}, {"a", "b"}}, "a----b\r\na----b\r\n"},
        {"GBK name",
         kTaijiong + "----thunder://QUFh\r\n",
         {{kTaijiong, "thunder://QUFh"}},
         kTaijiong + "----thunder://QUFh\r\n"},
        {"empty fields", "----\r\n", {{"", ""}}, "----\r\n"},
        {"five dashes: the first four separate", "a-----b\r\n", {{"a", "-b"}}, "a-----b\r\n"},
        {"spaces stay", " a ---- b \r\n", {{" a ", " b "}}, " a ---- b \r\n"},
        {"shorter dash runs before the separator",
         "a-b--c---d----e\r\n",
         {{"a-b--c---d", "e"}},
         "a-b--c---d----e\r\n"},
        {"separator at the end of the line", "a----\r\n", {{"a", ""}}, "a----\r\n"},
        {"seven dashes: one separator", "a-------b\r\n", {{"a", "---b"}}, "a-------b\r\n"},
        {"eight dashes: two separators, skipped", "a--------b\r\nx----y\r\n", {{"x", "y"}}, "x----y\r\n",
         false},
        {"three dashes before the line end, skipped", "ab---\r\n----c\r\n", {{"", "c"}}, "----c\r\n", false},
        {"dashes either side of a line break are no separator",
         "a--\r\n--b\n--\n--\r\nz----y\r\n",
         {{"z", "y"}},
         "z----y\r\n",
         false},
        {"a line's second separator is looked for up to its end only",
         "a----b\n----c\r\nx\r\nd----e----f\r\ng----h",
         {{"a", "b"}, {"", "c"}, {"g", "h"}},
         "a----b\r\n----c\r\ng----h\r\n",
         false},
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
        EXPECT_EQ(LoadsCompletely(c.file), c.complete);
        ASSERT_TRUE(SaveRecordsFile(file_, rows));
        if (c.rows.empty()) {
            EXPECT_FALSE(fs::exists(file_));
        } else {
            EXPECT_EQ(Read(), c.saved);
        }
        // What did not load is kept whole in a backup.
        const std::vector<fs::path> backups = Backups();
        EXPECT_EQ(backups.size(), c.complete ? 0u : 1u);
        if (!c.complete && backups.size() == 1) {
            EXPECT_EQ(ReadFile(backups[0]), c.file);
        }
        for (const fs::path& b : backups) fs::remove(b);
        // The saved bytes read back as the same rows, completely.
        if (!c.rows.empty()) {
            EXPECT_TRUE(LoadsCompletely(Read()));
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
    RecordStore list(file_);
    ASSERT_TRUE(list.AddAtTop("early", "added before the load"));
    list.Load();
    EXPECT_EQ(list.Count(), 3);
    ASSERT_TRUE(list.AddAtTop(kTaijiong, "http://x/a.rmvb"));
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Read(),
              kTaijiong + "----http://x/a.rmvb\r\nearly----added before the load\r\nc----d\r\ne----f\r\n");
}

// A records file as users keep it, and what a run that changes nothing must
// leave of it: the entries in the records file, and every byte that did not
// load as an entry in a backup beside it.
TEST_F(RecordsFileTest, ARunThatChangesNothingLosesNoByte) {
    std::mt19937 gen(7);
    std::string damagedBytes(1 << 20, '\0');
    for (char& c : damagedBytes) c = static_cast<char>(gen() % 255 + 1);  // no "----" survives below
    for (std::size_t i = 0; i + 3 < damagedBytes.size(); ++i)
        if (damagedBytes.compare(i, 4, "----") == 0) damagedBytes[i] = 'x';
    struct Case {
        const char* what;
        std::string file;
        std::vector<RecordEntry> rows;
        bool backup;
    };
    const Case cases[] = {
        {"LF-only lines (a Linux editor)",
         "a----1\nb----2\nc----3\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         false},
        {"one damaged line", "a----1\r\nhalf a line\r\nc----3\r\n", {{"a", "1"}, {"c", "3"}}, true},
        {"one line with two separators", "a----1----2\r\nb----2\r\n", {{"b", "2"}}, true},
        {"a megabyte of damaged bytes", damagedBytes, {}, false},
        {"damaged bytes and one entry", damagedBytes + "\r\nx----y\r\n", {{"x", "y"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file);
        ASSERT_TRUE(RunWithoutChanges());
        const std::vector<fs::path> backups = Backups();
        if (c.rows.empty()) {
            // Nothing loaded: the file stays exactly as it was.
            EXPECT_EQ(Read(), c.file);
            EXPECT_TRUE(backups.empty());
        } else {
            EXPECT_EQ(LoadRecordsFile(file_), c.rows);
            if (c.backup) {
                ASSERT_EQ(backups.size(), 1u);
                EXPECT_EQ(ReadFile(backups[0]), c.file);
            } else {
                EXPECT_TRUE(backups.empty());
                // Only line ends changed: LF became CR LF.
                std::string crlf;
                for (char ch : c.file) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                EXPECT_EQ(Read(), crlf);
            }
        }
        // A second run finds a complete file and makes no more backups.
        ASSERT_TRUE(RunWithoutChanges());
        EXPECT_EQ(Backups().size(), backups.size());
        for (const fs::path& b : backups) fs::remove(b);
    }
}

TEST_F(RecordsFileTest, EmptyListRemovesTheLoadedFileKeepingWhatDidNotLoad) {
    // "全部移除" on a file with a line that did not load: the line is kept
    // in a backup and the file goes, so the entries stay removed.
    const std::string damaged = "a----1\r\nnot an entry\r\n";
    Write(damaged);
    RecordStore list(file_);
    list.Load();
    list.RemoveAll();
    EXPECT_TRUE(list.Save());
    EXPECT_FALSE(fs::exists(file_));
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(ReadFile(Backups()[0]), damaged);
    fs::remove(Backups()[0]);
    // A file that gave no entry had none to remove: it stays as it is.
    const std::string junk = "\x81\x82 junk";
    Write(junk);
    RecordStore none(file_);
    none.Load();
    EXPECT_TRUE(none.Save());
    EXPECT_EQ(Read(), junk);
    EXPECT_TRUE(Backups().empty());
    Write("a----1\nb----2\n");
    EXPECT_TRUE(SaveRecordsFile(file_, std::vector<RecordEntry>{}));
    EXPECT_FALSE(fs::exists(file_));
}

// What the run loaded, what is on disk when it saves (another copy of the
// program or the user may have written meanwhile), and what it saves: the
// file and the backups that result. No record anybody wrote is ever lost.
TEST_F(RecordsFileTest, SaveComparesTheDiskWithWhatWasLoaded) {
    using Kind = RecordsBaseline::Kind;
    struct Case {
        const char* what;
        Kind loadedKind;
        std::string loaded;
        std::optional<std::string> disk;
        std::vector<RecordEntry> list;
        std::optional<std::string> file;   // none: no file
        std::vector<std::string> backups;  // their bytes
    };
    const std::string e = "e----1\r\n", y = "y----2\r\n", bad = "not an entry\r\n";
    const Case cases[] = {
        {"no file at the load, another copy wrote one, empty list: the file stays",
         Kind::kNoFile, "", y, {}, y, {}},
        {"no file at the load, another copy wrote one: kept as a backup",
         Kind::kNoFile, "", y, {{"a", "x"}}, "a----x\r\n", {y}},
        {"{E} loaded, {Y, E} on disk: Y survives in the backup",
         Kind::kBytes, e, y + e, {{"e", "1"}}, e, {y + e}},
        {"unchanged file, entry added: no backup", Kind::kBytes, e, e, {{"n", "0"}, {"e", "1"}},
         "n----0\r\ne----1\r\n", {}},
        {"unchanged file, all removed: no file, no backup", Kind::kBytes, e, e, {}, std::nullopt, {}},
        {"all removed with a line that did not load: backed up, then removed",
         Kind::kBytes, e + bad, e + bad, {}, std::nullopt, {e + bad}},
        {"nothing loaded from it, nothing removed: stays", Kind::kBytes, bad, bad, {}, bad, {}},
        {"all removed but the file changed since: it stays", Kind::kBytes, e, e + y, {}, e + y, {}},
        {"a backup restored by hand over the loaded file", Kind::kBytes, e, y, {{"e", "1"}, {"n", "0"}},
         "e----1\r\nn----0\r\n", {y}},
        {"the file was removed meanwhile", Kind::kBytes, e, std::nullopt, {{"e", "1"}}, e, {}},
        {"the disk already holds the list", Kind::kBytes, e, y, {{"y", "2"}}, y, {}},
        {"changed to an empty file: nothing to keep", Kind::kBytes, e, "", {{"e", "1"}}, e, {}},
        {"unreadable at the load, readable now: kept", Kind::kUnreadable, "", e, {{"a", "x"}}, "a----x\r\n",
         {e}},
        {"unreadable at the load, empty list: the file stays", Kind::kUnreadable, "", e, {}, e, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(file_, ec);
        if (c.disk) Write(*c.disk);
        const RecordsBaseline loaded{c.loadedKind, c.loaded};
        std::error_code why;
        ASSERT_TRUE(SaveRecordsFile(file_, ComposeRecords(c.list), loaded, &why)) << why.message();
        if (c.file) {
            EXPECT_EQ(Read(), *c.file);
        } else {
            EXPECT_FALSE(fs::exists(file_));
        }
        std::vector<std::string> backups;
        for (const fs::path& b : Backups()) {
            backups.push_back(ReadFile(b));
            fs::remove(b);
        }
        EXPECT_EQ(backups, c.backups);
        // Nothing else is left beside the file.
        EXPECT_EQ(DirectoryNames().size(), c.file ? 1u : 0u);
    }
}

// Two copies of the program: each loads the file, each adds an entry, the
// other one closes first. The second close keeps the first one's file.
TEST_F(RecordsFileTest, ASecondCopyWritingBetweenLoadAndSaveLosesNothing) {
    Write("e----1\r\n");
    RecordStore mine(file_);
    mine.Load();
    ASSERT_TRUE(mine.AddAtTop("mine", "a"));

    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        RecordStore theirs(file_);
        theirs.Load();
        theirs.AddAtTop("theirs", "b");
        _exit(theirs.Save() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Read(), "theirs----b\r\ne----1\r\n");

    ASSERT_TRUE(mine.Save());
    EXPECT_EQ(Read(), "mine----a\r\ne----1\r\n");
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(ReadFile(Backups()[0]), "theirs----b\r\ne----1\r\n");

    // The same with the second store in this process, and an empty list:
    // the other copy's file is never deleted.
    fs::remove(Backups()[0]);
    fs::remove(file_);
    RecordStore empty(file_);  // started with no file
    empty.Load();
    RecordStore second(file_);
    second.Load();
    ASSERT_TRUE(second.AddAtTop("second", "c"));
    ASSERT_TRUE(second.Save());
    ASSERT_TRUE(empty.Save());
    EXPECT_EQ(Read(), "second----c\r\n");
    EXPECT_TRUE(Backups().empty());
}

// How many descriptors of this process are open on `path`.
int OpenedHere(const fs::path& path) {
    int count = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;
        count += fs::read_symlink(e.path(), gone) == path;
    }
    return count;
}

// Two copies saving at the very same moment: the one that comes second waits
// until the first has renamed its file into place, then finds it changed and
// keeps it. Had both read the disk before either wrote, the first one's
// entries would be gone without a backup.
TEST_F(RecordsFileTest, TwoCopiesSavingAtOnceTakeTurnsAndLoseNothing) {
    Write("e----1\r\n");
    RecordStore mine(file_);
    mine.Load();
    ASSERT_TRUE(mine.AddAtTop("mine", "a"));

    // The other copy is in the middle of its save.
    const int other = ::open(LockPath(file_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::atomic<bool> saved{false};
    std::thread save([&] { saved = mine.Save(nullptr, std::chrono::seconds(60)); });
    // The save has opened the lock file and is trying it.
    const bool tries = [&] {
        for (int i = 0; i < 1000; ++i) {
            if (OpenedHere(LockPath(file_)) > 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }();
    // The other copy's save ends: its file is in place, then it lets go.
    Write("theirs----b\r\ne----1\r\n");
    ::close(other);
    save.join();
    ASSERT_TRUE(tries);
    ASSERT_TRUE(saved);
    EXPECT_EQ(Read(), "mine----a\r\ne----1\r\n");
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(ReadFile(Backups()[0]), "theirs----b\r\ne----1\r\n");
}

// Another process holds the lock and never lets go (a copy stuck on a
// stalled disk, or another user): the save waits for it only so long, then
// goes on without it, and the records are on disk.
TEST_F(RecordsFileTest, ALockHeldForEverDelaysTheSaveOnlyALittle) {
    Write("e----1\r\n");
    RecordStore store(file_);
    store.Load();
    ASSERT_TRUE(store.AddAtTop("n", "0"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(LockPath(file_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        if (::write(ready[1], &held, 1) != 1) _exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_TRUE(held);
    const auto start = std::chrono::steady_clock::now();
    std::error_code why;
    const bool saved = store.Save(&why);
    const auto took = std::chrono::steady_clock::now() - start;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(saved) << why.message();
    EXPECT_EQ(Read(), "n----0\r\ne----1\r\n");
    RecordProperty("save_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // It did wait for the other copy first.
    EXPECT_GE(took, kFileTurnPatience);
}

TEST_F(RecordsFileTest, BackupsNeverReplaceEarlierBackups) {
    const std::string damaged = "a----1\r\ndamaged\r\n";
    // Whatever minute the saves fall in, its first backup name is taken.
    const std::time_t t0 = std::time(nullptr);
    for (const std::time_t t : {t0, t0 + 60})
        std::ofstream(RecordsBackupPath(file_, t), std::ios::binary) << "mine";
    const std::size_t before = Backups().size();
    for (int run = 0; run < 3; ++run) {
        Write(damaged);
        ASSERT_TRUE(SaveRecordsFile(file_, {{"new", "entry"}}));
        EXPECT_EQ(Read(), "new----entry\r\n");
    }
    const std::vector<fs::path> backups = Backups();
    ASSERT_EQ(backups.size(), before + 3);
    int mine = 0, kept = 0;
    for (const fs::path& b : backups) {
        const std::string bytes = ReadFile(b);
        mine += bytes == "mine";
        kept += bytes == damaged;
    }
    EXPECT_EQ(mine, 2);
    EXPECT_EQ(kept, 3);
}

TEST(RecordsBackupPathTest, NamesTheDateAndTimeAndTheCopy) {
    const char* zone = std::getenv("TZ");
    const std::string oldZone = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t when = 1797135150;  // 2026-12-13 04:12:30 UTC
    const fs::path file = fs::path("/data") / fs::path(u8"lanrec记录.dcb");
    EXPECT_EQ(RecordsBackupPath(file, when),
              fs::path("/data") / fs::path(u8"lanrec记录.dcb.2026-12-13-0412.bak"));
    EXPECT_EQ(RecordsBackupPath(file, when, 2),
              fs::path("/data") / fs::path(u8"lanrec记录.dcb.2026-12-13-0412.2.bak"));
    if (zone)
        setenv("TZ", oldZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(RecordsFileTest, AReadOnlyFileIsLeftUntouched) {
    // Decided by the mode bits, so it holds for root too.
    const std::string file = "a----1\r\nb----2\r\n";
    for (const bool emptyList : {false, true}) {
        Write(file);
        fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        RecordStore list(file_);
        list.Load();
        if (emptyList)
            list.RemoveAll();
        else
            list.AddAtTop("new", "entry");
        EXPECT_FALSE(list.Save());
        EXPECT_EQ(Read(), file);
        EXPECT_EQ(fs::status(file_).permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(DirectoryNames(), std::vector<std::string>{file_.filename().string()});
        fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
    }
    // A run that changed nothing has nothing to save there: no failure.
    Write(file + "not an entry\r\n");
    fs::permissions(file_, fs::perms::owner_read);
    RecordStore unchanged(file_);
    unchanged.Load();
    EXPECT_TRUE(unchanged.Save());
    EXPECT_EQ(Read(), file + "not an entry\r\n");
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{file_.filename().string()});
    fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(RecordsFileTest, SavingKeepsTheFileMode) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write}) {
        Write("a----1\r\n");
        fs::permissions(file_, mode);
        ASSERT_TRUE(SaveRecordsFile(file_, {{"b", "2"}}));
        EXPECT_EQ(Read(), "b----2\r\n");
        EXPECT_EQ(fs::status(file_).permissions() & fs::perms::mask, mode);
    }
    // The backup of a private file is as private.
    Write("a----1\r\ndamaged\r\n");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(SaveRecordsFile(file_, {{"b", "2"}}));
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(fs::status(Backups()[0]).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RecordsFileTest, SavingThroughALinkReplacesTheFileItNames) {
    const fs::path other = dir_ / "other disk";
    fs::create_directories(other);
    const fs::path real = other / "records.dcb";
    struct Case {
        const char* what;
        fs::path linkTo;
    };
    const Case cases[] = {{"absolute link", real}, {"relative link", fs::path("other disk") / "records.dcb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(real, std::ios::binary) << "a----1\r\n";
        fs::create_symlink(c.linkTo, file_);
        ASSERT_TRUE(SaveRecordsFile(file_, {{"b", "2"}}));
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
        EXPECT_EQ(fs::read_symlink(file_), c.linkTo);
        EXPECT_EQ(ReadFile(real), "b----2\r\n");
        // No temporary is left on either side.
        EXPECT_EQ(DirectoryNames().size(), 2u);
        EXPECT_EQ(std::count_if(fs::directory_iterator(other), fs::directory_iterator(),
                                [&](const fs::directory_entry& e) { return e.path() != LockPath(real); }),
                  1);
        // An empty list removes the file the link names; the link stays and
        // the next save writes through it again.
        ASSERT_TRUE(SaveRecordsFile(file_, std::vector<RecordEntry>{}));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
        EXPECT_FALSE(fs::exists(real));
        ASSERT_TRUE(SaveRecordsFile(file_, {{"c", "3"}}));
        EXPECT_EQ(ReadFile(real), "c----3\r\n");
        fs::remove(file_);
    }
}

// What a save killed before its rename left: a temporary that got its name
// only once complete is a whole list and is kept as a backup (unless the
// file holds the same); a part-written one is removed; names that only look
// alike are the user's; one a running save holds is left alone.
TEST_F(RecordsFileTest, LeftoversOfKilledSavesAreKeptWhenCompleteAndRemovedWhenNot) {
    Write("a----1\r\n");
    const std::string name = file_.filename().string();
    std::ofstream(dir_ / (name + ".tmp-0123456789abcdef"), std::ios::binary) << "a----1\r\nkilled----2\r\n";
    std::ofstream(dir_ / (name + ".tmp-fedcba9876543210"), std::ios::binary) << "a----1\r\n";
    std::ofstream(dir_ / (name + ".part-0123456789abcdef"), std::ios::binary) << "a----1\r\nha";
    for (const char* suffix : {".tmp-notes", ".tmp-0123456789abcdef0", ".part-x", ".bak"})
        std::ofstream(dir_ / (name + suffix), std::ios::binary) << "mine";
    const fs::path held = dir_ / (name + ".tmp-00000000000000aa");
    std::ofstream(held, std::ios::binary) << "a----1\r\nbeing written";
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ASSERT_TRUE(SaveRecordsFile(file_, {{"b", "2"}}));
    std::vector<std::string> names = DirectoryNames();
    std::sort(names.begin(), names.end());
    // (The user's own "….dcb.bak" is no dated backup.)
    std::vector<fs::path> backups = Backups();
    std::erase(backups, dir_ / (name + ".bak"));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(backups[0]), "a----1\r\nkilled----2\r\n");
    std::vector<std::string> expected{name, name + ".bak", name + ".part-x", backups[0].filename().string(),
                                      name + ".tmp-00000000000000aa", name + ".tmp-0123456789abcdef0",
                                      name + ".tmp-notes"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Once that copy is gone, the next save keeps it too.
    ::close(holder);
    ASSERT_TRUE(SaveRecordsFile(file_, {{"c", "3"}}));
    EXPECT_FALSE(fs::exists(held));
    EXPECT_EQ(Backups().size(), 3u);
}

// Private from the first byte: a new records file and the folder made for it
// let nobody else in, whatever the umask; an existing file keeps its mode,
// and its backups have it too.
TEST_F(RecordsFileTest, NewFilesArePrivateAndOldOnesKeepTheirMode) {
    struct Case {
        const char* what;
        std::optional<fs::perms> existing;  // none: no file, no folder
        mode_t umask;
        fs::perms file;
    };
    using P = fs::perms;
    const P r600 = P::owner_read | P::owner_write;
    const P r640 = r600 | P::group_read;
    const Case cases[] = {
        {"no file, umask 022", std::nullopt, 022, r600},
        {"no file, umask 077", std::nullopt, 077, r600},
        {"existing 0640, umask 022", r640, 022, r640},
        {"existing 0640, umask 077", r640, 077, r640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir_ / c.what / "xinglan";
        const fs::path file = folder / fs::path(u8"lanrec记录.dcb");
        if (c.existing) {
            fs::create_directories(folder);
            std::ofstream(file, std::ios::binary) << "a----1\r\ndamaged\r\n";
            fs::permissions(file, *c.existing);
        }
        const mode_t old = ::umask(c.umask);
        RecordStore store(file);
        store.Load();
        ASSERT_TRUE(store.AddAtTop("b", "2"));
        const bool saved = store.Save();
        ::umask(old);
        ASSERT_TRUE(saved);
        EXPECT_EQ(fs::status(file).permissions() & P::mask, c.file);
        if (!c.existing) {
            EXPECT_EQ(fs::status(folder).permissions() & P::mask, P::owner_all);
            EXPECT_EQ(fs::status(folder.parent_path()).permissions() & P::mask, P::owner_all);
        }
        for (const auto& e : fs::directory_iterator(folder)) {
            // The backup of the damaged file, and the lock file.
            const P expected = e.path() == LockPath(file) ? r600 : c.file;
            EXPECT_EQ(e.status().permissions() & P::mask, expected) << e.path();
        }
    }
}

// Nobody else can read a temporary or a backup of a private records file at
// any moment, whatever the umask: a watcher looks at every file that shows
// up beside it while saves run.
TEST_F(RecordsFileTest, TemporariesAndBackupsArePrivateFromTheirFirstByte) {
    const mode_t oldMask = ::umask(0);
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "name" + std::to_string(i) + "----thunder://QUFhYWFhYWFhYWFh\r\n";
    const std::string damaged = big + "not an entry\r\n";
    Write(damaged);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);

    std::atomic<bool> done{false};
    std::atomic<int> seen{0}, exposed{0};
    std::thread watcher([&] {
        while (!done) {
            std::error_code ec;
            for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
                struct stat st {};
                if (::lstat(it->path().c_str(), &st) != 0 || it->path() == file_) continue;
                ++seen;
                if (st.st_mode & 077) ++exposed;
            }
        }
    });
    for (int run = 0; run < 20; ++run) {
        RecordStore list(file_);
        list.Load();
        list.AddAtTop("run", std::to_string(run));
        ASSERT_TRUE(list.Save());
        if (run % 5 == 0) Write(damaged);  // a backup each time
    }
    done = true;
    watcher.join();
    ::umask(oldMask);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(exposed.load(), 0);
    for (const fs::path& b : Backups())
        EXPECT_EQ(fs::status(b).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace xinglan
