// The record store saves each change soon after it, off its owner's thread,
// by the same rules as the save at close, and never when nothing changed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "records/records.h"
#include "support/temp_dir.h"

namespace xinglan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordStoreTest : public ::testing::Test {
protected:
    std::string Read() const {
        std::ifstream in(file_, std::ios::binary);
        return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
                  : "<no file>";
    }
    static bool WaitFor(const std::function<bool()>& condition) {
        return testing_support::WaitFor(condition);
    }
    int Backups() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_)) n += e.path().extension() == ".bak";
        return n;
    }

    testing_support::TempDir temp_;
    fs::path dir_ = temp_.path();
    fs::path file_ = dir_ / fs::path(u8"lanrec记录.dcb");
};

TEST_F(RecordStoreTest, EachChangeIsSavedSoonAndNothingUnchanged) {
    std::ofstream(file_, std::ios::binary) << "a----1\r\n";
    RecordStore store(file_);
    store.SaveSoonAfterChanges(kRecordsSaveDelay);
    store.Load();
    // Loading, and a removal of no row, change nothing.
    EXPECT_FALSE(store.Remove(-1));
    EXPECT_FALSE(store.SaveScheduled());

    struct Step {
        const char* what;
        std::function<void()> change;
        std::string file;
    };
    const Step steps[] = {
        {"an added line", [&] { store.AddAtTop("b", "2"); }, "b----2\r\na----1\r\n"},
        {"a removal", [&] { store.Remove(1); }, "b----2\r\n"},
        {"two quick changes, one save", [&] { store.AddAtTop("c", "3"), store.AddAtTop("d", "4"); },
         "d----4\r\nc----3\r\nb----2\r\n"},
        {"all removed", [&] { store.RemoveAll(); }, "<no file>"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = store.SavesDone();
        const auto changed = std::chrono::steady_clock::now();
        step.change();
        EXPECT_TRUE(store.SaveScheduled());
        ASSERT_TRUE(WaitFor([&] { return !store.SaveScheduled() && store.SavesDone() > before; }));
        const auto took = std::chrono::steady_clock::now() - changed;
        EXPECT_EQ(Read(), step.file);
        EXPECT_EQ(store.SavesDone(), before + 1);
        RecordProperty(step.what,
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    // Each save's baseline was what it wrote: none took its own file for
    // someone else's.
    EXPECT_EQ(Backups(), 0);
    // The close's save after them finds nothing to do.
    const int saves = store.SavesDone();
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.SavesDone(), saves + 1);
    EXPECT_EQ(Read(), "<no file>");
}

// Another run wrote the file after this one saved: the next save soon keeps
// it in a backup, as the close's save does.
TEST_F(RecordStoreTest, ASaveSoonKeepsAFileSomeoneElseWrote) {
    RecordStore store(file_);
    store.SaveSoonAfterChanges(kRecordsSaveDelay);
    store.Load();
    store.AddAtTop("mine", "1");
    ASSERT_TRUE(WaitFor([&] { return store.SavesDone() == 1; }));
    std::ofstream(file_, std::ios::binary) << "theirs----2\r\n";
    store.AddAtTop("mine", "3");
    ASSERT_TRUE(WaitFor([&] { return store.SavesDone() == 2; }));
    EXPECT_EQ(Read(), "mine----3\r\nmine----1\r\n");
    EXPECT_EQ(Backups(), 1);
}

// Changes made before the load wait for it: the file's rows are read first,
// so the save soon cannot wipe them.
TEST_F(RecordStoreTest, ChangesBeforeTheLoadAreSavedAfterIt) {
    std::ofstream(file_, std::ios::binary) << "a----1\r\n";
    RecordStore store(file_);
    store.SaveSoonAfterChanges(kRecordsSaveDelay);
    store.AddAtTop("early", "0");
    EXPECT_FALSE(store.SaveScheduled());
    store.Load();
    EXPECT_TRUE(store.SaveScheduled());
    ASSERT_TRUE(WaitFor([&] { return store.SavesDone() == 1; }));
    EXPECT_EQ(Read(), "early----0\r\na----1\r\n");
}


// A backup copied back over the file while the list is empty: the empty
// list's save leaves it alone, and the next change still keeps it, because
// the store's baseline stays what this run last read or wrote.
TEST_F(RecordStoreTest, ARestoredFileSurvivesAnEmptySaveAndTheNextChange) {
    struct Case {
        const char* what;
        const char* before;  // the file at the load; nullptr: none
    };
    const Case cases[] = {{"no file at the load", nullptr}, {"a file emptied by this run", "a----1\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.before) std::ofstream(file_, std::ios::binary) << c.before;
        RecordStore store(file_);
        store.SaveSoonAfterChanges(kRecordsSaveDelay);
        store.Load();
        if (c.before) {
            store.RemoveAll();
            ASSERT_TRUE(WaitFor([&] { return store.SavesDone() == 1 && Read() == "<no file>"; }));
        }
        const int saves = store.SavesDone();
        std::ofstream(file_, std::ios::binary) << "restored----9\r\n";
        // The session manager's save, or an add and a remove within the delay.
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(Read(), "restored----9\r\n");
        store.AddAtTop("new", "1");
        ASSERT_TRUE(WaitFor([&] { return store.SavesDone() == saves + 2; }));
        EXPECT_EQ(Read(), "new----1\r\n");
        EXPECT_EQ(Backups(), 1) << "the restored file was replaced without a backup";
    }
}

}  // namespace
}  // namespace xinglan
