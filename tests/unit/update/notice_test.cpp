#include <gtest/gtest.h>

#include <string>

#include "text/text.h"
#include "update/update.h"

namespace xinglan {
namespace {

// A notice page as the blog serves it (UTF-8), read the way the check reads it.
NoticePieces Parse(const std::string& utf8Body) { return ParseNoticePage(Utf8ToGbk(utf8Body)); }

std::string Page(const std::string& version, const std::string& extra = "") {
    return "<html><body><div class=\"post\"><p>最新版本：" + version + "</p>" + extra +
           "</div></body></html>";
}

TEST(NoticePage, VersionIsComparedAsText) {
    struct Case {
        std::string page;
        bool announces;
    };
    const Case cases[] = {
        {Page("1.5"), false},
        {Page("1.50"), true},
        {Page("1.6"), true},
        {Page("1.5 "), true},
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

TEST(NoticePage, CutsEveryPiece) {
    const NoticePieces pieces = Parse(
        Page("1.6",
             "<p>更新历史：</p><p>修复播放</p><p>更新历史结束</p>"
             "<p>新版本下载地址：<a href=\"https://pan.example/s?a=1&amp;b=2\" target=\"_blank\">下载</a></p>"
             "<p>新版本文件名：星澜1.6</p>"
             "<p>新版本签名：QUJD+/==</p>"));
    EXPECT_EQ(pieces.version, "1.6");
    EXPECT_EQ(pieces.history, Gbk("修复播放"));
    EXPECT_EQ(pieces.shareAddress, "https://pan.example/s?a=1&b=2");
    EXPECT_EQ(pieces.newFileName, Gbk("星澜1.6"));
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
    EXPECT_EQ(pieces.signature, "");
    // A history start without its end gives no history either.
    EXPECT_EQ(Parse(Page("1.6", "<p>更新历史：</p><p>a</p>")).history, "");
}

TEST(NoticePage, EveryAmpSemicolonIsDeletedFromTheShareAddress) {
    const NoticePieces pieces = Parse(Page(
        "1.6", "<p>新版本下载地址：<a href=\"http://p.example/s?x=amp;&amp;amp;y=1\" target=\"_blank\">"));
    EXPECT_EQ(pieces.shareAddress, "http://p.example/s?x=&y=1");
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

}  // namespace
}  // namespace xinglan
