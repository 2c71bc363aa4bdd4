#pragma once
// Runs a test's requests on a thread of its own. A thread keeps the
// connections of its requests for its next ones, at most four; those left by
// earlier tests' servers, all used within the same millisecond, can make the
// cache close a test's own connection as "the oldest". A new thread starts
// with an empty cache.

#include <thread>
#include <utility>

namespace xinglan::test {

template <typename Body>
void OnFreshThread(Body&& body) {
    std::thread(std::forward<Body>(body)).join();
}

}  // namespace xinglan::test
