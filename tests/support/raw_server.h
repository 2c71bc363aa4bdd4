#pragma once
// A loopback server for wire-exact tests. It records every request's exact
// bytes and answers each with a scripted reply: raw bytes (status lines,
// headers, bodies, malformed or not), pauses, a hang until the server stops,
// an early close. Binds 127.0.0.1 on an ephemeral port; the destructor stops
// it, ending every hang and closing every connection.
//
//   RawServer server({RawReply::Ok("hello")});
//   PlainGet(server.Url("/a?x=1"));
//   EXPECT_EQ(server.Request(0), "GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1:...\r\n\r\n");

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace xinglan::test {

// What the server does after reading one request, step by step.
class RawReply {
public:
    RawReply& Send(std::string bytes);
    RawReply& Pause(std::chrono::milliseconds duration);
    RawReply& Hang();   // waits until the server stops
    RawReply& Close();  // closes the connection (otherwise it stays open for the next request)

    // "HTTP/1.1 <status>\r\nContent-Length: n\r\n<extraHeaders>\r\n<body>";
    // `extraHeaders` is a text of complete lines, each ending in CR LF.
    static RawReply Http(std::string_view statusLine, std::string_view body,
                         std::string_view extraHeaders = {});
    static RawReply Ok(std::string_view body, std::string_view extraHeaders = {});

    struct Step {
        enum Kind { kSend, kPause, kHang, kClose } kind;
        std::string bytes;
        std::chrono::milliseconds duration{0};
    };
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

class RawServer {
public:
    // Decides the reply from the request's bytes and its number (0-based,
    // counted over all connections).
    using Handler = std::function<RawReply(const std::string& request, std::size_t index)>;

    // Replies in order; once the script is used up, the last reply repeats.
    explicit RawServer(std::vector<RawReply> script);
    explicit RawServer(Handler handler);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(std::string_view path = "/") const;

    // Each request's exact bytes, in arrival order. Bytes that never formed a
    // complete request (a TLS greeting, a cut-off request) are recorded as one
    // entry when their connection ends.
    std::vector<std::string> Requests() const;
    std::string Request(std::size_t index) const;  // empty when there is no such request
    std::size_t RequestCount() const;
    std::size_t ConnectionCount() const;
    // Waits until at least `count` requests arrived; false on time-out.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Play(int fd, const RawReply& reply);
    bool WaitOrStop(std::chrono::milliseconds duration);
    std::size_t Record(std::string bytes);  // returns the request's number

    Handler handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::string> requests_;
    std::size_t connections_ = 0;
    std::vector<int> openFds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace xinglan::test
