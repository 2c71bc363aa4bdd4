#pragma once
// "Is this result still wanted?" A handler that waits (for the network, a
// page, a fixed time) holds a ticket of the state it fills; a newer start
// takes a newer ticket, and the older handler, finding its ticket stale after
// a wait, changes nothing more. UI thread only.

#include <cstdint>

namespace xinglan {

class Generation {
public:
    using Ticket = std::uint64_t;

    // Starts a newer generation: every earlier ticket is stale from now on.
    Ticket Next() { return ++latest_; }
    bool IsCurrent(Ticket ticket) const { return ticket == latest_; }
    bool IsStale(Ticket ticket) const { return ticket != latest_; }
    // How many generations were started.
    Ticket Latest() const { return latest_; }

private:
    Ticket latest_ = 0;
};

}  // namespace xinglan
