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
    pending_.push_back(std::move(handler));
    if (busy_) return;
    busy_ = true;
    while (!pending_.empty()) {
        std::function<void()> next = std::move(pending_.front());
        pending_.pop_front();
        next();
    }
    busy_ = false;
}

void HandlerQueue::Supersede(std::function<void()> handler) {
    DropQueued();
    if (busy_)
        handler();
    else
        Run(std::move(handler));
}

}  // namespace xinglan
