/*
 * Holds each thread's stop token in a thread-local that ScopedStopToken swaps in and restores when
 * it ends.
 */
#include "net/stop.h"

#include <utility>

namespace xinglan {
namespace {
thread_local std::stop_token tCurrent;
}

std::stop_token CurrentStopToken() { return tCurrent; }

// Nested scopes restore in reverse order; each one's previous token is the outer scope's.
ScopedStopToken::ScopedStopToken(std::stop_token token) : previous_(std::exchange(tCurrent, std::move(token))) {}

ScopedStopToken::~ScopedStopToken() { tCurrent = std::move(previous_); }

}  // namespace xinglan
