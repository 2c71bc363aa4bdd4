// Pages fetched ahead come back in the order they were asked for, however
// their fetches finish, and a stop ends whatever is in flight.

#include "net/fetch_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "net/stop.h"

namespace xinglan {
namespace {

using namespace std::chrono_literals;

TEST(FetchAhead, GivesPagesInTheOrderAskedForWhenLaterOnesFinishFirst) {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> done;
    // Page 1 finishes only after pages 2 to 4 have.
    auto fetch = [&](const std::string& address) {
        std::unique_lock lock(mutex);
        if (address == "1")
            changed.wait_for(lock, 20s, [&] { return done.size() == 3; });
        done.insert(address);
        changed.notify_all();
        return "page " + address;
    };
    std::stop_source stop;
    FetchAhead ahead(fetch, 4, stop.get_token());
    for (const char* a : {"1", "2", "3", "4"}) ahead.Push(a);
    EXPECT_FALSE(ahead.HasRoom());
    std::vector<std::string> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(ahead.Take());
    EXPECT_THAT(taken, ::testing::ElementsAre("page 1", "page 2", "page 3", "page 4"));
    EXPECT_EQ(done.size(), 4u);
}

TEST(FetchAhead, AStopEndsTheWaitAndTheFetchesInFlight) {
    // Fetches that last until their thread's stop token says otherwise, as a
    // transfer of the net layer does.
    std::atomic<int> started = 0;
    std::atomic<int> sawStop = 0;
    auto fetch = [&](const std::string&) {
        ++started;
        const std::stop_token token = CurrentStopToken();
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait_for(lock, token, 20s, [] { return false; });
        if (token.stop_requested()) ++sawStop;
        return std::string("late");
    };
    std::stop_source stop;
    std::string text = "unset";
    {
        FetchAhead ahead(fetch, 4, stop.get_token());
        for (const char* a : {"1", "2", "3"}) ahead.Push(a);
        std::thread stopper([&] {
            while (started < 3) std::this_thread::yield();
            stop.request_stop();
        });
        text = ahead.Take();
        stopper.join();
    }
    EXPECT_EQ(text, "");
    EXPECT_EQ(sawStop.load(), 3);
}

// What a thread has fetched before, as the net layer's kept-alive handle of
// that thread would remember it.
thread_local int tPagesFetchedHere = 0;

TEST(FetchAhead, ALaterWalkFetchesOnThreadsThatFetchedBefore) {
    // Each walk holds its pages until all four are being fetched at once, so
    // every walk needs four fetcher threads.
    std::mutex mutex;
    std::condition_variable changed;
    int inFetch = 0;
    int onFreshThread = 0;
    auto fetch = [&](const std::string& address) {
        std::unique_lock lock(mutex);
        if (tPagesFetchedHere++ == 0) ++onFreshThread;
        ++inFetch;
        changed.notify_all();
        changed.wait_for(lock, 20s, [&] { return inFetch % 4 == 0; });
        return address;
    };
    auto walk = [&] {
        std::stop_source stop;
        FetchAhead ahead(fetch, 4, stop.get_token());
        for (const char* a : {"1", "2", "3", "4"}) ahead.Push(a);
        std::vector<std::string> taken;
        for (int i = 0; i < 4; ++i) taken.push_back(ahead.Take());
        EXPECT_THAT(taken, ::testing::ElementsAre("1", "2", "3", "4"));
    };
    walk();
    const int freshInFirstWalk = onFreshThread;
    for (int i = 0; i < 3; ++i) walk();
    EXPECT_EQ(onFreshThread, freshInFirstWalk);
    EXPECT_EQ(inFetch, 16);
}

TEST(FetchAhead, OnePageInFlightFetchesOnTheCallersThreadWhenTaken) {
    std::vector<std::thread::id> threads;
    std::vector<std::string> fetched;
    auto fetch = [&](const std::string& address) {
        threads.push_back(std::this_thread::get_id());
        fetched.push_back(address);
        return address;
    };
    std::stop_source stop;
    FetchAhead ahead(fetch, 1, stop.get_token());
    ahead.Push("a");
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(ahead.Take(), "a");
    EXPECT_THAT(threads, ::testing::ElementsAre(std::this_thread::get_id()));
}

}  // namespace
}  // namespace xinglan
