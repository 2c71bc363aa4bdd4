#pragma once

#include <deque>
#include <functional>

namespace xinglan {

// Waits `ms` milliseconds while the event loop keeps running, so the
// embedded browser goes on loading and other events are handled meanwhile.
// Handlers that call it must tolerate being re-entered during the wait.
void Wait(int ms);

// Handlers that wait and own the same state take turns: a press that comes
// while an earlier one still waits runs once that one has ended, against
// what the window then shows. Whoever must take over at once instead bumps
// the state's generation and drops what is queued.
class HandlerQueue {
public:
    // Runs `handler` now when none runs, else after the running one and those
    // queued before it.
    void Run(std::function<void()> handler);
    // Takes over at once: what is queued is dropped and `handler` runs now,
    // inside a running one's wait if need be (that one must see a newer
    // generation when its wait ends, and stop).
    void Supersede(std::function<void()> handler);
    // Forgets the presses not yet run.
    void DropQueued() { pending_.clear(); }
    bool Busy() const { return busy_; }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> pending_;
};

}  // namespace xinglan
