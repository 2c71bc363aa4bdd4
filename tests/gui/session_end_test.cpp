// The end of the session as signals tell it: told once, whatever follows
// during the end, and a signal ignored at start (nohup, a background job)
// stays ignored.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

#include "platform/session_end.h"

namespace xinglan {
namespace {

// Every event ready now, the signal pipe's included: raise() runs the
// handler before it returns, so its byte is already there.
void HandlePending() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

sighandler_t ActionOf(int number) {
    struct sigaction now {};
    sigaction(number, nullptr, &now);
    return now.sa_handler;
}

TEST(SessionEnd, AnIgnoredSignalStaysIgnoredAndTheEndIsToldOnce) {
    struct sigaction ignore {}, hupBefore {}, termBefore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &hupBefore), 0);  // as nohup starts it
    sigaction(SIGTERM, nullptr, &termBefore);
    {
        SessionEnd end;
        std::vector<int> told;
        QObject::connect(&end, &SessionEnd::ended, [&told](int number) { told.push_back(number); });

        EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
        raise(SIGHUP);
        HandlePending();
        EXPECT_TRUE(told.empty()) << "an ignored signal ended the session";

        raise(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return !told.empty(); })) << "SIGTERM was not told";
        EXPECT_EQ(told, std::vector<int>{SIGTERM});

        // More signals while the end runs: the process lives on, and the
        // end is not started again.
        for (const int number : {SIGTERM, SIGINT}) {
            raise(number);
            HandlePending();
        }
        EXPECT_EQ(told, std::vector<int>{SIGTERM});
    }
    EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(ActionOf(SIGTERM), termBefore.sa_handler);
    sigaction(SIGHUP, &hupBefore, nullptr);
}

}  // namespace
}  // namespace xinglan
