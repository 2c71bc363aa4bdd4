#include "net/fetch_ahead.h"

#include <algorithm>

#include "net/stop.h"

namespace xinglan {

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
    {
        std::lock_guard lock(mutex_);
        cancel_.request_stop();
        changed_.notify_all();
    }
    fetchers_.clear();  // joins; each fetcher's transfer sees the cancel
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
    // A fetcher per page in flight, started when first needed.
    if (fetchers_.size() < static_cast<std::size_t>(limit_))
        fetchers_.emplace_back([this, cancel = cancel_.get_token()] { Run(cancel); });
    changed_.notify_all();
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

void FetchAhead::Run(std::stop_token cancel) {
    ScopedStopToken scoped(cancel);
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Slot> slot;
        changed_.wait(lock, [&] {
            if (cancel.stop_requested()) return true;
            for (const auto& s : slots_)
                if (!s->started) {
                    slot = s;
                    return true;
                }
            return false;
        });
        if (cancel.stop_requested()) return;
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
