#include "demo-sites/connection_threads.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace xinglan::demo {
namespace {

class ThreadPerConnection : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        Reap();
        auto entry = std::make_shared<Entry>();
        entry->thread = std::thread([entry, fn = std::move(fn)] {
            fn();
            entry->done = true;
        });
        running_.push_back(std::move(entry));
    }

    // The server has stopped accepting: waits for the connections it served.
    void shutdown() override {
        std::list<std::shared_ptr<Entry>> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(running_);
        }
        for (auto& entry : all) entry->thread.join();
    }

    void on_idle() override {
        std::lock_guard lock(mutex_);
        Reap();
    }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done = false;
    };

    // Joins the threads whose connection has ended, so they do not pile up.
    void Reap() {
        for (auto it = running_.begin(); it != running_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::list<std::shared_ptr<Entry>> running_;
};

}  // namespace

void ServeEveryConnection(httplib::Server& server) {
    auto listening = std::make_shared<std::atomic<int>>(-1);
    server.set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening->store(sock);
    });
    // Made when the server starts accepting, after the library has set its
    // short listen queue: listening again on the socket lengthens it.
    server.new_task_queue = [listening] {
        if (const int sock = listening->load(); sock >= 0) ::listen(sock, SOMAXCONN);
        return new ThreadPerConnection;
    };
}

}  // namespace xinglan::demo
