/*
 * Keeps a process-wide registry of mirror groups and, for a request address, lists the mirrors to
 * try in order, remembering which one last answered and which failed recently. SetMirrorGroups
 * replaces the groups and bumps an epoch. MirrorAttempts hands out attempts stamped with that
 * epoch, and MirrorAnswered and MirrorFailed feed outcomes back, ignoring attempts of older
 * groups. Answering with another mirror switches the group's choice and tells the listener;
 * choices can be saved as text and parsed back.
 */
#include "net/mirrors.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "net/transfer.h"

namespace xinglan {
namespace {

using Clock = std::chrono::steady_clock;

struct Group {
    std::vector<std::string> addresses;
    // As requests spell them: scheme, lower-case host, port, then the path.
    std::vector<std::string> normalized;
    // Index into addresses of the mirror tried first.
    std::size_t inUse = 0;
    // Per address, when it last failed; empty if it never did or has answered since.
    std::vector<std::optional<Clock::time_point>> failedAt;
};

struct Registry {
    std::mutex mutex;
    std::vector<Group> groups;
    unsigned epoch = 0;  // counts SetMirrorGroups: attempts of older groups change nothing
    MirrorChoiceListener listener;
};

Registry& Mirrors() {
    static Registry* registry = new Registry;  // workers may still ask at exit
    return *registry;
}

// Timing lives outside the registry's mutex, read and written whole through atomics.
std::atomic<std::int64_t> gAnswerMs{kMirrorAnswerLimit.count()};
std::atomic<std::int64_t> gRestMs{kMirrorRestPeriod.count()};

// Whether `address` lies under `site`: the same address, or one going on
// with a path, query or fragment.
bool Under(std::string_view address, std::string_view site) {
    if (site.empty() || !address.starts_with(site)) return false;
    if (address.size() == site.size() || site.back() == '/') return true;
    const char next = address[site.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace

void SetMirrorGroups(std::vector<MirrorGroup> groups) {
    Registry& r = Mirrors();
    std::lock_guard lock(r.mutex);
    r.groups.clear();
    ++r.epoch;
    for (MirrorGroup& g : groups) {
        // A group of one address has nothing to switch to and is left out.
        if (g.addresses.size() < 2) continue;
        Group group;
        for (const std::string& address : g.addresses) {
            const auto parsed = net_detail::ParseAddress(address);
            // An address that does not parse keeps an empty entry, which matches no request and is
            // never offered.
            group.normalized.push_back(parsed ? parsed->Text() : std::string());
        }
        group.addresses = std::move(g.addresses);
        group.failedAt.resize(group.addresses.size());
        // The chosen mirror is matched by exact spelling; without a match index 0 stays.
        for (std::size_t i = 0; i < group.addresses.size(); ++i)
            if (group.addresses[i] == g.inUse) group.inUse = i;
        r.groups.push_back(std::move(group));
    }
}

void SetMirrorChoiceListener(MirrorChoiceListener listener) {
    Registry& r = Mirrors();
    std::lock_guard lock(r.mutex);
    r.listener = std::move(listener);
}

std::string MirrorChoicesText(const std::vector<std::pair<std::string, std::string>>& choices) {
    std::string text;
    for (const auto& [first, chosen] : choices) text += first + " " + chosen + "\n";
    return text;
}

std::vector<std::pair<std::string, std::string>> ParseMirrorChoices(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> choices;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t space = line.find(' ');
        // Lines without a space, starting with one, or empty after it are skipped; the chosen part
        // keeps later spaces, so "a b\nc\n" gives one pair.
        if (space == std::string_view::npos || space == 0 || space + 1 >= line.size()) continue;
        choices.emplace_back(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
    }
    return choices;
}

void SetMirrorTiming(std::chrono::milliseconds answerLimit, std::chrono::milliseconds restPeriod) {
    gAnswerMs = answerLimit.count();
    gRestMs = restPeriod.count();
}

namespace net_detail {

std::chrono::milliseconds MirrorAnswerLimit() { return std::chrono::milliseconds(gAnswerMs.load()); }

std::vector<MirrorAttempt> MirrorAttempts(std::string_view address) {
    Registry& r = Mirrors();
    std::lock_guard lock(r.mutex);
    // The longest site address the request lies under names its group.
    int found = -1;
    std::size_t prefix = 0;
    for (std::size_t g = 0; g < r.groups.size(); ++g) {
        for (const std::string& site : r.groups[g].normalized) {
            if (site.size() > prefix && Under(address, site)) {
                found = static_cast<int>(g);
                prefix = site.size();
            }
        }
    }
    // Outside every group the address is tried alone as group -1, which the feedback functions
    // ignore.
    if (found < 0) return {{std::string(address), -1, 0, 0}};
    const Group& group = r.groups[static_cast<std::size_t>(found)];
    const std::string_view rest = address.substr(prefix);
    const auto now = Clock::now();
    const std::chrono::milliseconds restPeriod(gRestMs.load());
    std::vector<MirrorAttempt> attempts;
    const auto add = [&](std::size_t i) {
        const auto& failed = group.failedAt[i];
        // A mirror that failed within the rest period is skipped, so the list is empty when all of
        // them have.
        if (failed && now - *failed < restPeriod) return;
        if (group.normalized[i].empty()) return;
        attempts.push_back({group.normalized[i] + std::string(rest), found, static_cast<int>(i), r.epoch});
    };
    add(group.inUse);
    for (std::size_t i = 0; i < group.addresses.size(); ++i)
        if (i != group.inUse) add(i);
    return attempts;
}

void MirrorAnswered(const MirrorAttempt& attempt) {
    if (attempt.group < 0) return;
    Registry& r = Mirrors();
    MirrorChoiceListener listener;
    std::string first, chosen;
    {
        std::lock_guard lock(r.mutex);
        // A stale epoch or index belongs to groups since replaced and changes nothing.
        if (attempt.epoch != r.epoch || static_cast<std::size_t>(attempt.group) >= r.groups.size()) return;
        Group& group = r.groups[static_cast<std::size_t>(attempt.group)];
        const auto index = static_cast<std::size_t>(attempt.index);
        if (index >= group.addresses.size()) return;
        group.failedAt[index].reset();
        if (group.inUse == index) return;
        group.inUse = index;
        listener = r.listener;
        first = group.addresses.front();
        chosen = group.addresses[index];
    }
    // The listener is copied under the lock and called after its release, so it may call these
    // functions without deadlock.
    if (listener) listener(first, chosen);
}

void MirrorFailed(const MirrorAttempt& attempt) {
    if (attempt.group < 0) return;
    Registry& r = Mirrors();
    std::lock_guard lock(r.mutex);
    if (attempt.epoch != r.epoch || static_cast<std::size_t>(attempt.group) >= r.groups.size()) return;
    Group& group = r.groups[static_cast<std::size_t>(attempt.group)];
    const auto index = static_cast<std::size_t>(attempt.index);
    if (index < group.failedAt.size()) group.failedAt[index] = Clock::now();
}

}  // namespace net_detail
}  // namespace xinglan
