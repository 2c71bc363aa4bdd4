#pragma once
// Background work for the windows. A Worker is a thread with a stop token;
// "ending it at once" requests the stop, which also aborts its transfer in
// progress, and the UI thread never joins it. Workers never touch widgets:
// they post each change to the UI thread, and a post from a worker that has
// been stopped (or whose window is gone) is dropped there.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>

namespace xinglan {

class Worker {
public:
    using Body = std::function<void(std::stop_token)>;

    Worker() = default;
    ~Worker();  // requests the stop; never joins
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops any running body first, then starts `body` on a new thread.
    // The net layer's requests made by the body observe its stop token.
    void Start(Body body);
    // Requests the stop. From now on nothing this worker posts reaches the UI.
    void Stop();
    // True while the latest body is still running and has not been stopped.
    bool Running() const;
    // True once the latest body has returned (or none was ever started).
    bool Ended() const;
    std::stop_token Token() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Runs `fn` on the UI thread later, unless `token` has been stopped by then
// or `context` has been destroyed. Safe to call from any thread, provided
// `context` is still alive at the call: a worker that may outlive its window
// posts through qApp and checks a QPointer to the window inside `fn`.
void PostToUi(QObject* context, std::stop_token token, std::function<void()> fn);

// Runs `fn` on the UI thread and waits for it (message and input boxes asked
// by a worker). Called on the UI thread it simply runs `fn`.
void RunOnUiBlocking(const std::function<void()>& fn);

}  // namespace xinglan
