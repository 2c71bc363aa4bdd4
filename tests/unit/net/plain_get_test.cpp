// The plain GET facility and the page-text readers on top of it.

#include "net/plain_get.h"

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/http_fixture.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "wire.h"

namespace xinglan::test {
namespace {

TEST(PlainGet, SendsNothingButTheRequestLineAndHost) {
    RawServer server({RawReply::Ok("body")});
    EXPECT_EQ(PlainGet(server.Url("/list/2.html?x=%B5%E7")), "body");
    EXPECT_EQ(server.Request(0), Wire("GET /list/2.html?x=%B5%E7 HTTP/1.1", {HostLine(server)}));
}

TEST(PlainGet, ReturnsTheBodyOfAnErrorPageAsItCame) {
    RawServer server({RawReply::Http("404 Not Found", "<html>missing</html>")});
    EXPECT_EQ(PlainGet(server.Url("/nothing")), "<html>missing</html>");
}

TEST(PlainGet, BodyComesBackUndecoded) {
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    RawServer server({RawReply::Ok(gzipped, "Content-Encoding: gzip\r\n"),
                      RawReply().Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")});
    EXPECT_EQ(PlainGet(server.Url("/z")), gzipped);
    // Chunked transfer framing is not content: it is taken off.
    EXPECT_EQ(PlainGet(server.Url("/c")), "abcde");
}

TEST(PlainGet, ConsecutiveRequestsShareOneConnection) {
    RawServer server({RawReply::Ok("same")});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PlainGet(server.Url("/k")), "same");
    EXPECT_EQ(SendHttpRequest(server.Url("/k")), "same");
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(PlainGet, ANewConnectionWhenTheServerClosedTheOldOne) {
    RawServer server({RawReply::Ok("once", "Connection: close\r\n").Close()});
    EXPECT_EQ(PlainGet(server.Url("/")), "once");
    EXPECT_EQ(PlainGet(server.Url("/")), "once");
    EXPECT_EQ(server.ConnectionCount(), 2u);
}

TEST(FetchPageText, TakesTheBytesUpToTheFirstZeroByte) {
    const std::string gbk = "\xb5\xe7\xd3\xb0";  // GBK bytes stay as they are
    RawServer server({RawReply::Ok(gbk + std::string("\0tail", 5)), RawReply::Ok(gbk)});
    EXPECT_EQ(FetchPageText(server.Url("/with-zero")), gbk);
    EXPECT_EQ(FetchPageText(server.Url("/plain")), gbk);
}

TEST(FetchPageText, ServesFromAPageFixture) {
    HttpFixture site;
    const std::string page = "<html>\r\n\xc3\xfb\xb3\xc6</html>\r\n";
    site.Page("/vod/list-1.html", page, "text/html; charset=gbk");
    site.Start();
    EXPECT_EQ(FetchPageText(site.Url("/vod/list-1.html")), page);
    EXPECT_EQ(FetchPageText(site.Url("/vod/list-1xhtml")), "");  // the path is literal, not a pattern
}

TEST(FetchUtf8PageText, ConvertsAUtf8PageToGbk) {
    RawServer server({RawReply::Ok("<td class=\"name\">\xe7\x94\xb5\xe5\xbd\xb1</td>"), RawReply().Close()});
    EXPECT_EQ(FetchUtf8PageText(server.Url("/search/")), Gbk("<td class=\"name\">电影</td>"));
    EXPECT_EQ(FetchUtf8PageText(server.Url("/gone")), "");
}

}  // namespace
}  // namespace xinglan::test
