#include "playback/play_link.h"

#include <gtest/gtest.h>

#include <string>

namespace xinglan {
namespace {

// Only text containing this exact, case-sensitive prefix is turned into a thunder link.
constexpr const char* kPrefix = "http://bt.example/";

TEST(RewriteLinkForPlayTest, Table) {
    struct Case {
        const char* what;
        std::string box;
        std::string sent;
    };
    // Thunder links computed with coreutils base64 over the GBK bytes.
    const Case cases[] = {
        {"bt-page link", "http://bt.example/file/123.html",
         "thunder://QUFodHRwOi8vYnQuZXhhbXBsZS9maWxlLzEyMy5odG1sWlo="},
        {"spaces at both ends trimmed", "   http://bt.example/file/123.html  ",
         "thunder://QUFodHRwOi8vYnQuZXhhbXBsZS9maWxlLzEyMy5odG1sWlo="},
        {"GBK path encoded from its GBK bytes", "http://bt.example/\xd6\xd6\xd7\xd3/\xcc\xa9\x87\xe5.html",
         "thunder://QUFodHRwOi8vYnQuZXhhbXBsZS/W1tfTL8yph+UuaHRtbFpa"},
        {"prefix search is case-sensitive", "HTTP://BT.EXAMPLE/file/123.html",
         "HTTP://BT.EXAMPLE/file/123.html"},
        {"other hosts untouched", "http://www.example/a.rmvb", "http://www.example/a.rmvb"},
        {"two marked lines kept, unmarked dropped",
         "ed2k://a\";</script>\r\nthunder://b\";</script>\r\nplain line", "ed2k://a\r\nthunder://b\r\n"},
        {"line that is only the marker", "\";</script>", "\r\n"},
        {"text before the first marker only", "a\";</script>b\";</script>", "a\r\n"},
        {"empty lines between marked ones dropped", "a\";</script>\r\n\r\nb\";</script>\r\n", "a\r\nb\r\n"},
        {"LF alone does not split", "a\";</script>\nb\";</script>", "a\r\n"},
        {"no marker: lines kept as they are", "a\r\nb\nc", "a\r\nb\nc"},
        {"half a marker is no marker", "a\";</scrip", "a\";</scrip"},
        {"empty box", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RewriteLinkForPlay(c.box, kPrefix), c.sent);
    }
}

TEST(RewriteLinkForPlayTest, WholeBoxBecomesOneThunderLink) {
    // The prefix sits mid-text, followed by a marker and a second line, yet conversion wins. The
    // result is a single thunder link with no CRLF, and rewriting it again returns it unchanged
    // because it no longer contains the prefix.
    const std::string box = "see http://bt.example/x.html\";</script>\r\nsecond";
    const std::string sent = RewriteLinkForPlay(box, kPrefix);
    EXPECT_EQ(sent.rfind("thunder://", 0), 0u);
    EXPECT_EQ(sent.find("\r\n"), std::string::npos);
    EXPECT_EQ(sent, RewriteLinkForPlay(sent, kPrefix));  // a thunder link is left alone
}

TEST(RewriteLinkForPlayTest, EmptyPrefixConvertsNothing) {
    // With an empty prefix nothing counts as a match, so even a plain http link is returned as
    // given.
    EXPECT_EQ(RewriteLinkForPlay("http://a/", ""), "http://a/");
}

}  // namespace
}  // namespace xinglan
