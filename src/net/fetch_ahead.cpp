#include "net/fetch_ahead.h"

#include <algorithm>
#include <thread>

#include "net/stop.h"

namespace xinglan {
namespace {

// Fetcher threads shared by every walk of the run. A thread outlives the walk
// it served, parked until the next one, so its kept-alive connection (the net
// layer keeps one per thread) serves the next harvest too instead of a fresh
// thread opening a fresh connection each time. The pool grows to as many
// threads as jobs ever ran at once and is joined when the process ends.
class FetcherPool {
public:
    static FetcherPool& Shared() {
        static FetcherPool pool;
        return pool;
    }

    // `run` fetches on a pool thread; `done` follows it once the thread is
    // counted free again, so a walk that waits for its jobs' `done` leaves
    // every thread it used ready for the next walk without a new one.
    struct Job {
        std::function<void()> run;
        std::function<void()> done;
    };

    void Submit(Job job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_) threads_.emplace_back([this] { Serve(); });
        else wake_.notify_one();
    }

    ~FetcherPool() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            wake_.notify_all();
        }
        for (std::thread& t : threads_) t.join();
    }

private:
    FetcherPool() = default;

    void Serve() {
        std::unique_lock lock(mutex_);
        ++idle_;
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // quitting with nothing left to run
            --idle_;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job.run();
            lock.lock();
            ++idle_;
            lock.unlock();
            job.done();
            job = {};
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::size_t idle_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_;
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
        FetcherPool::Shared().Submit({[this] { Run(); }, [this] {
                                          std::lock_guard lock(mutex_);
                                          --fetchers_;
                                          // Under the lock: the destructor
                                          // waiting for this cannot end first.
                                          changed_.notify_all();
                                      }});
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
        if (!slot) break;
        slot->started = true;
        lock.unlock();
        std::string text = fetch_(slot->address);
        lock.lock();
        slot->text = std::move(text);
        slot->done = true;
        changed_.notify_all();
    }
}

}  // namespace xinglan
