#pragma once
// Where each link's film was left, for resuming it: a list of links, the
// most recently played first, kept to a bound so the oldest go first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// A play left before this or within this of its end is not resumed.
inline constexpr double kResumeMarginSeconds = 30;
inline constexpr std::size_t kMaxPositions = 2000;

// Whether a play left at `position` of a film of `duration` seconds is
// remembered: past its first 30 s and before its last 30 s (a film of
// unknown length only past its first).
bool WorthResuming(double position, double duration);

// "12:34", or "1:02:03" past an hour.
std::string ClockText(double seconds);

class Positions {
public:
    // The file's bytes: one line per link, "seconds TAB link" (GBK), the
    // most recent first. Lines that do not read are skipped.
    static Positions Parse(std::string_view bytes);
    std::string Serialize() const;

    std::optional<double> Find(std::string_view link) const;
    // `link` becomes the most recent, at `seconds`; past the bound the least
    // recent go.
    void Remember(std::string_view link, double seconds);
    void Forget(std::string_view link);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string link;
        double seconds = 0;
    };
    std::vector<Entry> entries_;  // most recent first
};

}  // namespace xinglan
