#include "platform/worker.h"

#include "net/stop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <thread>

namespace xinglan {

struct Worker::State {
    std::stop_source source;
    std::atomic<bool> finished{false};
};

Worker::~Worker() { Stop(); }

void Worker::Start(Body body) {
    Stop();
    auto state = std::make_shared<State>();
    state_ = state;
    std::thread([state, body = std::move(body)] {
        const std::stop_token token = state->source.get_token();
        {
            ScopedStopToken scoped(token);
            body(token);
        }
        state->finished = true;
    }).detach();
}

void Worker::Stop() {
    if (state_) state_->source.request_stop();
}

bool Worker::Running() const {
    return state_ && !state_->finished && !state_->source.stop_requested();
}

bool Worker::Ended() const { return !state_ || state_->finished; }

std::stop_token Worker::Token() const { return state_ ? state_->source.get_token() : std::stop_token{}; }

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
    QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

}  // namespace xinglan
