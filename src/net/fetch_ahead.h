#pragma once
// Pages of a walk fetched ahead of the one being read. The walker pushes page
// addresses in page order and takes the texts back in that same order; up to
// `pagesInFlight` of them are fetched at once, each on a fetcher thread with
// its own reused connection (the net layer keeps one handle per thread). The
// fetcher threads are shared by every walk of the run and outlive each one,
// so a harvest finds its connections already open. Only the waiting
// overlaps: what the walker sees is what fetching page after page would have
// given it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace xinglan {

// Connections a walk opens to one host at most.
inline constexpr int kMaxPagesInFlight = 4;

class FetchAhead {
public:
    // The page text of an address; called on the fetcher threads (or, with
    // one page in flight, on the walker's own thread), under a stop token
    // that ends when the walk is stopped or this object goes.
    using Fetch = std::function<std::string(const std::string& address)>;

    // `pagesInFlight` is clamped to 1..kMaxPagesInFlight; 1 fetches each page
    // on the calling thread when it is taken, exactly as a plain loop would.
    FetchAhead(Fetch fetch, int pagesInFlight, std::stop_token stop);
    // Cancels whatever is still in flight (those pages are dropped) and waits
    // until no fetcher works for this walk any more, which is prompt once
    // their transfers are stopped.
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    int PagesInFlight() const { return limit_; }
    // Pages pushed and not taken yet.
    std::size_t Pending() const;
    bool HasRoom() const { return Pending() < static_cast<std::size_t>(limit_); }

    // Queues the address of the page after the last one pushed.
    void Push(std::string address);
    // The text of the oldest page not taken yet, waiting for it; empty when
    // the walk was stopped first (or nothing is pushed).
    std::string Take();

private:
    struct Slot {
        std::string address;
        std::string text;
        bool started = false;
        bool done = false;
    };
    void Run();

    Fetch fetch_;
    int limit_;
    std::stop_token outer_;
    std::stop_source cancel_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Slot>> slots_;
    // After what its callback touches, so it goes (waiting out a callback
    // that runs) before they do.
    std::stop_callback<std::function<void()>> forward_;
    int fetchers_ = 0;  // pool jobs running or queued for this walk
};

}  // namespace xinglan
