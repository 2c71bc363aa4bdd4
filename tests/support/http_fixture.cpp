#include "support/http_fixture.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace xinglan::test {

HttpFixture::~HttpFixture() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

HttpFixture& HttpFixture::Page(const std::string& path, std::string body, std::string contentType) {
    // Routes are regular expressions; a page path is matched literally.
    std::string pattern;
    for (char c : path) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    server_.Get(pattern, [body = std::move(body), contentType = std::move(contentType)](
                             const httplib::Request&, httplib::Response& res) {
        res.set_content(body, contentType.c_str());
    });
    return *this;
}

int HttpFixture::Start() {
    if (thread_.joinable()) return port_;
    // Without it a reply written in two pieces waits for the client's delayed
    // acknowledgement on a kept-alive connection: 40 ms per request.
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("HttpFixture: bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

std::string HttpFixture::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace xinglan::test
