// A handler's work runs off the UI thread and its result comes back to the
// UI thread only while the guard lives and the ticket is current.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/stop.h"
#include "platform/generation.h"
#include "platform/run_then.h"

namespace xinglan {
namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A guard with its generation, as a window holds them.
struct Guard : QObject {
    Generation generation;
};

TEST(RunThen, TheResultComesBackOnTheUiThreadAfterTheHandlerReturned) {
    Guard guard;
    std::atomic<QThread*> workThread{nullptr};
    std::optional<std::string> got;
    QThread* thenThread = nullptr;
    RunThen(
        [&] {
            workThread = QThread::currentThread();
            return std::string("page");
        },
        &guard, guard.generation, guard.generation.Next(), [&](std::string page) {
            thenThread = QThread::currentThread();
            got = std::move(page);
        });
    EXPECT_FALSE(got.has_value()) << "the continuation ran inside the handler";
    ASSERT_TRUE(WaitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "page");
    EXPECT_NE(workThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(thenThread, QCoreApplication::instance()->thread());
}

TEST(RunThen, OnlyTheLatestTicketsResultIsApplied) {
    Guard guard;
    std::atomic<bool> release{false};
    std::string shown;
    int applied = 0;
    // The older work ends last, as a slow page would. Its continuation is
    // gone (run or dropped) once the witness it holds has expired.
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> olderDone = witness;
    RunThen(
        [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        },
        &guard, guard.generation, guard.generation.Next(), [&, witness = std::move(witness)](int) {
            shown = "older";
            ++applied;
        });
    bool newerDone = false;
    RunThen([] { return 2; }, &guard, guard.generation, guard.generation.Next(), [&](int) {
        shown = "newer";
        ++applied;
        newerDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return newerDone; }));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return olderDone.expired(); }));
    EXPECT_EQ(shown, "newer");
    EXPECT_EQ(applied, 1);
}

TEST(RunThen, AGuardDestroyedStopsTheWorkAndDropsItsResult) {
    auto guard = std::make_unique<Guard>();
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    bool applied = false;
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> thenGone = witness;
    RunThen(
        [started, stopped] {
            *started = true;
            // What the net layer's requests check.
            const std::stop_token token = CurrentStopToken();
            for (int i = 0; i < 10000 && !token.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *stopped = token.stop_requested();
            return 0;
        },
        guard.get(), guard->generation, guard->generation.Next(),
        [&, witness = std::move(witness)](int) { applied = true; });
    ASSERT_TRUE(WaitFor([&] { return started->load(); }));
    guard.reset();
    ASSERT_TRUE(WaitFor([&] { return stopped->load(); })) << "the work was not told to stop";
    ASSERT_TRUE(WaitFor([&] { return thenGone.expired(); }));
    EXPECT_FALSE(applied);
}

TEST(RunAfter, RunsLaterOnlyForTheCurrentTicketAndALivingGuard) {
    struct Case {
        const char* name;
        bool newerTicket;
        bool guardGone;
        bool runs;
    } cases[] = {
        {"current", false, false, true},
        {"a newer ticket", true, false, false},
        {"guard destroyed", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto guard = std::make_unique<Guard>();
        bool ran = false;
        QElapsedTimer since;
        since.start();
        qint64 ranAfter = -1;
        RunAfter(100, guard.get(), guard->generation, guard->generation.Next(), [&] {
            ran = true;
            ranAfter = since.elapsed();
        });
        EXPECT_FALSE(ran);
        if (c.newerTicket) guard->generation.Next();
        if (c.guardGone) guard.reset();
        if (c.runs) {
            ASSERT_TRUE(WaitFor([&] { return ran; }));
            EXPECT_GE(ranAfter, 95);
        } else {
            // A later timer of its own marks when the pause would surely have ended.
            bool marker = false;
            QTimer::singleShot(200, Qt::PreciseTimer, qApp, [&] { marker = true; });
            ASSERT_TRUE(WaitFor([&] { return marker; }));
            EXPECT_FALSE(ran);
        }
    }
}

}  // namespace
}  // namespace xinglan
