/*
 * Runs work on a QThreadPool of at most kThreads threads. Under the mutex, pending_ keeps each
 * piece's stop source from Start until the piece ends. Drain asks every pending source to stop and
 * then waits for the pool. The shared pool is a child of the application, so it is destroyed with
 * it, and its destructor drains.
 */
#include "platform/work_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <utility>

#include "net/stop.h"

namespace xinglan {

WorkPool::WorkPool(QObject* parent) : QObject(parent) {
    threads_.setMaxThreadCount(kThreads);
    threads_.setObjectName(QStringLiteral("xinglan-work"));
}

WorkPool::~WorkPool() { Drain(); }

WorkPool& WorkPool::Shared() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        static WorkPool orphan;
        return orphan;
    }
    // Made and read on the UI thread only.
    static QPointer<WorkPool> shared;
    // QPointer turns null if the application deletes the pool, so a later call makes a new one.
    if (!shared) shared = new WorkPool(app);
    return *shared;
}

void WorkPool::Start(std::shared_ptr<std::stop_source> stop, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // The source is registered before the work is queued, so Drain can stop work that is still
        // waiting for a thread.
        pending_.push_back(stop);
    }
    threads_.start([this, stop = std::move(stop), work = std::move(work)]() mutable {
        {
            ScopedStopToken scoped(stop->get_token());
            work();
        }
        // What the work captured goes before the pool hears it ended, so a
        // drained pool holds nothing of it.
        work = nullptr;
        Ended(stop.get());
    });
}

void WorkPool::Ended(const std::stop_source* stop) {
    std::lock_guard lock(mutex_);
    const auto at = std::find_if(pending_.begin(), pending_.end(),
                                 [stop](const std::shared_ptr<std::stop_source>& p) { return p.get() == stop; });
    if (at != pending_.end()) pending_.erase(at);
}

void WorkPool::Drain() {
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<std::stop_source>& stop : pending_) stop->request_stop();
    }
    threads_.waitForDone();
}

int WorkPool::Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pending_.size());
}

void DrainSharedWork() { WorkPool::Shared().Drain(); }

}  // namespace xinglan
