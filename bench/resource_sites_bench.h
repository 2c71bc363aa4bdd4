#pragma once
// What the resource-site benchmarks share: MacCMS sites on loopback servers
// of their own that answer as late as they are told, and one that takes the
// connection and never answers.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace xinglan::bench {

using Clock = std::chrono::steady_clock;

inline constexpr int kFilmsPerPage = 20;
inline constexpr int kHarvestPages = 40;
inline const char* const kAreas[] = {"大陆", "香港", "台湾", "美国", "日本"};

// One videolist page of `pageCount`, films named 星澜<site>-<n>.
inline std::string VideoListPage(int site, int page, int pageCount) {
    std::string out = R"({"code":1,"msg":"数据列表","page":)" + std::to_string(page) + R"(,"pagecount":)" +
                      std::to_string(pageCount) + R"(,"limit":"20","total":)" +
                      std::to_string(pageCount * kFilmsPerPage) + R"(,"list":[)";
    for (int i = 0; i < kFilmsPerPage; ++i) {
        const int n = (page - 1) * kFilmsPerPage + i;
        const std::string id = std::to_string(site * 100000 + n);
        if (i) out += ',';
        out += R"({"vod_id":)" + id + R"(,"type_id":1,"type_name":"电影","vod_name":"星澜)" + std::to_string(site) +
               "-" + std::to_string(n) + R"(","vod_pic":"\/\/img.example\/)" + id +
               R"(.jpg","vod_actor":"张三,李四","vod_remarks":"HD","vod_area":")" + kAreas[n % 5] +
               R"(","vod_year":"2024","vod_play_from":"ffm3u8","vod_play_url":"正片$https:\/\/v.example\/)" + id +
               R"(\/index.m3u8"})";
    }
    return out + "]}";
}

// A MacCMS site answering every videolist request `delayMs` late; it notes
// when it last finished an answer.
class LateSite {
public:
    LateSite(int site, int delayMs, int pageCount) : site_(site), delayMs_(delayMs), pageCount_(pageCount) {
        server_.set_keep_alive_timeout(1);
        server_.Get("/api.php/provide/vod/", [this](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
            const int page = std::clamp(std::atoi(req.get_param_value("pg").c_str()), 1, pageCount_);
            res.set_content(VideoListPage(site_, page, pageCount_), "application/json; charset=utf-8");
            answeredAt_.store(Clock::now().time_since_epoch().count());
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) std::abort();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LateSite() {
        server_.stop();
        thread_.join();
    }
    std::string Api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api.php/provide/vod/"; }
    Clock::time_point AnsweredAt() const { return Clock::time_point(Clock::duration(answeredAt_.load())); }
    void SetDelay(int ms) { delayMs_ = ms; }

private:
    int site_;
    std::atomic<int> delayMs_;
    int pageCount_;
    std::atomic<Clock::rep> answeredAt_{0};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A site whose port takes connections (the kernel's backlog) and never
// reads or answers a byte.
class SilentSite {
public:
    SilentSite() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 128) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
    }
    ~SilentSite() { ::close(fd_); }
    std::string Api() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api.php/provide/vod/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace xinglan::bench
