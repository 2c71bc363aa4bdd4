#include "net/fetch_ahead.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "net/stop.h"

namespace xinglan {
namespace {

// Fetcher threads shared by every walk of the run. A thread outlives the walk
// it served, parked until the next one, so its kept-alive connection (the net
// layer keeps one per thread) serves the next harvest too instead of a fresh
// thread opening a fresh connection each time. The pool grows to as many
// threads as jobs ran at once. It owns them: at exit the parked ones are
// woken and joined (every walk has ended by then: its owner waited for it).
class FetcherPool {
public:
    static FetcherPool& Shared() {
        static FetcherPool pool;
        return pool;
    }

    ~FetcherPool() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs `job` on a parked thread, or a new one when none is free. The job
    // calls Release() once, as the last thing that needs its thread.
    void Submit(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > free_) {
            ++free_;
            threads_.emplace_back([this] { Serve(); });
        } else {
            wake_.notify_one();
        }
    }

    // Counts the calling job's thread free while the job still winds down, so
    // a walk that starts once the last one has let go of its fetchers finds
    // them all free instead of starting new threads (and connections).
    void Release() {
        std::lock_guard lock(mutex_);
        ++free_;
    }

private:
    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty() || ending_; });
            if (jobs_.empty()) return;
            --free_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t free_ = 0;  // threads parked or about to be, not yet given a job
    bool ending_ = false;
};

}  // namespace

FetchAhead::FetchAhead(Fetch fetch, int pagesInFlight, std::stop_token stop)
    : fetch_(std::move(fetch)),
      limit_(std::clamp(pagesInFlight, 1, kMaxPagesInFlight)),
      outer_(std::move(stop)),
      forward_(outer_, std::function<void()>([this] {
                   cancel_.request_stop();
                   // Taken under the lock so a waiter between its test and its
                   // wait cannot miss the wake-up.
                   std::lock_guard lock(mutex_);
                   changed_.notify_all();
               })) {}

FetchAhead::~FetchAhead() {
    std::unique_lock lock(mutex_);
    cancel_.request_stop();
    changed_.notify_all();
    // Each fetcher's transfer sees the cancel and returns promptly; none may
    // touch this object once it is gone.
    changed_.wait(lock, [&] { return fetchers_ == 0; });
}

std::size_t FetchAhead::Pending() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

void FetchAhead::Push(std::string address) {
    std::lock_guard lock(mutex_);
    auto slot = std::make_shared<Slot>();
    slot->address = std::move(address);
    slots_.push_back(std::move(slot));
    if (limit_ == 1) return;
    // A fetcher per page in flight, each running while there are pages to
    // start and handed back to the pool when there are none.
    if (fetchers_ < limit_ && !cancel_.stop_requested()) {
        ++fetchers_;
        FetcherPool::Shared().Submit([this] { Run(); });
    }
}

std::string FetchAhead::Take() {
    std::unique_lock lock(mutex_);
    if (slots_.empty() || cancel_.stop_requested()) return {};
    const std::shared_ptr<Slot> front = slots_.front();
    if (limit_ == 1) {
        slots_.pop_front();
        lock.unlock();
        ScopedStopToken scoped(cancel_.get_token());
        return fetch_(front->address);
    }
    changed_.wait(lock, [&] { return front->done || cancel_.stop_requested(); });
    if (cancel_.stop_requested()) return {};
    slots_.pop_front();
    return std::move(front->text);
}

void FetchAhead::Run() {
    const std::stop_token cancel = cancel_.get_token();
    ScopedStopToken scoped(cancel);
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Slot> slot;
        if (!cancel.stop_requested()) {
            for (const auto& s : slots_)
                if (!s->started) {
                    slot = s;
                    break;
                }
        }
        if (!slot) {
            // Leaving is counted in the same hold of the lock that found
            // nothing to start, so a page pushed from now on is seen to need
            // a fetcher of its own. Nothing here touches the walk after the
            // lock goes: its destructor may end the moment it does.
            --fetchers_;
            FetcherPool::Shared().Release();
            changed_.notify_all();
            return;
        }
        slot->started = true;
        lock.unlock();
        std::string text = fetch_(slot->address);
        lock.lock();
        slot->text = std::move(text);
        slot->done = true;
        // Only the oldest page is waited for: a later one wakes nobody.
        if (slot == slots_.front()) changed_.notify_all();
    }
}

}  // namespace xinglan
