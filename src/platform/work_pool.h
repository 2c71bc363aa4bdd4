#pragma once
// The threads a handler's work runs on (RunThen, RunOffUi): a few, reused,
// and owned. Every piece of work carries a stop source, which the net layer's
// requests made by the work observe; Drain stops them all and waits for them.
// The application's pool is a child of the application object, so it is
// drained when that goes: no work outlives the program's objects.

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace xinglan {

class WorkPool : public QObject {
public:
    // Network waits, not processor time, fill these threads.
    static constexpr int kThreads = 8;

    explicit WorkPool(QObject* parent = nullptr);
    // Drains.
    ~WorkPool() override;
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The application's pool, made on first use on the UI thread. Without an
    // application object, one that lives until the process ends.
    static WorkPool& Shared();

    // Runs `work` on one of the pool's threads, with the stop token of
    // `stop` as the one its requests observe. Work queued while every thread
    // is busy runs once one is free, even if stopped meanwhile (it then sees
    // its stop at once): whoever waits for it is answered either way.
    void Start(std::shared_ptr<std::stop_source> stop, std::function<void()> work);
    // Tells every piece of work queued or running to stop, and returns once
    // none is left. The pool takes work again afterwards.
    void Drain();
    // Pieces of work queued or running.
    int Pending() const;

private:
    void Ended(const std::stop_source* stop);

    QThreadPool threads_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<std::stop_source>> pending_;
};

// Drains the application's pool (the shutdown's last step before the end).
void DrainSharedWork();

}  // namespace xinglan
