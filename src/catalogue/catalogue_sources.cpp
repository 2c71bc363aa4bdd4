/*
 * Searches every resource site at once for page 1 of a keyword. AskEverySource gives each source a
 * thread and a stop source of its own. Finished results go into a queue guarded by a mutex, and
 * the calling thread hands them to the sink as they come, until all have answered, the limit
 * passes or a stop is asked. SearchEverySource then reports late sources as timed out and counts
 * films and silent sites. EverySourceStatus turns that outcome into the status line.
 */
#include "catalogue/catalogue_sources.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "net/stop.h"
#include "text/text.h"

namespace xinglan {

namespace {

// Runs `ask` for every source at once and hands each result to `answered`
// on the calling thread as it comes. Returns which sources answered in time.
// Every thread is joined before it returns; a stop or the limit ends their
// transfers first.
template <typename Result>
std::vector<bool> AskEverySource(const std::vector<std::shared_ptr<CatalogueSource>>& sources,
                                 std::function<Result(CatalogueSource&)> ask,
                                 const std::function<void(std::size_t, Result)>& answered, std::stop_token stop,
                                 std::chrono::milliseconds limit) {
    const std::size_t n = sources.size();
    std::vector<bool> inTime(n, false);
    // One stop source per thread, so late sites can be stopped alone while the sites that answered
    // are left untouched.
    std::vector<std::stop_source> stops(n);
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, Result>> results;
    bool closed = false;  // after the limit nothing more is taken
    std::vector<std::thread> threads;
    threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            ScopedStopToken scoped(stops[i].get_token());
            Result result = ask(*sources[i]);
            std::lock_guard lock(mutex);
            // The check runs under the same lock that sets `closed`, so a result either reaches
            // the queue before the taker stops or is dropped.
            if (closed) return;
            results.emplace_back(i, std::move(result));
            arrived.notify_all();
        });
    }
    // Notifying under the lock wakes a taker blocked in wait_until, so it rechecks the stop now
    // instead of sleeping until the deadline.
    const auto stopAll = [&] {
        for (std::stop_source& s : stops) s.request_stop();
        std::lock_guard lock(mutex);
        arrived.notify_all();
    };
    {
        // Runs stopAll at once if the stop was asked before this point, and is removed again when
        // the block ends.
        std::stop_callback onStop(stop, stopAll);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::size_t taken = 0;
        std::unique_lock lock(mutex);
        while (taken < n && !stop.stop_requested()) {
            if (results.empty()) {
                // A result may land right at the timeout, so the queue is checked again before
                // giving up; any other wake-up loops back.
                if (arrived.wait_until(lock, deadline) == std::cv_status::timeout && results.empty()) break;
                continue;
            }
            auto [index, result] = std::move(results.front());
            results.pop_front();
            ++taken;
            inTime[index] = true;
            // The lock is released while the sink works, so other threads can keep queuing
            // results.
            lock.unlock();
            if (!stop.stop_requested()) answered(index, std::move(result));
            lock.lock();
        }
        // The lock is still held here, so any thread that finishes later sees `closed` and drops
        // its result.
        closed = true;
    }
    // Every source whose result was not taken is stopped, which lets the joins below end without
    // waiting out their transfers.
    for (std::size_t i = 0; i < n; ++i)
        if (!inTime[i]) stops[i].request_stop();
    // The threads capture the locals by reference, so all of them must finish before the function
    // returns.
    for (std::thread& t : threads) t.join();
    return inTime;
}

}  // namespace

EverySourceOutcome SearchEverySource(const std::vector<std::shared_ptr<CatalogueSource>>& sources,
                                     const std::string& keywordGbk, EverySourceSink& sink, std::stop_token stop,
                                     std::chrono::milliseconds limit) {
    EverySourceOutcome outcome;
    // Whether each site answered with catalogue data, in time.
    std::vector<bool> answered(sources.size(), false);
    const std::vector<bool> inTime = AskEverySource<SourcePage>(
        sources, [&](CatalogueSource& source) { return source.KeywordPage(keywordGbk, 1, true); },
        [&](std::size_t index, SourcePage page) {
            SourceSearchAnswer answer{index, sources[index]->Name(), page.answer, false, std::move(page.films)};
            // A site that answered in time with Unreachable or NoData still lands in `silent`.
            answered[index] = answer.answer == SourceAnswer::Listed;
            // A listed answer with no films is handed on, but it adds nothing to the counts.
            if (!answer.films.empty()) {
                outcome.films += answer.films.size();
                ++outcome.sources;
            }
            for (SourceFilm& film : answer.films) film.source = answer.name;
            sink.Answered(std::move(answer));
        },
        stop, limit);
    outcome.stopped = stop.stop_requested();
    // After a stop, no timeout rows are sent and `silent` stays empty.
    if (outcome.stopped) return outcome;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Timeouts come after every answer, in the sources' order. Example: with three sources and
        // source 1 late, the sink gets 0 and 2 as they answered, then 1 with timedOut set.
        if (!inTime[i]) sink.Answered({i, sources[i]->Name(), SourceAnswer::Unreachable, true, {}});
        if (!answered[i]) outcome.silent.push_back(sources[i]->Name());
    }
    return outcome;
}

std::string EverySourceStatus(const EverySourceOutcome& outcome) {
    // Example: 5 films from 2 sites and nobody silent gives just "5 部影片，来自 2 个资源站", with no
    // semicolon part.
    std::string text = std::to_string(outcome.films) + Gbk(" 部影片，来自 ") + std::to_string(outcome.sources) +
                       Gbk(" 个资源站");
    if (!outcome.silent.empty()) {
        text += Gbk("；未响应：");
        for (std::size_t i = 0; i < outcome.silent.size(); ++i) {
            if (i > 0) text += Gbk("、");
            text += outcome.silent[i];
        }
    }
    return text;
}

}  // namespace xinglan
