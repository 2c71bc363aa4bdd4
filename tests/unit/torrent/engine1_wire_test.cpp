// What engine 1's requests put on the wire, byte for byte.

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "recording_sink.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "torrent/torrent_producers.h"

namespace xinglan {
namespace {

using test::RawReply;
using test::RawServer;

// Builds the exact bytes of one request. Every request, GETs included, carries the same Accept,
// Accept-Language and Content-Type headers, and a Referer equal to the requested URL itself.
// Content-Length appears only for a POST, and the body follows the blank line.
std::string Expected(const RawServer& server, const std::string& requestLine, const std::string& path,
                     const std::string& body = {}, bool post = false) {
    std::string bytes = requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                        "\r\nUser-Agent: " + std::string(kDefaultUserAgent) +
                        "\r\nReferer: " + server.Url(path) +
                        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
                        "application/x-www-form-urlencoded\r\n";
    if (post) bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

// A result page of one hit whose pager points back at `server`.
std::string ResultPage(const RawServer& server) {
    return "<div class=\"stats\"><span>找到与“星辰”相关的BT种子 45个：</span></div><table><thead><tr></tr>"
           "</thead><tr><td><span class=\"ico\"><em class=\"v\"></em></span><a href=\"" +
           server.Url("/hash/AB.html") +
           "\" target=\"_blank\">星辰之旅</a></td><td>1 GB</td></tr></table>"
           "<div><span>1</span><a href=\"" +
           server.Url("/list/x-2.html") + "\">2</a><a href=\"" + server.Url("/list/x-2.html") +
           "\">下一页</a></div>";
}

TEST(Engine1Wire, FirstPageIsThePostOfTheFormBodyAndLaterPagesAreGetsOfThePrefix) {
    // The handler needs the server's port to build URLs, so it reads the server through self,
    // which is set after construction and before any request arrives.
    RawServer* self = nullptr;
    RawServer server([&self](const std::string&, std::size_t) { return RawReply::Ok(ResultPage(*self)); });
    self = &server;

    test::RecordingSink sink;
    sink.keywords = {Gbk("星辰 A")};
    std::stop_source stop;
    SearchEngine1Paged(server.Url("/search.php"), sink, stop.get_token());
    ASSERT_EQ(sink.rows.size(), 1u);
    // The page prefix is the pager link "/list/x-2.html" cut before its page number.
    ASSERT_EQ(sink.state.engine1PagePrefix, server.Url("/list/x-"));

    // The keyword and the submit label are percent-encoded in the form body, and the body must
    // match byte for byte.
    const std::string body = "keyword=%E6%98%9F%E8%BE%B0%20%41&submit=%E6%90%9C+%E7%B4%A2&type=all";
    EXPECT_EQ(server.Request(0), Expected(server, "POST /search.php HTTP/1.1", "/search.php", body, true));

    // A page step reuses the stored prefix and sends a GET with no body and no Content-Length.
    StepEngine1Page(sink.state.engine1PagePrefix, 2, sink.state.engine1Count, sink, stop.get_token());
    EXPECT_EQ(server.Request(1), Expected(server, "GET /list/x-2.html HTTP/1.1", "/list/x-2.html"));

    // With false, ResolveInfoHash fetches the hash page itself, which is the third request.
    EXPECT_EQ(ResolveInfoHash(sink.rows[0].hashText, false), "");  // the reply has no info hash label
    EXPECT_EQ(server.Request(2), Expected(server, "GET /hash/AB.html HTTP/1.1", "/hash/AB.html"));
    EXPECT_EQ(server.RequestCount(), 3u);
}

// With true, the hash text comes back unchanged and no connection is ever opened.
TEST(Engine1Wire, Engine2HashTextsAreNeverRequested) {
    RawServer server({RawReply::Ok("")});
    EXPECT_EQ(ResolveInfoHash(server.Url("/hash/AB.html"), true), server.Url("/hash/AB.html"));
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace xinglan
