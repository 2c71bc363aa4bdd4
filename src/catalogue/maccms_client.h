#pragma once
// Requests to resource sites (catalogue/maccms.h) and the speed test of all
// of them. A request runs on the calling thread through the net layer, so
// the thread's stop token ends it at once and a site's mirrors stand in for
// it as for every site; besides, each request has a time limit of its own
// for the whole answer, which a slow site cannot stretch.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/maccms.h"
#include "net/sites.h"

namespace xinglan {

// How long a resource site is given for its whole answer.
inline constexpr std::chrono::milliseconds kMacCmsTimeLimit{5000};

enum class MacCmsProblem {
    None,      // the page came
    NoAnswer,  // not reached, cut off, or not whole within the time limit
    NoData,    // an answer that is no MacCMS data: "closed", an error page, a code other than 1, too large
    Stopped,   // the thread's stop token ended the request
};

struct MacCmsAnswer {
    MacCmsProblem problem = MacCmsProblem::NoAnswer;
    MacCmsPage page;                       // when the problem is None
    std::chrono::milliseconds elapsed{0};  // from the request to the whole answer, or to the failure
    bool ok() const { return problem == MacCmsProblem::None; }
};

// Any MacCMS address (the builders of maccms.h make them).
MacCmsAnswer FetchMacCms(std::string_view address, std::chrono::milliseconds timeLimit = kMacCmsTimeLimit);

// The four requests under a site's API address.
MacCmsAnswer FetchMacCmsClasses(std::string_view api, std::chrono::milliseconds timeLimit = kMacCmsTimeLimit);
MacCmsAnswer FetchMacCmsClassPage(std::string_view api, std::string_view classId, std::int64_t page,
                                  std::chrono::milliseconds timeLimit = kMacCmsTimeLimit);
MacCmsAnswer FetchMacCmsSearch(std::string_view api, std::string_view keywordGbk, std::int64_t page,
                               std::chrono::milliseconds timeLimit = kMacCmsTimeLimit);
MacCmsAnswer FetchMacCmsDetail(std::string_view api, std::string_view ids,
                               std::chrono::milliseconds timeLimit = kMacCmsTimeLimit);

// What the person is told of a site that gave no page (GBK):
// "资源站 NAME 没有给出影片数据", "资源站 NAME 没有响应"; empty for None and
// Stopped (nobody waits for a stopped request).
std::string MacCmsProblemText(MacCmsProblem problem, std::string_view siteNameGbk);

// The speed test: every site's first page (its classes, ac=list) asked at
// once, each timed to its whole answer.
struct SourceSpeed {
    std::string name;     // GBK
    std::string address;  // the site's API address
    MacCmsProblem problem = MacCmsProblem::NoAnswer;
    std::chrono::milliseconds elapsed{0};
    std::int64_t films = 0;  // the site's film total, when it answered
};

// Called on the test's own threads as each site's result comes (one at a
// time), with the site's index in `sources`.
using SourceSpeedReport = std::function<void(std::size_t index, const SourceSpeed& speed)>;

// Returns when every site has answered or run out of time; a stop of the
// calling thread ends every request at once (those sites then say Stopped).
// The results keep the order of `sources`.
std::vector<SourceSpeed> TestSourceSpeeds(const std::vector<Sites::ResourceSite>& sources,
                                          std::chrono::milliseconds timeLimit = kMacCmsTimeLimit,
                                          const SourceSpeedReport& report = {});

// "180 ms", "无响应" or "无数据" (GBK).
std::string SpeedText(const SourceSpeed& speed);
// "量子 · 180 ms" (GBK), as the site's choice shows it after a test.
std::string SpeedCaption(const SourceSpeed& speed);
// What `xinglan --test-sources` prints (UTF-8): a heading, then one line a
// site: name, address, milliseconds or the reason, film total; tab-separated.
std::string SpeedTable(const std::vector<SourceSpeed>& speeds);
bool AnySourceAnswered(const std::vector<SourceSpeed>& speeds);

}  // namespace xinglan
