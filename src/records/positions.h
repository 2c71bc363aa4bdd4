#pragma once
// Where each link's film was left, for resuming it: a list of links, the
// most recently played first, kept to a bound so the oldest go first; and
// the bytes of the file it is kept in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

inline constexpr std::size_t kMaxPositions = 2000;

class Positions {
public:
    // The file's bytes: one line per link, "seconds TAB link" (GBK), the
    // most recent first. Lines that do not read are skipped.
    static Positions Parse(std::string_view bytes);
    std::string Serialize() const;

    std::optional<double> Find(std::string_view link) const;
    // `link` becomes the most recent, at `seconds`; past the bound the least
    // recent go. A link with a line break, or seconds that are not a finite
    // number of 0 or more, are not kept.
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
