#include "platform/run_then.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <stop_token>
#include <thread>

#include "net/stop.h"

namespace xinglan {

namespace detail {

void StartGuarded(QObject* guard, std::function<std::function<void()>()> work) {
    if (!guard) return;
    auto source = std::make_shared<std::stop_source>();
    // Ends the work's requests once nobody is left to take their result.
    auto ended = std::make_shared<QMetaObject::Connection>(
        QObject::connect(guard, &QObject::destroyed, [source] { source->request_stop(); }));
    // Detached: nothing here waits for it, and it holds only its own captures.
    // The guard is read on its own thread only: the call goes through the
    // application object, which outlives every window.
    auto alive = std::make_shared<QPointer<QObject>>(guard);
    std::thread([alive, source, ended, work = std::move(work)]() mutable {
        std::function<void()> then;
        {
            ScopedStopToken scoped(source->get_token());
            then = work();
        }
        work = nullptr;
        if (source->stop_requested()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, ended, then = std::move(then)] {
                if (!*alive) return;
                QObject::disconnect(*ended);
                then();
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace detail

void RunAfter(int ms, QObject* guard, const Generation& generation, Generation::Ticket ticket,
              std::function<void()> then) {
    if (!guard) return;
    const Generation* gen = &generation;
    QTimer::singleShot(ms, Qt::PreciseTimer, guard, [gen, ticket, then = std::move(then)] {
        if (gen->IsCurrent(ticket)) then();
    });
}

}  // namespace xinglan
