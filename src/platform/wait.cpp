#include "platform/wait.h"

#include <QEventLoop>
#include <QTimer>

namespace xinglan {

void Wait(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    // A coarse timer may end a wait 5% early or late: 75 ms of a 1500 ms wait.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void HandlerQueue::Run(std::function<void()> handler) {
    if (busy_) {
        pending_.push_back(std::move(handler));
        return;
    }
    busy_ = true;
    handler();
}

void HandlerQueue::Supersede(std::function<void()> handler) {
    DropQueued();
    busy_ = true;
    handler();
}

void HandlerQueue::Finished() {
    if (pending_.empty()) {
        busy_ = false;
        return;
    }
    std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    next();
}

}  // namespace xinglan
