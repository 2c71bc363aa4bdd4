#pragma once

#include <deque>
#include <functional>

namespace xinglan {

// Waits `ms` milliseconds while the event loop keeps running, so the
// embedded browser goes on loading and other events are handled meanwhile.
// Handlers that call it must tolerate being re-entered during the wait.
void Wait(int ms);

// Handlers that fill the same state from work they start (RunThen) take
// turns: a press that comes while an earlier one's work is out runs once
// that one has said it finished, against what the window then shows.
// Whoever must take over at once instead bumps the state's generation (the
// running one's result is then dropped) and drops what is queued.
class HandlerQueue {
public:
    // Runs `handler` now when none runs, else after the running one and those
    // queued before it. Every handler ends by calling Finished(), at once or
    // from its continuation.
    void Run(std::function<void()> handler);
    // Takes over at once: what is queued is dropped and `handler` runs now,
    // as the running one; the one it replaces must never call Finished().
    void Supersede(std::function<void()> handler);
    // The running handler is done: the next queued one runs.
    void Finished();
    // Forgets the presses not yet run.
    void DropQueued() { pending_.clear(); }
    bool Busy() const { return busy_; }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> pending_;
};

}  // namespace xinglan
