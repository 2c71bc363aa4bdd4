/*
 * Keeps resume positions in a vector, most recent first, searched linearly, and converts it to and
 * from tab-separated lines. Remember moves a link to the front, and the bound drops entries from
 * the back.
 */
#include "records/positions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xinglan {

Positions Positions::Parse(std::string_view bytes) {
    Positions positions;
    // Lines past the bound are never read.
    while (!bytes.empty() && positions.entries_.size() < kMaxPositions) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab + 1 >= line.size()) continue;
        const std::string number(line.substr(0, tab));
        char* stop = nullptr;
        const double seconds = std::strtod(number.c_str(), &stop);
        // The whole field must be the number: "12.5x" leaves stop on 'x', and the line is skipped.
        if (!stop || *stop != '\0' || !std::isfinite(seconds) || seconds < 0) continue;
        const std::string_view link = line.substr(tab + 1);
        // A duplicate link keeps its first line, which is the more recent one.
        if (positions.Find(link)) continue;
        positions.entries_.push_back({std::string(link), seconds});
    }
    return positions;
}

std::string Positions::Serialize() const {
    std::string out;
    for (const Entry& e : entries_) {
        char number[32];
        // One decimal, rounded: 12.34 is written as 12.3 and 12.36 as 12.4. A position read back
        // can differ from the one remembered by up to a twentieth of a second.
        std::snprintf(number, sizeof number, "%.1f", e.seconds);
        out += number;
        out += '\t';
        out += e.link;
        out += '\n';
    }
    return out;
}

std::optional<double> Positions::Find(std::string_view link) const {
    for (const Entry& e : entries_)
        if (e.link == link) return e.seconds;
    return std::nullopt;
}

void Positions::Remember(std::string_view link, double seconds) {
    // A link holds no line break, and a number is one: else it could not be
    // read back.
    if (link.empty() || link.find_first_of("\r\n") != std::string_view::npos) return;
    if (!std::isfinite(seconds) || seconds < 0) return;
    Forget(link);
    entries_.insert(entries_.begin(), {std::string(link), seconds});
    if (entries_.size() > kMaxPositions) entries_.resize(kMaxPositions);
}

void Positions::Forget(std::string_view link) {
    std::erase_if(entries_, [&](const Entry& e) { return e.link == link; });
}

}  // namespace xinglan
