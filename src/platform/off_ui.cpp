#include "platform/off_ui.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <stop_token>

#include "platform/work_pool.h"

namespace xinglan {

void RunOffUi(const std::function<void()>& work) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The loop outlives the pool's use of `work`: it is left only once
    // `done` is set, and the work touches nothing of ours after that. The
    // pool runs every work it was given, stopped or not, so `done` comes.
    WorkPool::Shared().Start(std::make_shared<std::stop_source>(), [&work, done, guard] {
        work();
        done->store(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard) guard->quit();
            },
            Qt::QueuedConnection);
    });
    while (!done->load()) loop.exec();
}

}  // namespace xinglan
