#include "platform/worker.h"

#include "net/stop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace xinglan {

struct WorkerState {
    std::stop_source source;
    std::atomic<bool> finished{false};
    // Blocked until the UI thread has run a step for it: waiting for it
    // there would wait for ever.
    std::atomic<bool> waitsForUi{false};
    std::mutex mutex;
    std::condition_variable ended;
};

namespace {

thread_local WorkerState* tCurrentWorker = nullptr;

// How long the UI thread waits for stopped bodies to return, all together.
constexpr std::chrono::milliseconds kReturnWithin{1000};

bool Joinable(const std::shared_ptr<WorkerState>& state, std::thread& thread) {
    return state && thread.joinable();
}

}  // namespace

Worker::~Worker() {
    Stop();
    // The stop above comes before reading waitsForUi; RunOnUiBlocking sets it
    // before reading the stop: one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    stopped_.push_back(std::move(current_));
    const auto deadline = std::chrono::steady_clock::now() + kReturnWithin;
    for (Run& run : stopped_) {
        if (!Joinable(run.state, run.thread)) continue;
        bool returned = false;
        if (!run.state->waitsForUi) {
            std::unique_lock lock(run.state->mutex);
            returned = run.state->ended.wait_until(lock, deadline, [&] { return run.state->finished.load(); });
        }
        if (returned)
            run.thread.join();
        else
            run.thread.detach();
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
    if (Joinable(current_.state, current_.thread)) stopped_.push_back(std::move(current_));
    auto state = std::make_shared<WorkerState>();
    current_.state = state;
    current_.thread = std::thread([state, body = std::move(body)] {
        const std::stop_token token = state->source.get_token();
        tCurrentWorker = state.get();
        {
            ScopedStopToken scoped(token);
            body(token);
        }
        tCurrentWorker = nullptr;
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->ended.notify_all();
    });
}

void Worker::Stop() {
    if (current_.state) current_.state->source.request_stop();
}

bool Worker::Running() const {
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
            if (!token.stop_requested()) fn();
        },
        Qt::QueuedConnection);
}

void RunOnUiBlocking(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    WorkerState* worker = tCurrentWorker;
    if (worker) {
        worker->waitsForUi = true;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (worker->source.stop_requested()) {
            worker->waitsForUi = false;
            return;
        }
    }
    QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
    if (worker) worker->waitsForUi = false;
}

}  // namespace xinglan
