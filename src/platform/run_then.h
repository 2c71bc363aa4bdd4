#pragma once
// A handler's fetch without a nested event loop: the handler starts the
// work and returns; what it learns is applied later on the guard's thread,
// and only while the guard lives and the ticket is still the generation's
// latest (the shape of onResultReady(future, guard, f)). The generation
// must live as long as the guard: a member of the window that is the guard.
//
// The work runs on the application's work pool (work_pool.h) with a stop
// token that fires when the guard is destroyed, when a newer ticket of the
// generation is taken and when the pool is drained, so the net layer's
// requests it makes end then. A work stopped before a thread was free for it
// does not run. It must not touch widgets.

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/generation.h"

namespace xinglan {

namespace detail {
// Runs `work` on the pool unless `superseded` or the guard's end stops it
// first; the continuation it returns runs on the guard's thread if the guard
// still lives and nothing stopped the work.
void StartGuarded(QObject* guard, std::stop_token superseded, std::function<std::function<void()>()> work);
}  // namespace detail

// `then(result)` (or `then()` for a work without result) after `work()`.
template <typename Work, typename Then>
void RunThen(Work work, QObject* guard, const Generation& generation, Generation::Ticket ticket, Then then) {
    using Result = std::invoke_result_t<Work&>;
    auto shared = std::make_shared<Then>(std::move(then));
    const Generation* gen = &generation;
    detail::StartGuarded(
        guard, generation.StopToken(ticket),
        [work = std::move(work), shared, gen, ticket]() mutable -> std::function<void()> {
            if constexpr (std::is_void_v<Result>) {
                work();
                return [shared, gen, ticket] {
                    if (gen->IsCurrent(ticket)) (*shared)();
                };
            } else {
                auto result = std::make_shared<Result>(work());
                return [shared, result, gen, ticket] {
                    if (gen->IsCurrent(ticket)) (*shared)(std::move(*result));
                };
            }
        });
}

// `then()` after `ms` milliseconds on the guard's thread, under the same
// conditions: a pause that leaves the event loop alone.
void RunAfter(int ms, QObject* guard, const Generation& generation, Generation::Ticket ticket,
              std::function<void()> then);

}  // namespace xinglan
