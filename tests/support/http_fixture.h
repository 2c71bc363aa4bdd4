#pragma once
// A small page server for tests, on cpp-httplib: register pages or handlers,
// then Start(). Binds 127.0.0.1 on an ephemeral port and stops in its
// destructor.
//
//   HttpFixture site;
//   site.Page("/list.html", gbkBytes, "text/html; charset=gbk");
//   site.Start();
//   FetchPageText(site.Url("/list.html"));

#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

namespace xinglan::test {

class HttpFixture {
public:
    HttpFixture() = default;
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    // Serves `body` for GET of `path` (an exact path; the query is ignored).
    HttpFixture& Page(const std::string& path, std::string body, std::string contentType = "text/html");
    // For anything else: routes, POST handlers, headers. Register before Start().
    httplib::Server& server() { return server_; }

    // Starts listening and returns the port; throws when it cannot.
    int Start();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(std::string_view path = "/") const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace xinglan::test
