/*
 * Runs each body on its own std::thread. A WorkerState, shared by the thread and the Worker, holds
 * the body's stop source and a flag set after the body returns. Start stops the current run, joins
 * stopped runs that have finished, and moves an unfinished one into stopped_ before starting anew.
 * The destructor stops the current run and joins every run. PostToUi queues a call to context's
 * thread.
 */
#include "platform/worker.h"

#include "net/stop.h"

#include <QMetaObject>

#include <atomic>

namespace xinglan {

struct WorkerState {
    std::stop_source source;
    std::atomic<bool> finished{false};
};

namespace {

bool Joinable(const std::shared_ptr<WorkerState>& state, std::thread& thread) {
    return state && thread.joinable();
}

}  // namespace

Worker::~Worker() {
    Stop();
    // Moving current_ into stopped_ lets one loop join every run. A Run never started has no state
    // and is skipped.
    stopped_.push_back(std::move(current_));
    for (Run& run : stopped_) {
        if (Joinable(run.state, run.thread)) run.thread.join();
    }
}

void Worker::Start(Body body) {
    Stop();
    // Bodies stopped earlier that have returned by now are joined at once.
    std::erase_if(stopped_, [](Run& run) {
        if (!Joinable(run.state, run.thread) || !run.state->finished) return false;
        run.thread.join();
        return true;
    });
    // After the move, current_.thread is no longer joinable, and both fields are assigned just
    // below.
    if (Joinable(current_.state, current_.thread)) stopped_.push_back(std::move(current_));
    auto state = std::make_shared<WorkerState>();
    current_.state = state;
    current_.thread = std::thread([state, body = std::move(body)]() mutable {
        const std::stop_token token = state->source.get_token();
        {
            ScopedStopToken scoped(token);
            body(token);
        }
        // The captures are released before `finished` is set, so once Ended is true, nothing the
        // body captured is held.
        body = nullptr;
        state->finished = true;
    });
}

void Worker::Stop() {
    if (current_.state) current_.state->source.request_stop();
}

bool Worker::Running() const {
    // Running is false as soon as a stop is requested, even while the thread still runs.
    return current_.state && !current_.state->finished && !current_.state->source.stop_requested();
}

bool Worker::Ended() const { return !current_.state || current_.state->finished; }

std::stop_token Worker::Token() const {
    return current_.state ? current_.state->source.get_token() : std::stop_token{};
}

void PostToUi(QObject* context, std::stop_token token, std::function<void()> fn) {
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [token = std::move(token), fn = std::move(fn)] {
            // The token is checked when the call runs on the UI thread, so a Stop made after
            // posting still drops it.
            if (!token.stop_requested()) fn();
        },
        Qt::QueuedConnection);
}

}  // namespace xinglan
