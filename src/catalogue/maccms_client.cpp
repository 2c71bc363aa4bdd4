/*
 * Fetches MacCMS answers under a time limit of their own and runs the speed test over every
 * resource site. Each request passes through FetchMacCms: a RequestDeadline joins the thread's
 * stop token with a timer, the body is gathered under kMacCmsMaxBytes, and ReadMacCms reads it.
 * The speed test shares the sites among worker threads that carry the caller's stop token and
 * report one at a time.
 */
#include "catalogue/maccms_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "net/http_client.h"
#include "net/stop.h"
#include "net/transfer.h"
#include "text/text.h"

namespace xinglan {
namespace {

using Clock = std::chrono::steady_clock;

// A stop token for one request: it stops when the thread's token does or
// when the time limit has passed, whichever comes first.
class RequestDeadline {
public:
    // Members are built in declaration order: inner_ before forward_, which holds its address, and
    // timer_ last, since its thread may stop inner_ at once. A stop of the outer token reaches
    // inner_ through forward_, and the deadline reaches it through the timer.
    explicit RequestDeadline(std::chrono::milliseconds limit)
        : outer_(CurrentStopToken()),
          forward_(outer_, Forward{&inner_}),
          timer_([this, deadline = Clock::now() + limit](std::stop_token done) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              // The predicate is never true, so the wait ends only at the deadline or when the
              // destructor stops `done`; the local mutex and condition variable serve only this
              // stop-aware wait. A stopped `done` means the request is over, and inner_ is left
              // alone.
              if (wake.wait_until(lock, done, deadline, [] { return false; }) || done.stop_requested())
                  return;
              inner_.request_stop();
          }) {}
    ~RequestDeadline() {
        // The timer thread is finished before any other member is destroyed.
        timer_.request_stop();
        timer_.join();
    }
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    std::stop_token token() const { return inner_.get_token(); }
    // Only the outer token counts, so a passed deadline is not Stopped; FetchMacCms reports it as
    // NoAnswer through the failed response.
    bool stopped() const { return outer_.stop_requested(); }

private:
    struct Forward {
        std::stop_source* inner;
        void operator()() const { inner->request_stop(); }
    };
    std::stop_source inner_;
    std::stop_token outer_;
    std::stop_callback<Forward> forward_;
    std::jthread timer_;
};

std::string Utf8(std::string_view gbk) { return GbkToUtf8(gbk); }

}  // namespace

MacCmsAnswer FetchMacCms(std::string_view address, std::chrono::milliseconds timeLimit) {
    MacCmsAnswer answer;
    const auto start = Clock::now();
    RequestDeadline deadline(timeLimit);
    std::string body;
    bool tooLarge = false;
    net_detail::Response response;
    {
        // The deadline's token is current during the request, so either a thread stop or the time
        // limit ends GetFollowing.
        ScopedStopToken scope(deadline.token());
        response = net_detail::GetFollowing(
            address, {"User-Agent: " + std::string(kDefaultUserAgent), "Accept: */*"},
            [&](std::string_view chunk, std::int64_t) {
                // Checked before appending: a body of exactly 16,777,216 bytes is kept, one byte
                // more sets tooLarge, and refusing the chunk ends the transfer.
                if (body.size() + chunk.size() > kMacCmsMaxBytes) {
                    tooLarge = true;
                    return false;
                }
                body.append(chunk);
                return true;
            },
            16384, /*decodeContent=*/true);
    }
    answer.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // The order decides which problem wins: an outside stop is Stopped even if the body overflowed
    // too, and an overflow is NoData although the refused transfer may also have failed.
    if (deadline.stopped()) {
        answer.problem = MacCmsProblem::Stopped;
    } else if (tooLarge) {
        answer.problem = MacCmsProblem::NoData;
    } else if (!response.ok) {
        // Not reached, cut off, or ended by the time limit; an answer that
        // came whole as the limit passed still counts.
        answer.problem = MacCmsProblem::NoAnswer;
    } else if (auto page = ReadMacCms(body, address)) {
        answer.problem = MacCmsProblem::None;
        answer.page = std::move(*page);
    } else {
        answer.problem = MacCmsProblem::NoData;
    }
    return answer;
}

MacCmsAnswer FetchMacCmsClasses(std::string_view api, std::chrono::milliseconds timeLimit) {
    return FetchMacCms(MacCmsClassesAddress(api), timeLimit);
}

