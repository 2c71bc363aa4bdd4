// A save killed at any moment leaves the records file as the complete old or
// the complete new list, never a part of one and never no file; a temporary
// it leaves is a complete list, and the next save keeps it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "records/records.h"

namespace xinglan {
namespace {

namespace fs = std::filesystem;

std::vector<RecordEntry> BigList(int count, const std::string& tag) {
    std::vector<RecordEntry> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        list.push_back(
            {"\xcc\xa9\x87\xe5 " + tag + std::to_string(i),
             "thunder://QUFodHRwOi8vYnQuZXhhbXBsZS9maWxlLzEyMy5odG1sWlo=/" + tag + std::to_string(i)});
    }
    return list;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<no file>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RecordsKillTest, KilledSaveLeavesTheOldOrTheNewList) {
    // On tmpfs a save costs no disk flush, so the 500 kills take seconds;
    // what is tested is the order of writing and renaming, not the disk.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::random_device rd;
    const fs::path dir = base / ("xinglan-kill-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path file = dir / fs::path(u8"lanrec记录.dcb");

    // Several write calls' worth each, and told apart by size as well.
    const std::vector<RecordEntry> listA = BigList(1000, "a");
    const std::vector<RecordEntry> listB = BigList(800, "b");
    const std::string bytesA = ComposeRecords(listA);
    const std::string bytesB = ComposeRecords(listB);
    ASSERT_TRUE(SaveRecordsFile(file, listA));

    // Kill moments spread over about six saves, so every phase is hit even
    // when a freshly forked child saves slower than this process.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(SaveRecordsFile(file, i % 2 ? listA : listB));
    const auto perSave = (std::chrono::steady_clock::now() - t0) / 5;
    const long spreadNs = std::max<long>(
        200000, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(perSave).count() * 6));
    ASSERT_TRUE(SaveRecordsFile(file, listA));

    std::mt19937 gen(12345);
    std::uniform_int_distribution<long> delay(0, spreadNs);
    constexpr int kKills = 500;
    // The stretch between creating the temporary and renaming it is a small
    // part of a save, so it may take more than 500 kills to land in it once.
    constexpr int kMostKills = 10 * kKills;
    int sawA = 0, sawB = 0, leftovers = 0, keptLeftovers = 0;
    for (int k = 0; k < kKills || (keptLeftovers == 0 && k < kMostKills); ++k) {
        // The kill moment counts from the child's first save, not from the
        // fork: a child can take longer to start than a save takes.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(1);
            for (;;) {
                SaveRecordsFile(file, listB);
                SaveRecordsFile(file, listA);
            }
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        const long ns = delay(gen);
        timespec ts{static_cast<time_t>(ns / 1000000000L), ns % 1000000000L};
        nanosleep(&ts, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        const std::string now = ReadAll(file);
        if (now == bytesA) {
            ++sawA;
        } else if (now == bytesB) {
            ++sawB;
        } else {
            FAIL() << "after kill " << k << " the file holds " << now.size() << " bytes, neither list";
        }
        // A kill between naming the temporary and renaming it leaves it
        // behind, complete: it got its name only once written and synced.
        // The next save keeps it as a backup when it is not what the file
        // holds.
        std::vector<std::string> complete;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp-") == std::string::npos) continue;
            const std::string bytes = ReadAll(e.path());
            EXPECT_TRUE(bytes == bytesA || bytes == bytesB) << "a leftover of " << bytes.size() << " bytes";
            if (bytes != now) complete.push_back(bytes);
            ++leftovers;
        }
        if (!complete.empty()) {
            ASSERT_TRUE(SaveRecordsFile(file, now == bytesA ? listA : listB));
            std::vector<std::string> kept;
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".bak") kept.push_back(ReadAll(e.path()));
            EXPECT_EQ(kept, complete);
            ++keptLeftovers;
        }
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != file) fs::remove(e.path());
    }
    RecordProperty("old", sawA);
    RecordProperty("new", sawB);
    RecordProperty("leftover_temporaries", leftovers);
    RecordProperty("kept_leftovers", keptLeftovers);
    // Both outcomes occurred, so the kills did land inside the saves.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    EXPECT_GT(keptLeftovers, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace xinglan
