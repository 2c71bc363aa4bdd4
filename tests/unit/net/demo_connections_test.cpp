// A demo site serves every connection its clients hold open at once, as a
// real site does: fetchers parked with their kept-alive connections between
// harvests must not leave the next request waiting for a free server thread.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo-sites/demo_sites.h"

namespace xinglan {
namespace {

using namespace std::chrono_literals;

TEST(DemoConnections, SixteenConnectionsAreAnsweredAtOnce) {
    // More than cpp-httplib's own pool has threads on any machine this runs on.
    constexpr int kConnections = 16;
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    demo::DemoSites demo;
    // Each request is held until all of them are being answered together, or
    // until a limit that only a server answering fewer at once runs into.
    demo.server(demo::Site::Engine1).Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait_for(lock, 20s, [&] { return inside >= kConnections; });
        res.set_content(std::to_string(inside), "text/plain");
    });
    ASSERT_TRUE(demo.Start(0));

    std::vector<std::string> seen(kConnections);
    {
        std::vector<std::jthread> clients;
        for (int i = 0; i < kConnections; ++i)
            clients.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", demo.port(demo::Site::Engine1));
                client.set_read_timeout(60, 0);
                if (auto res = client.Get("/hold")) seen[static_cast<std::size_t>(i)] = res->body;
            });
    }
    for (const std::string& s : seen) EXPECT_EQ(s, std::to_string(kConnections));
}

}  // namespace
}  // namespace xinglan