MacCmsAnswer FetchMacCmsClassPage(std::string_view api, std::string_view classId, std::int64_t page,
                                  std::chrono::milliseconds timeLimit) {
    return FetchMacCms(MacCmsClassPageAddress(api, classId, page), timeLimit);
}

MacCmsAnswer FetchMacCmsSearch(std::string_view api, std::string_view keywordGbk, std::int64_t page,
                               std::chrono::milliseconds timeLimit) {
    return FetchMacCms(MacCmsSearchAddress(api, keywordGbk, page), timeLimit);
}

MacCmsAnswer FetchMacCmsDetail(std::string_view api, std::string_view ids,
                               std::chrono::milliseconds timeLimit) {
    return FetchMacCms(MacCmsDetailAddress(api, ids), timeLimit);
}

std::string MacCmsProblemText(MacCmsProblem problem, std::string_view siteNameGbk) {
    switch (problem) {
        case MacCmsProblem::NoData:
            // The name is already GBK, so it is joined without conversion.
            return Gbk("资源站 ") + std::string(siteNameGbk) + Gbk(" 没有给出影片数据");
        case MacCmsProblem::NoAnswer:
            return Gbk("资源站 ") + std::string(siteNameGbk) + Gbk(" 没有响应");
        case MacCmsProblem::None:
        case MacCmsProblem::Stopped:
            break;
    }
    return {};
}

std::vector<SourceSpeed> TestSourceSpeeds(const std::vector<Sites::ResourceSite>& sources,
                                          std::chrono::milliseconds timeLimit,
                                          const SourceSpeedReport& report) {
    // Sized first so each worker writes only the element of its own index, without a lock.
    std::vector<SourceSpeed> speeds(sources.size());
    // Every site at once, up to a bound on threads; a site's time runs from
    // its own request, so one that waits for a thread is not blamed for it.
    constexpr std::size_t kMaxAtOnce = 32;
    // Captured on the calling thread and installed in every worker, so a stop of the caller ends
    // the requests running on the workers.
    const std::stop_token stop = CurrentStopToken();
    std::atomic<std::size_t> next{0};
    std::mutex reportMutex;
    const auto work = [&] {
        ScopedStopToken scope(stop);
        // Each increment hands out a distinct index, so every site is asked once; a worker ends
        // when the counter passes the last site.
        for (std::size_t i = next++; i < sources.size(); i = next++) {
            SourceSpeed& speed = speeds[i];
            speed.name = sources[i].name;
            speed.address = sources[i].address;
            MacCmsAnswer answer = FetchMacCmsClasses(sources[i].address, timeLimit);
            speed.problem = answer.problem;
            speed.elapsed = answer.elapsed;
            speed.films = answer.ok() ? answer.page.total : 0;
            if (report) {
                // One report at a time, in the order sites finish rather than in index order.
                std::lock_guard lock(reportMutex);
                report(i, speed);
            }
        }
    };
    std::vector<std::jthread> threads;
    // 5 sites start 5 threads, 100 sites share 32, and an empty list starts none and returns an
    // empty result.
    const std::size_t count = std::min(sources.size(), kMaxAtOnce);
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(work);
    // Destroying the jthreads joins them, so every worker is done before speeds is returned.
    threads.clear();  // joins
    return speeds;
}

std::string SpeedText(const SourceSpeed& speed) {
    switch (speed.problem) {
        case MacCmsProblem::None:
            return std::to_string(speed.elapsed.count()) + " ms";
        case MacCmsProblem::NoData:
            return Gbk("无数据");
        case MacCmsProblem::NoAnswer:
        case MacCmsProblem::Stopped:
            break;
    }
    return Gbk("无响应");
}

std::string SpeedCaption(const SourceSpeed& speed) { return speed.name + Gbk(" · ") + SpeedText(speed); }

std::string SpeedTable(const std::vector<SourceSpeed>& speeds) {
    std::string out = "资源站\t地址\t用时\t影片\n";
    for (const SourceSpeed& speed : speeds) {
        out += Utf8(speed.name) + "\t" + Utf8(speed.address) + "\t" + Utf8(SpeedText(speed)) + "\t";
        // A failed site shows "-" rather than its zero total.
        out += speed.problem == MacCmsProblem::None ? std::to_string(speed.films) : std::string("-");
        out += "\n";
    }
    return out;
}

bool AnySourceAnswered(const std::vector<SourceSpeed>& speeds) {
    return std::any_of(speeds.begin(), speeds.end(),
                       [](const SourceSpeed& s) { return s.problem == MacCmsProblem::None; });
}

}  // namespace xinglan
