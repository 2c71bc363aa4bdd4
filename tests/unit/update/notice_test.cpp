#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/raw_server.h"
#include "text/text.h"
#include "update/update.h"

namespace xinglan {
namespace {

using test::RawReply;
using test::RawServer;

// A notice page as the blog serves it (UTF-8), read the way the check reads it.
NoticePieces Parse(const std::string& utf8Body) { return ParseNoticePage(Utf8ToGbk(utf8Body)); }

std::string Page(const std::string& version, const std::string& extra = "") {
    return "<html><body><div class=\"post\"><p>最新版本：" + version + "</p>" + extra +
           "</div></body></html>";
}

TEST(NoticePage, OnlyANewerDottedVersionIsAnUpdate) {
    struct Case {
        std::string page;
        bool announces;
    };
    const Case cases[] = {
        {Page("1.5"), false},
        {Page("1.50"), true},  // fifty is above five
        {Page("1.6"), true},
        {Page("1.10"), true},
        {Page("2"), true},
        {Page("1.5.1"), true},
        {Page("1.5.0"), false},
        {Page("1.4"), false},  // a signed older release replayed
        {Page("1.4.99"), false},
        {Page("0.9"), false},
        {Page("1.5 "), false},  // not a version at all
        {Page("v1.6"), false},
        {Page("1..6"), false},
        {Page("1.6."), false},
        {Page("+1.6"), false},
        {Page("1.9999999999"), false},  // too long a part to be one
        {Page(""), false},  // a version line with nothing in it announces nothing
        {"<html>no notice here</html>", false},
        {"", false},
        // The markers are matched with case: an upper-case tag is no version line.
        {"<P>最新版本：1.6</P>", false},
        // The first version line counts.
        {Page("1.5") + "<p>最新版本：1.7</p>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AnnouncesNewVersion(Parse(c.page)), c.announces) << c.page;
}

TEST(Versions, CompareAsDottedNumbers) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.5", 1}, {"1.5", "1.10", -1}, {"1.5", "1.5", 0},
        {"1.5", "1.5.0", 0}, {"1.05", "1.5", 0}, {"10", "9.99", 1}, {"1.5", "x", std::nullopt},
        {"", "1.5", std::nullopt}, {"1.-5", "1.5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(NoticePage, CutsEveryPiece) {
    const NoticePieces pieces = Parse(
        Page("1.6",
             "<p>更新历史：</p><p>修复播放</p><p>更新历史结束</p>"
             "<p>新版本下载地址：<a href=\"https://pan.example/s?a=1&amp;b=2\" target=\"_blank\">下载</a></p>"
             "<p>新版本文件名：星澜1.6</p>"
             "<p>新版本大小：187500</p>"
             "<p>新版本摘要：ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad</p>"
             "<p>新版本签名：QUJD+/==</p>"));
    EXPECT_EQ(pieces.version, "1.6");
    EXPECT_EQ(pieces.history, Gbk("修复播放"));
    EXPECT_EQ(pieces.shareAddress, "https://pan.example/s?a=1&b=2");
    EXPECT_EQ(pieces.newFileName, Gbk("星澜1.6"));
    EXPECT_EQ(pieces.size, "187500");
    EXPECT_EQ(pieces.digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(pieces.signature, "QUJD+/==");
}

TEST(NoticePage, HistoryLineBreaksBecomeCrLf) {
    struct Case {
        std::string history;
        std::string expected;
    };
    const Case cases[] = {
        {"a</p><p>b<br />c", "a\r\nb\r\nc"},
        {"一</p><p></p><p>二", Gbk("一") + "\r\n\r\n" + Gbk("二")},
        {"a<br />b<br/>c<BR />d", "a\r\nb<br/>c<BR />d"},  // only the exact form
        {"", ""},
    };
    for (const Case& c : cases) {
        const NoticePieces pieces =
            Parse(Page("1.6", "<p>更新历史：</p><p>" + c.history + "</p><p>更新历史结束</p>"));
        EXPECT_EQ(pieces.history, c.expected) << c.history;
    }
}

TEST(NoticePage, MissingPiecesAreEmpty) {
    const NoticePieces pieces = Parse(Page("1.6"));
    EXPECT_EQ(pieces.version, "1.6");
    EXPECT_EQ(pieces.history, "");
    EXPECT_EQ(pieces.shareAddress, "");
    EXPECT_EQ(pieces.newFileName, "");
    EXPECT_EQ(pieces.size, "");
    EXPECT_EQ(pieces.signature, "");
    // A history start without its end gives no history either.
    EXPECT_EQ(Parse(Page("1.6", "<p>更新历史：</p><p>a</p>")).history, "");
}

TEST(NoticePage, EveryAmpSemicolonIsDeletedFromTheShareAddress) {
    const NoticePieces pieces = Parse(Page(
        "1.6", "<p>新版本下载地址：<a href=\"http://p.example/s?x=amp;&amp;amp;y=1\" target=\"_blank\">"));
    EXPECT_EQ(pieces.shareAddress, "http://p.example/s?x=&y=1");
    // 臿 is C5 61 in GBK: its second byte and the "mp;" after it are no "amp;".
    EXPECT_EQ(Parse(Page("1.6", "<p>新版本下载地址：<a href=\"http://p.example/臿mp;&amp;\" target=\"_blank\">"))
                  .shareAddress,
              Gbk("http://p.example/臿mp;&"));
}

TEST(SharePage, DoublyEscapedAddressBecomesPlain) {
    struct Case {
        std::string page;
        std::string expected;
    };
    const Case cases[] = {
        // h t t p colon, \\/ \\/ d.example \\/ f
        {R"(var yunData = {"file_list":[{"dlink\":\"http:\\/\\/d.example\\/f\",\"size\":1}]};)",
         "http://d.example/f"},
        {R"({"dlink\":\"https:\\/\\/d.example\\/file\\/a?fid=1&amp=2\"})",
         "https://d.example/file/a?fid=1&amp=2"},
        // A replacement can complete the next backslash pair before it.
        {R"(dlink\":\"a\\\\/b\")", "a/b"},
        // Only the first /\\/ is dropped; later backslash pairs become //.
        {R"(dlink\":\"x/\\/y/\\/z\")", "xy//z"},
        {R"(dlink\":\"p\\q\")", "p//q"},
        // The markers are case-sensitive; missing ones give an empty address.
        {R"(DLINK\":\"http:\\/\\/d.example\\/f\")", ""},
        {R"(dlink\":\"http:\\/\\/d.example\\/f)", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadAddressFromSharePage(c.page), c.expected) << c.page;
}

TEST(SharePage, FirstDlinkCounts) {
    EXPECT_EQ(DownloadAddressFromSharePage(R"(dlink\":\"http:\\/\\/a\\/1\" dlink\":\"http:\\/\\/b\\/2\")"),
              "http://a/1");
}

// The notice and share pages served over loopback, as the check reads them.
class NoticeSite : public ::testing::Test {
protected:
    NoticeSite()
        : server_([this](const std::string& request, std::size_t) {
              if (request.starts_with("GET /notice ")) return RawReply::Ok(notice);
              if (request.starts_with("GET /s?a=1&b=2 ")) return RawReply::Ok(share);
              return RawReply::Http("404 Not Found", "");
          }) {}

    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::vector<std::string> Requests() const { return server_.Requests(); }

    std::string notice, share;

private:
    RawServer server_;
};

TEST_F(NoticeSite, NewerVersionGivesTheUpdateInformation) {
    notice = Page("1.6",
                  "<p>更新历史：</p><p>a</p><p>b<br />c</p><p>更新历史结束</p>"
                  "<p>新版本下载地址：<a href=\"" +
                      Url("/s?a=1&amp;b=2") +
                      "\" target=\"_blank\">下载</a></p>"
                      "<p>新版本文件名：新版</p><p>新版本大小：42</p>"
                      "<p>新版本摘要：" + std::string(64, 'a') + "</p><p>新版本签名：c2ln</p>");
    share = R"(<script>var d = {"dlink\":\"http:\\/\\/d.example\\/f\"};</script>)";

    const std::optional<UpdateInfo> info = ReadUpdateNotice(Url("/notice"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->shareAddress, Url("/s?a=1&b=2"));
    EXPECT_EQ(info->downloadAddress, "");
    EXPECT_EQ(info->newFileName, Gbk("新版"));
    EXPECT_EQ(info->history, "a\r\nb\r\nc");
    EXPECT_EQ(info->version, "1.6");
    EXPECT_EQ(info->size, "42");
    EXPECT_EQ(info->digest, std::string(64, 'a'));
    EXPECT_EQ(info->signature, "c2ln");
    // Only the notice was read: the share page waits until it is trusted,
    // and is then asked for with a plain ampersand.
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(ResolveShareLink(info->shareAddress), "http://d.example/f");
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_TRUE(Requests()[1].starts_with("GET /s?a=1&b=2 HTTP/1.1\r\n"));
}

TEST_F(NoticeSite, AnOlderReleaseIsNoUpdateAndNothingMoreIsRead) {
    notice = Page("1.4", "<p>新版本下载地址：<a href=\"" + Url("/s?a=1&amp;b=2") +
                             "\" target=\"_blank\">下载</a></p><p>新版本文件名：old</p>");
    EXPECT_FALSE(ReadUpdateNotice(Url("/notice")).has_value());
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(NoticeSite, NoHistoryGivesItsPlaceholder) {
    notice = Page("1.50");
    const std::optional<UpdateInfo> info = ReadUpdateNotice(Url("/notice"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->history, Gbk("<--暂无更新历史记录-->"));
    EXPECT_EQ(info->downloadAddress, "");
}

TEST_F(NoticeSite, NothingToOffer) {
    notice = Page("1.5", "<p>新版本下载地址：<a href=\"" + Url("/s?a=1&amp;b=2") + "\" target=\"_blank\">");
    EXPECT_FALSE(ReadUpdateNotice(Url("/notice")).has_value());
    EXPECT_EQ(Requests().size(), 1u);  // the share page is not read

    EXPECT_FALSE(ReadUpdateNotice(Url("/elsewhere")).has_value());  // an error page
    int closedPort = 0;
    {
        RawServer gone({RawReply::Ok("")});
        closedPort = gone.port();
    }
    EXPECT_FALSE(ReadUpdateNotice("http://127.0.0.1:" + std::to_string(closedPort) + "/notice").has_value());
}

TEST_F(NoticeSite, ShareLinkFromAnUnreadablePageIsEmpty) {
    EXPECT_EQ(ResolveShareLink(Url("/missing")), "");
    EXPECT_EQ(ResolveShareLink(""), "");
}

}  // namespace
}  // namespace xinglan
