#include "platform/run_then.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "platform/work_pool.h"

namespace xinglan {

namespace detail {

void StartGuarded(QObject* guard, std::stop_token superseded, std::function<std::function<void()>()> work) {
    if (!guard) return;
    auto source = std::make_shared<std::stop_source>();
    // Ends the work's requests once nobody is left to take their result.
    auto ended = std::make_shared<QMetaObject::Connection>(
        QObject::connect(guard, &QObject::destroyed, [source] { source->request_stop(); }));
    // And once a newer ticket has made it stale. Runs here at once when the
    // ticket is stale already.
    using OnNewer = std::stop_callback<std::function<void()>>;
    auto newer = std::make_shared<OnNewer>(std::move(superseded), std::function<void()>([source] {
                                               source->request_stop();
                                           }));
    // The guard is read on its own thread only: the answer goes through the
    // pool, which lives there and goes only once its work has ended.
    WorkPool& pool = WorkPool::Shared();
    auto alive = std::make_shared<QPointer<QObject>>(guard);
    pool.Start(source, [&pool, alive, source, ended, newer, work = std::move(work)]() mutable {
        std::function<void()> then;
        if (!source->stop_requested()) then = work();
        work = nullptr;
        newer.reset();
        // Posted even for a stopped work: the guard's connection goes with it.
        QMetaObject::invokeMethod(
            &pool,
            [alive, source, ended, then = std::move(then)] {
                QObject::disconnect(*ended);
                if (!*alive || source->stop_requested() || !then) return;
                then();
            },
            Qt::QueuedConnection);
    });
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
