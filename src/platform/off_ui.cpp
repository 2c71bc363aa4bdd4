#include "platform/off_ui.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

namespace xinglan {

void RunOffUi(const std::function<void()>& work) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The loop outlives the thread's use of `work`: it is left only once
    // `done` is set, and the thread touches nothing of ours after that.
    std::thread([&work, done, guard] {
        work();
        done->store(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard) guard->quit();
            },
            Qt::QueuedConnection);
    }).detach();
    while (!done->load()) loop.exec();
}

}  // namespace xinglan
