#pragma once
// Sites with several addresses. A request to an address under one of a
// site's addresses goes to the site's address in use (the first that
// answered well this run, or the one chosen at an earlier run), and when
// that one cannot be connected to, gives no answer within the answer limit
// or answers with an error (4xx, 5xx), the same request goes to the others,
// once each, in their order. The one that answers with 2xx or 3xx is used
// from then on. An address that failed is left out of
// the following requests for a while, so one action never waits on the same
// dead address twice.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// How long a mirrored site's address is given to start its answer.
inline constexpr std::chrono::milliseconds kMirrorAnswerLimit{5000};
// How long an address that failed is passed over while another may answer.
inline constexpr std::chrono::milliseconds kMirrorRestPeriod{60000};

struct MirrorGroup {
    std::vector<std::string> addresses;  // in order of preference
    std::string inUse;                   // tried first; empty: the first address
};

// Replaces the groups in force (each with at least two addresses).
void SetMirrorGroups(std::vector<MirrorGroup> groups);

// Called (on the requesting thread) when a group's address in use changes to
// `chosen`; `first` is the group's first address.
using MirrorChoiceListener = std::function<void(const std::string& first, const std::string& chosen)>;
void SetMirrorChoiceListener(MirrorChoiceListener listener);

// The chosen addresses as a small text (one "first chosen" line per group)
// and back, for keeping them until the next start.
std::string MirrorChoicesText(const std::vector<std::pair<std::string, std::string>>& choices);
std::vector<std::pair<std::string, std::string>> ParseMirrorChoices(std::string_view text);

// Shortens the answer limit and the rest period for tests.
void SetMirrorTiming(std::chrono::milliseconds answerLimit, std::chrono::milliseconds restPeriod);

namespace net_detail {

struct MirrorAttempt {
    std::string address;  // the request's address moved to this mirror
    int group = -1;       // -1: no mirrored site
    int index = 0;
    unsigned epoch = 0;
};

// The addresses to try for `address` in order: only `address` itself when it
// is under no mirrored site.
std::vector<MirrorAttempt> MirrorAttempts(std::string_view address);
void MirrorAnswered(const MirrorAttempt& attempt);
void MirrorFailed(const MirrorAttempt& attempt);
std::chrono::milliseconds MirrorAnswerLimit();

}  // namespace net_detail
}  // namespace xinglan
