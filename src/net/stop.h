#pragma once
// The stop token of the worker running on this thread. Every request of the
// net layer made on the thread checks it and returns promptly once a stop is
// requested; threads without a worker have a token that never stops.

#include <stop_token>

namespace xinglan {

std::stop_token CurrentStopToken();

class ScopedStopToken {
public:
    explicit ScopedStopToken(std::stop_token token);
    ~ScopedStopToken();
    ScopedStopToken(const ScopedStopToken&) = delete;
    ScopedStopToken& operator=(const ScopedStopToken&) = delete;

private:
    std::stop_token previous_;
};

}  // namespace xinglan
