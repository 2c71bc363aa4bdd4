// PercentEncode and ScriptEscape (node's escape() as the oracle).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "text/text.h"

namespace xinglan {
namespace {

TEST(PercentEncode, Table) {
    // keepUnreserved leaves letters, digits, "-" and "." bare; utf8 converts GBK input to UTF-8
    // first, so the codes are UTF-8 bytes.
    struct Case {
        std::string text;
        bool keepUnreserved, utf8;
        std::string expected;
    };
    // Without keepUnreserved letters are escaped too, a space is escaped either way, and every
    // code in the table is two uppercase hex digits, as "%0F" and "%FF" show.
    const std::vector<Case> cases = {
        {"ab", false, false, "%61%62"},
        {"ab", true, false, "ab"},
        {" ", false, false, "%20"},
        {" ", true, false, "%20"},
        {"", false, false, ""},
        {"AZaz09-.", true, false, "AZaz09-."},
        {"_~!*'()", true, false, "%5F%7E%21%2A%27%28%29"},
        {std::string("\0\x0F\xFF", 3), false, false, "%00%0F%FF"},
        {GbkToUtf8(Gbk("搜 索")), false, false, "%E6%90%9C%20%E7%B4%A2"},
        {Gbk("搜 索"), false, true, "%E6%90%9C%20%E7%B4%A2"},
        {Gbk("搜 索"), false, false, "%CB%D1%20%CB%F7"},
        {Gbk("a中"), true, true, "a%E4%B8%AD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(c.text, c.keepUnreserved, c.utf8), c.expected) << c.text;
}

// GBK input is decoded, and a character above 0xFF becomes "%u" plus four hex digits: "中" is
// U+4E2D. An apostrophe is taken as U+2019, hence "%u2019".
TEST(ScriptEscape, Examples) {
    EXPECT_EQ(ScriptEscape("abc"), "abc");
    EXPECT_EQ(ScriptEscape(" "), "%20");
    EXPECT_EQ(ScriptEscape(Gbk("中")), "%u4E2D");
    EXPECT_EQ(ScriptEscape("'"), "%u2019");
    EXPECT_EQ(ScriptEscape(""), "");
}

// The second argument leaves braces and brackets bare, the third leaves ":", "," and double
// quotes; the fourth swaps the "%u" prefix, and three spaces give the default.
TEST(ScriptEscape, Options) {
    const std::string text = Gbk("{a:[1,\"中\"]}");
    EXPECT_EQ(ScriptEscape(text), "%7Ba%3A%5B1%2C%22%u4E2D%22%5D%7D");
    EXPECT_EQ(ScriptEscape(text, true), "{a%3A[1%2C%22%u4E2D%22]}");
    EXPECT_EQ(ScriptEscape(text, false, true), "%7Ba:%5B1,\"%u4E2D\"%5D%7D");
    EXPECT_EQ(ScriptEscape(text, true, true), "{a:[1,\"%u4E2D\"]}");
    EXPECT_EQ(ScriptEscape(text, false, false, "\\u"), "%7Ba%3A%5B1%2C%22\\u4E2D%22%5D%7D");
    EXPECT_EQ(ScriptEscape(text, false, false, "%u"), ScriptEscape(text));
    EXPECT_EQ(ScriptEscape(text, false, false, "   "), ScriptEscape(text));
    // The apostrophe stands as U+2019 until the last step, which turns a
    // right quotation mark in the replacement text back into an apostrophe.
    EXPECT_EQ(ScriptEscape("'", false, false, Gbk("’")), "'2019");
    // With a plain prefix there is no right quotation mark to turn back, so the apostrophe ends as
    // "x2019".
    EXPECT_EQ(ScriptEscape("a'b", false, false, "x"), "ax2019b");
}

TEST(ScriptEscape, AgreesWithEcmaScriptEscape) {
    if (!testing::HaveNode()) GTEST_SKIP() << "node is not installed";
    std::vector<std::string> inputs;
    std::string ascii;
    // Every ASCII character but NUL, once together and once alone, so each escape is compared both
    // in context and in isolation.
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    inputs.push_back(ascii);
    for (int c = 1; c < 0x80; ++c) inputs.push_back(std::string(1, static_cast<char>(c)));
    for (const char* s : {"中文", "星澜云点播1.5正式版", "搜索 关键字", "ＡＢＣ１２３", "αβγ АБВ", "€",
                          "¤§¨°±×÷", "àáèéìíòóùúüê", "…—‘’“”【】《》", "①②③", "ぁァ", "ㄅㄆ", "丂亐", "齄",
                          "It's 中'文", "a+b=c & d/e?f#g%h@i*j_k-l.m~n"})
        inputs.push_back(s);
    std::vector<testing::Row> rows;
    for (const auto& s : inputs) {
        // The oracle gets UTF-8 while ScriptEscape gets GBK bytes, so a string must survive the
        // round trip for the two answers to be comparable.
        ASSERT_EQ(GbkToUtf8(Utf8ToGbk(s)), s) << "not GBK: " << s;
        rows.push_back({s});
    }
    const auto answers = testing::RunNode(
        "function answer([s]) { return [escape(s.replace(/'/g, '\\u2019')).replace(/\\u2019/g, \"'\")]; }",
        rows);
    ASSERT_EQ(answers.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(ScriptEscape(Utf8ToGbk(inputs[i])), *answers[i][0]) << inputs[i];
}

}  // namespace
}  // namespace xinglan
