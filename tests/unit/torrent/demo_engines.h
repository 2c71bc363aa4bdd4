/*
 * Starts both demo torrent engines on loopback HTTP fixtures for one test and records every
 * request each one answers in its own RequestLog. Handlers, keep-alive serving and pacing are
 * attached before the servers start. The test then reads the engines' URLs, the logs and the two
 * shared Pace objects.
 */
#pragma once
// The demo torrent engines on ephemeral loopback ports, for one test, with
// the requests each has answered.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo-sites/connection_threads.h"
#include "demo-sites/pace.h"
#include "demo-sites/torrent_sites.h"
#include "support/http_fixture.h"

namespace xinglan::test {

// Handlers call Add from server threads while the test reads, so every access takes the mutex and
// the readers return copies. All request lines are kept, but only the most recent body.
class RequestLog {
public:
    void Add(const std::string& line, const std::string& body) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        lastBody_ = body;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string LastBody() const {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        lastBody_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string lastBody_;
};

class DemoEngines {
public:
    // Members are initialised in declaration order, so the logs and paces exist before this body
    // hands them to the handlers and to PaceServer. Start comes only after everything is mounted.
    DemoEngines() {
        demo::MountTorrentEngine1(engine1_.server(),
                                  [this](const std::string& l, const std::string& b) { log1.Add(l, b); });
        demo::MountTorrentEngine2(engine2_.server(),
                                  [this](const std::string& l, const std::string& b) { log2.Add(l, b); });
        // Fetchers keep their connections open between harvests.
        demo::ServeEveryConnection(engine1_.server());
        demo::ServeEveryConnection(engine2_.server());
        demo::PaceServer(engine1_.server(), pace1);
        demo::PaceServer(engine2_.server(), pace2);
        engine1_.Start();
        engine2_.Start();
    }

    // Engine1Origin is the root URL with an empty path. Engine 1's searches go to /search.php,
    // while engine 2 is reached at its site root.
    std::string Engine1Origin() const { return engine1_.Url(""); }
    std::string Engine1Search() const { return engine1_.Url("/search.php"); }
    std::string Engine2Site() const { return engine2_.Url("/"); }

    RequestLog log1;
    RequestLog log2;
    // How fast each engine answers, and its pages that break off.
    std::shared_ptr<demo::Pace> pace1 = std::make_shared<demo::Pace>();
    std::shared_ptr<demo::Pace> pace2 = std::make_shared<demo::Pace>();

private:
    // Declared last, these fixtures are destroyed first, before the logs and paces their handlers
    // were given.
    HttpFixture engine1_, engine2_;
};

}  // namespace xinglan::test
