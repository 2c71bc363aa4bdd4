#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace xinglan::test {
namespace {

// Length of the first complete request in `buffer` (head and a body of
// Content-Length bytes), or 0 when it is not complete yet.
std::size_t CompleteRequestLength(const std::string& buffer) {
    // With no Content-Length header the body length stays 0, so the request ends at the blank
    // line.
    const auto headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return 0;
    std::string head = buffer.substr(0, headEnd);
    // Lowering a copy makes the header name match in any letter case, while the buffer keeps its
    // original bytes for Record.
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t bodyLength = 0;
    // Requiring CR LF before the name anchors the match at a line start, so a header such as
    // X-Content-Length does not match.
    const auto at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) {
        // 17 is the length of "\r\ncontent-length:". strtoull skips the spaces after the colon and
        // stops at the first non-digit, so "Content-Length: 5\r\n" gives 5.
        bodyLength = std::strtoull(head.c_str() + at + 17, nullptr, 10);
    }
    // Example: a CR LF CR LF found at offset 40 with Content-Length 5 gives a total of 49; with
    // only 47 bytes buffered this returns 0 and Serve reads more.
    const std::size_t total = headEnd + 4 + bodyLength;
    return buffer.size() >= total ? total : 0;
}

}  // namespace

// Each builder appends one step and returns *this, so calls chain:
// RawReply().Send(a).Pause(t).Close().
RawReply& RawReply::Send(std::string bytes) {
    steps_.push_back({Step::kSend, std::move(bytes), {}});
    return *this;
}

RawReply& RawReply::Pause(std::chrono::milliseconds duration) {
    steps_.push_back({Step::kPause, {}, duration});
    return *this;
}

RawReply& RawReply::Hang() {
    steps_.push_back({Step::kHang, {}, {}});
    return *this;
}

RawReply& RawReply::Close() {
    steps_.push_back({Step::kClose, {}, {}});
    return *this;
}

// Content-Length is taken from body.size(), and the final CR LF ends the head after extraHeaders.
// Http("404 Not Found", "ab") gives "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nab".
RawReply RawReply::Http(std::string_view statusLine, std::string_view body, std::string_view extraHeaders) {
    std::string bytes = "HTTP/1.1 " + std::string(statusLine) +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                        std::string(extraHeaders) + "\r\n";
    bytes += body;
    RawReply reply;
    reply.Send(std::move(bytes));
    return reply;
}

RawReply RawReply::Ok(std::string_view body, std::string_view extraHeaders) {
    return Http("200 OK", body, extraHeaders);
}

// The request number counts over all connections. With a script of two replies, request 5 gets
// script[1]; an empty script closes each connection after its first request.
RawServer::RawServer(std::vector<RawReply> script)
    : RawServer(Handler([script = std::move(script)](const std::string&, std::size_t index) {
          if (script.empty()) return RawReply().Close();
          return script[std::min(index, script.size() - 1)];
      })) {}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("RawServer: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back the one it chose.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("RawServer: bind");
    }
    port_ = ntohs(addr.sin_port);
    int pipeFds[2];
    // The destructor writes one byte into this pipe and nothing ever reads it, so wakeRead_ stays
    // readable and every poll that includes it returns from then on.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("RawServer: pipe");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // The thread starts only after every descriptor is set, because AcceptLoop and Serve read
    // them.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer() {
    {
        // shutdown makes blocked reads and writes on open connections return, and stopping_ (set
        // under the same lock) keeps AcceptLoop from registering further connections.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Ends the Pause and Hang waits in WaitOrStop.
    changed_.notify_all();
    // The pipe stays readable from now on, which wakes every poll below.
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    // The acceptor is joined first, so no thread is added to threads_ while the loop below joins
    // them.
    acceptor_.join();
    for (std::thread& t : threads_) t.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::string RawServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string RawServer::Request(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < requests_.size() ? requests_[index] : std::string();
}

std::size_t RawServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t RawServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool RawServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; Record notifies after each new request.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void RawServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe is checked before accept, so no connection is taken once shutdown has
        // begun.
        if (fds[1].revents != 0) return;
        // Connections are non-blocking so that Serve and Play can wait in poll on both the socket
        // and the wake pipe.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // This check shares the lock with the destructor's shutdown loop, so a connection accepted
        // just as stopping begins is closed here rather than left out of that loop.
        if (stopping_) {
            ::close(fd);
            return;
        }
        ++connections_;
        openFds_.push_back(fd);
        threads_.emplace_back([this, fd] { Serve(fd); });
    }
}

std::size_t RawServer::Record(std::string bytes) {
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // Taking the index under the lock makes it the request's arrival number over all
        // connections; the notify happens after the lock is released.
        index = requests_.size();
        requests_.push_back(std::move(bytes));
    }
    changed_.notify_all();
    return index;
}

bool RawServer::WaitOrStop(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // Returns true when the whole duration passed, and false as soon as the server is stopping.
    return !changed_.wait_for(lock, duration, [&] { return stopping_; });
}

bool RawServer::Play(int fd, const RawReply& reply) {
    for (const RawReply::Step& step : reply.steps()) {
        switch (step.kind) {
            case RawReply::Step::kSend: {
                std::size_t sent = 0;
                while (sent < step.bytes.size()) {
                    const auto n =
                        ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
                    if (n > 0) {
                        sent += static_cast<std::size_t>(n);
                        continue;
                    }
                    // EAGAIN means the send buffer is full, so poll waits for room or for the wake
                    // pipe; any other error, such as a reset by the peer, ends the connection.
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
                    ::poll(fds, 2, -1);
                    if (fds[1].revents != 0) return false;
                }
                break;
            }
            case RawReply::Step::kPause:
                if (!WaitOrStop(step.duration)) return false;
                break;
            case RawReply::Step::kHang:
                // The 24-hour bound only caps the wait; whether the server stops or the wait ends,
                // the connection is closed.
                WaitOrStop(std::chrono::hours(24));
                return false;
            case RawReply::Step::kClose:
                return false;
        }
    }
    // true keeps the connection open for the next request on it.
    return true;
}

void RawServer::Serve(int fd) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        // The buffer can hold several pipelined requests; each is answered before more is read.
        if (const std::size_t length = CompleteRequestLength(buffer)) {
            std::string request = buffer.substr(0, length);
            buffer.erase(0, length);
            const std::size_t index = Record(request);
            // The handler runs outside the mutex, so it may take as long as it needs without
            // blocking the accessors.
            if (!Play(fd, handler_(request, index))) break;
            continue;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents != 0) break;
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            break;
        }
    }
    // Bytes that never formed a complete request become one entry, as the header promises.
    if (!buffer.empty()) Record(buffer);
    {
        std::lock_guard lock(mutex_);
        // The descriptor leaves openFds_ before it is closed, so the destructor never shuts down a
        // number the system has already reused.
        openFds_.erase(std::find(openFds_.begin(), openFds_.end(), fd));
    }
    ::close(fd);
}

}  // namespace xinglan::test
