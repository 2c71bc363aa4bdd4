#pragma once
// Background work for the windows. One vocabulary, by what the window does
// while the work runs:
//
// - Wait(ms) (wait.h): a fixed pause that keeps events flowing.
// - RunThen(work, guard, generation, ticket, then) (run_then.h): a handler
//   needs the result of one blocking call (a page fetch). It starts the work
//   on the application's work pool (work_pool.h) and returns; `then` runs on
//   the UI thread while the guard (the window) lives and the ticket
//   (generation.h) is current. A newer ticket or the guard's end stops the
//   work. RunAfter is the same for a pause. No nested event loop, so nothing
//   re-enters the handler.
// - RunOffUi(work) (off_ui.h): the older form of the same, which waits in a
//   nested event loop; the handler may be re-entered meanwhile and must
//   check its ticket on return.
// - Worker: a producer that runs on its own while the window goes on (a
//   harvest, a torrent search, a download). The producer lives in the core,
//   is given what it needs when it starts, takes a stop token and reports
//   through a sink; the owner's sink posts each report to the UI thread
//   (PostToUi), where it is dropped once the worker has been stopped. A
//   worker never waits for the UI thread. Stopping it ends its transfer in
//   progress at once; its owner waits for it to return.
//
// Workers never touch widgets. "Is this result still wanted" is a Generation
// for a handler and the stop token for a worker. Nothing is left running
// unowned: the pool is drained at the end, a Worker is joined by its owner.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace xinglan {

struct WorkerState;

class Worker {
public:
    using Body = std::function<void(std::stop_token)>;

    Worker() = default;
    // Stops every body started here and waits for each to return. Their
    // requests end at the stop, so the wait is short; a body that goes on
    // regardless is waited for all the same.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops any running body first (without waiting for it), then starts
    // `body` on a new thread. The net layer's requests made by the body
    // observe its stop token.
    void Start(Body body);
    // Requests the stop. From now on nothing this worker posts reaches the UI.
    void Stop();
    // True while the latest body is still running and has not been stopped.
    bool Running() const;
    // True once the latest body has returned (or none was ever started).
    bool Ended() const;
    std::stop_token Token() const;

private:
    struct Run {
        std::shared_ptr<WorkerState> state;
        std::thread thread;
    };
    Run current_;
    // Bodies stopped by a later Start that had not returned yet.
    std::vector<Run> stopped_;
};

// Runs `fn` on the UI thread later, unless `token` has been stopped by then
// or `context` has been destroyed. Safe to call from any thread, provided
// `context` is still alive at the call: a worker that may outlive its window
// posts through qApp and checks a QPointer to the window inside `fn`.
void PostToUi(QObject* context, std::stop_token token, std::function<void()> fn);

}  // namespace xinglan
