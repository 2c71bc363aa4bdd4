// A handler's work runs off the UI thread and its result comes back to the
// UI thread only while the guard lives and the ticket is current; work nobody
// wants any more is told to stop, and every thread is waited for by its
// owner.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/plain_get.h"
#include "net/stop.h"
#include "platform/generation.h"
#include "platform/run_then.h"
#include "platform/work_pool.h"
#include "platform/worker.h"

namespace xinglan {
namespace {

// Polls the condition and, between checks, pumps the Qt event loop for up to 10 ms, so queued
// continuations and timers get to run on this thread while it waits. It gives up only once more
// than timeoutMs have passed with the condition still false; a condition already true returns at
// once.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}


// Reads each request and never answers it: only the client can end the
// connection, and the server notes when it does.
class SilentServer {
public:
    // The address is zeroed, so its port is 0 and the kernel picks a free loopback port, which
    // getsockname then reads back into the same struct. Any failing step throws. The acceptor
    // thread starts last, once port_ is known.
    SilentServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    // Order matters here. stopping_ comes first, so every loop sees it. The shutdown makes a
    // blocked accept4 fail, which ends Accept. The acceptor is joined before served_ is walked,
    // because only the acceptor appends to that unlocked vector. Each Serve thread notices
    // stopping_ within its 50 ms poll.
    ~SilentServer() {
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        acceptor_.join();
        for (std::thread& t : served_) t.join();
        ::close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow.html"; }
    int requests() const { return requests_; }
    int closedByClient() const { return closedByClient_; }

private:
    // Each accepted connection gets a thread of its own. A failing accept4, which the destructor's
    // shutdown causes, ends the loop.
    void Accept() {
        while (!stopping_) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            served_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    // The 50 ms poll timeout lets the loop recheck stopping_ even on a silent connection. A recv
    // of 0 means the peer closed its end, and only that counts as closed by the client. A negative
    // recv ends the connection without being counted.
    void Serve(int fd) {
        std::string head;
        char chunk[4096];
        bool counted = false;
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const auto n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (n == 0) ++closedByClient_;
                break;
            }
            head.append(chunk, static_cast<std::size_t>(n));
            // A request counts once, when the blank line ending its head has arrived, even if the
            // head came in several chunks or more data follows.
            if (!counted && head.find("\r\n\r\n") != std::string::npos) {
                counted = true;
                ++requests_;
            }
        }
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    // These three are atomic because Serve threads write them while the test thread reads them.
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> closedByClient_{0};
    std::thread acceptor_;
    std::vector<std::thread> served_;
};

// A guard with its generation, as a window holds them.
struct Guard : QObject {
    // The tests call Next() on it to draw tickets, and calling it again makes every earlier ticket
    // stale.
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
    // Only a queued call can set got. Nothing pumps events before this check, so a value here
    // would mean the continuation ran synchronously.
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
    // The continuation alone owns witness, so this weak pointer expires once that lambda is
    // destroyed. That happens whether the continuation ran or was dropped, so the wait below has a
    // definite end.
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
    // The older work is released only after the newer result was applied, so the older result
    // arrives last and carries a stale ticket.
    release = true;
    ASSERT_TRUE(WaitFor([&] { return olderDone.expired(); }));
    EXPECT_EQ(shown, "newer");
    // One application in total means the older result was dropped, not applied over the newer one.
    EXPECT_EQ(applied, 1);
}

TEST(RunThen, AGuardDestroyedStopsTheWorkAndDropsItsResult) {
    auto guard = std::make_unique<Guard>();
    // These flags are captured by value through shared pointers because the work may outlive this
    // test's stack frame after the guard is gone.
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
            // The loop checks the work's stop token every millisecond, for up to about 10 s. If it
            // returns earlier, a stop was requested.
            for (int i = 0; i < 10000 && !token.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *stopped = token.stop_requested();
            return 0;
        },
        guard.get(), guard->generation, guard->generation.Next(),
        [&, witness = std::move(witness)](int) { applied = true; });
    ASSERT_TRUE(WaitFor([&] { return started->load(); }));
    // Destroying the guard is the only change made here, so any stop the work sees comes from
    // that.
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
        // Drawing a new ticket after scheduling makes the scheduled one stale before its 100 ms
        // delay ends.
        if (c.newerTicket) guard->generation.Next();
        if (c.guardGone) guard.reset();
        if (c.runs) {
            ASSERT_TRUE(WaitFor([&] { return ran; }));
            // The 5 ms slack allows for timer coarseness below the requested 100 ms.
            EXPECT_GE(ranAfter, 95);
        } else {
            // A later timer of its own marks when the pause would surely have ended.
            bool marker = false;
            // The 200 ms precise timer is twice the delay, so by the time it fires the dropped
            // call would already have run.
            QTimer::singleShot(200, Qt::PreciseTimer, qApp, [&] { marker = true; });
            ASSERT_TRUE(WaitFor([&] { return marker; }));
            EXPECT_FALSE(ran);
        }
    }
}

// A page that never comes: the work ends only when it is told to stop, long
// before the net layer would give up on the page (30 s without a byte).
TEST(RunThen, WorkNobodyWantsIsToldToStopAndItsRequestEndsAtOnce) {
    struct Case {
        const char* name;
        bool newerTicket;
        bool guardGone;
        bool drained;
    } cases[] = {
        {"a newer ticket of the same generation", true, false, false},
        {"the guard destroyed", false, true, false},
        {"the pool drained at the end", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case means requests() and closedByClient() start at zero.
        SilentServer site;
        auto guard = std::make_unique<Guard>();
        struct Seen {
            std::atomic<bool> returned{false};
            std::atomic<bool> stopped{false};
        };
        // The work captures this by value, since it may still be running after the iteration's
        // locals are gone.
        auto seen = std::make_shared<Seen>();
        bool applied = false;
        RunThen(
            [seen, url = site.Url()] {
                FetchResult page = FetchPageText(url);
                seen->stopped = CurrentStopToken().stop_requested();
                seen->returned = true;
                return page.ok();
            },
            guard.get(), guard->generation, guard->generation.Next(), [&](bool) { applied = true; });
        // Waiting for the whole request head means the fetch is already in flight before it is
        // made unwanted.
        ASSERT_TRUE(WaitFor([&] { return site.requests() == 1; })) << "the work never asked for its page";

        if (c.newerTicket) guard->generation.Next();
        if (c.guardGone) guard.reset();
        // In this case the ticket stays current and the guard stays alive, so any stop the work
        // sees must come from the drain.
        if (c.drained) {
            DrainSharedWork();
            // The drain returns once the work has.
            EXPECT_TRUE(seen->returned);
        }
        // The server never answers, so the connection can only end because the client closed it.
        // One close shows the request ended well before any network timeout.
        ASSERT_TRUE(WaitFor([&] { return site.closedByClient() == 1; }, 10000)) << "the request went on";
        ASSERT_TRUE(WaitFor([&] { return seen->returned.load(); }, 10000));
        EXPECT_TRUE(seen->stopped);
        // Whatever the work would have shown is dropped.
        bool marker = false;
        // The 50 ms pause gives an already queued continuation a chance to run before applied is
        // checked.
        QTimer::singleShot(50, qApp, [&] { marker = true; });
        ASSERT_TRUE(WaitFor([&] { return marker; }));
        EXPECT_FALSE(applied);
    }
}

TEST(RunThen, WorkForATicketAlreadyStaleNeverRuns) {
    Guard guard;
    // Taking a second ticket makes this one stale before RunThen is even called.
    const Generation::Ticket older = guard.generation.Next();
    guard.generation.Next();
    std::atomic<bool> ran{false};
    RunThen([&] { ran = true; }, &guard, guard.generation, older, [] {});
    // Draining waits for the shared pool, so any work that had been started would have finished
    // before the check.
    DrainSharedWork();
    EXPECT_FALSE(ran);
}

TEST(WorkPool, ItsEndStopsEveryWorkAndWaitsForIt) {
    constexpr int kWorks = 3;
    std::atomic<int> started{0};
    std::atomic<int> stoppedAndReturned{0};
    {
        // The pool lives only in this block, so its destructor has run by the check after it.
        WorkPool pool;
        for (int i = 0; i < kWorks; ++i) {
            // Each work gets its own stop source. Unless stopped, each loops for about a minute.
            pool.Start(std::make_shared<std::stop_source>(), [&] {
                ++started;
                // What the net layer's requests check; a minute unless stopped.
                const std::stop_token token = CurrentStopToken();
                for (int ms = 0; ms < 60000 && !token.stop_requested(); ++ms)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (token.stop_requested()) ++stoppedAndReturned;
            });
        }
        ASSERT_TRUE(WaitFor([&] { return started == kWorks; }));
        // All three works are still looping here, so none can have finished yet.
        EXPECT_EQ(pool.Pending(), kWorks);
    }
    // All three saw their stop and returned before the pool's destructor finished.
    EXPECT_EQ(stoppedAndReturned, kWorks);
}

TEST(Worker, ABodyThatIgnoresItsStopIsStillWaitedFor) {
    // Longer than any wait a worker's owner once gave up after.
    constexpr auto kBody = std::chrono::milliseconds(1500);
    // The body copies these shared pointers through [=], so they outlive the block even if the
    // body runs on.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    {
        Worker worker;
        worker.Start([=](std::stop_token token) {
            *started = true;
            // The body sleeps straight through and never checks its token until it wakes.
            std::this_thread::sleep_for(kBody);
            *sawStop = token.stop_requested();
            *returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return started->load(); }));
        // A later body takes over; the earlier one goes on, stopped.
        worker.Start([](std::stop_token) {});
    }
    // returned is set only after the 1500 ms sleep, so true here means the worker's destructor
    // waited for the whole body.
    EXPECT_TRUE(*returned) << "the owner went without waiting for its body";
    // Nothing but the second Start can have requested this stop, since it happened before the
    // worker was destroyed.
    EXPECT_TRUE(*sawStop);
}

}  // namespace
}  // namespace xinglan
