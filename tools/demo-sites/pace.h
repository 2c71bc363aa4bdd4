#pragma once
// How fast a demo site answers: a delay before every response, so that a
// loopback site can play one far away, and pages that break off mid-way, so
// that a site failing half through a walk can be played too. It also counts
// the requests a site holds at once.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace httplib {
class Server;
}

namespace xinglan::demo {

class Pace {
public:
    // Every response waits this long before it is made.
    std::atomic<int> delayMs{0};

    // A request for this target (path and query as sent) gets its headers and
    // then loses its connection part way through the body.
    void BreakOff(const std::string& target);
    void ClearBreakOffs();
    bool BreaksOff(const std::string& target) const;

    // The most requests this site was answering at one time (counted while
    // they wait out the delay) since the last reset.
    int MostAtOnce() const { return mostAtOnce_.load(); }
    // Starts a new count once the site holds no request: requests a client
    // gave up on still sit out their delay here and would count twice.
    // False when the site is still busy after `limit`.
    bool ResetCountWhenIdle(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Counts only the requests for these targets from now on (all when
    // empty). A request a client gave up on may reach a busy server's thread
    // only after the reset, and would count beside the walk being measured.
    void CountOnly(std::function<bool(const std::string& target)> which);

    // True when the request is counted; then Leave() ends it.
    bool Enter(const std::string& target);
    void Leave() { atOnce_.fetch_sub(1); }

private:
    mutable std::mutex mutex_;
    std::set<std::string> breakOffs_;
    std::function<bool(const std::string&)> counted_;
    std::atomic<int> atOnce_{0};
    std::atomic<int> mostAtOnce_{0};
};

// Puts `server` under `pace`: every request first passes through it.
void PaceServer(httplib::Server& server, std::shared_ptr<Pace> pace);

}  // namespace xinglan::demo
