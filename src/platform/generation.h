#pragma once
// "Is this result still wanted?" A handler that waits (for the network, a
// page, a fixed time) holds a ticket of the state it fills; a newer start
// takes a newer ticket, and the older handler, finding its ticket stale after
// a wait, changes nothing more. Work started for a ticket (RunThen) is told
// to stop when a newer ticket is taken. UI thread only.

#include <cstdint>
#include <stop_token>

namespace xinglan {

class Generation {
public:
    using Ticket = std::uint64_t;

    Generation() = default;
    // One state, one count: a copy would stop the other's work.
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Starts a newer generation: every earlier ticket is stale from now on,
    // and the work started for it is told to stop.
    Ticket Next() {
        stop_.request_stop();
        stop_ = std::stop_source();
        return ++latest_;
    }
    bool IsCurrent(Ticket ticket) const { return ticket == latest_; }
    bool IsStale(Ticket ticket) const { return ticket != latest_; }
    // How many generations were started.
    Ticket Latest() const { return latest_; }
    // Fires once a newer ticket is taken; already fired for a stale ticket.
    std::stop_token StopToken(Ticket ticket) const {
        if (IsCurrent(ticket)) return stop_.get_token();
        static const std::stop_source stale = [] {
            std::stop_source s;
            s.request_stop();
            return s;
        }();
        return stale.get_token();
    }

private:
    Ticket latest_ = 0;
    std::stop_source stop_;
};

}  // namespace xinglan
