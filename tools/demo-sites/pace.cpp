/*
 * Holds one site's pacing state and applies it in a pre-routing handler. PaceServer's handler runs
 * before every route: it counts the request through Enter, sleeps delayMs, calls Leave, then
 * either lets routing go on or answers a break-off target itself. The break-off set and the count
 * filter sit under a mutex; the counters are atomics read without it.
 */
#include "demo-sites/pace.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace xinglan::demo {

void Pace::BreakOff(const std::string& target) {
    std::lock_guard lock(mutex_);
    breakOffs_.insert(target);
}

void Pace::ClearBreakOffs() {
    std::lock_guard lock(mutex_);
    breakOffs_.clear();
}

bool Pace::BreaksOff(const std::string& target) const {
    std::lock_guard lock(mutex_);
    return breakOffs_.contains(target);
}

void Pace::CountOnly(std::function<bool(const std::string& target)> which) {
    std::lock_guard lock(mutex_);
    counted_ = std::move(which);
}

bool Pace::Enter(const std::string& target) {
    {
        std::lock_guard lock(mutex_);
        // With a filter set, a request it rejects is neither counted nor left.
        if (counted_ && !counted_(target)) return false;
    }
    // The loop raises mostAtOnce_ to now unless another thread already stored more; a failed
    // exchange reloads most and retries.
    const int now = atOnce_.fetch_add(1) + 1;
    int most = mostAtOnce_.load();
    while (now > most && !mostAtOnce_.compare_exchange_weak(most, now)) {
    }
    return true;
}

bool Pace::ResetCountWhenIdle(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (atOnce_.load() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mostAtOnce_.store(0);
    return true;
}

void PaceServer(httplib::Server& server, std::shared_ptr<Pace> pace) {
    server.set_pre_routing_handler([pace](const httplib::Request& req, httplib::Response& res) {
        const bool counted = pace->Enter(req.target);
        if (const int delay = pace->delayMs.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Only the delay is counted; routing happens after Leave, so MostAtOnce measures requests
        // sleeping together.
        if (counted) pace->Leave();
        if (!pace->BreaksOff(req.target)) return httplib::Server::HandlerResponse::Unhandled;
        // Announces a body it never finishes: the client sees the connection
        // close with the page half read.
        res.set_content_provider(
            4096, "text/html",
            [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Content-Length says 4096, but the first call writes 12 bytes and the next
                // returns false, so the connection closes after 12 bytes of body.
                if (offset > 0) return false;
                sink.write("<html><body>", 12);
                return true;
            });
        return httplib::Server::HandlerResponse::Handled;
    });
}

}  // namespace xinglan::demo
