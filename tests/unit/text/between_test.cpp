// Cutting text between markers: TextBetween, AllTextBetween, EscapeMarker.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"

namespace xinglan {
namespace {

// One row of the TextBetween table: the text, left and right markers, start position, whether case
// must match, and the expected piece; every kind of miss in the table expects an empty string.
struct BetweenCase {
    const char* name;
    std::string text, left, right;
    // Positions count bytes from 1: in "[1][2][3]" position 4 is the second "[", giving "2"; 0 and
    // 1 both begin at the first byte, and a position past the end gives "".
    int start;
    bool caseSensitive;
    std::string expected;
};

// The rows show a literal search in which "#引号" in a marker means a double quote, case folding
// touches no second byte of a two-byte GBK character, a marker never matches starting inside a
// character, and the piece is returned without trimming.
TEST(TextBetween, Table) {
    const std::vector<BetweenCase> cases = {
        {"version", Gbk("<p>最新版本：1.5</p>"), Gbk("<p>最新版本："), "</p>", 0, false, "1.5"},
        {"left absent", "<p>1.5</p>", Gbk("<p>最新版本："), "</p>", 0, false, ""},
        {"right absent", "<p>1.5", "<p>", "</p>", 0, false, ""},
        {"right only before left", "</p> <p>1.5", "<p>", "</p>", 0, false, ""},
        {"adjacent markers", "ab<p></p>", "<p>", "</p>", 0, false, ""},
        {"first of several", "[1][2][3]", "[", "]", 0, false, "1"},
        {"start skips earlier", "[1][2][3]", "[", "]", 4, false, "2"},
        {"start 1 is the start", "[1][2]", "[", "]", 1, false, "1"},
        {"start past the end", "[1]", "[", "]", 10, false, ""},
        {"no trimming", "<b>  x \r\n</b>", "<b>", "</b>", 0, false, "  x \r\n"},
        {"case ignored", "USER-AGENT: x\r\n", "User-Agent:", "\r\n", 0, false, " x"},
        {"case kept", "USER-AGENT: x\r\n", "User-Agent:", "\r\n", 0, true, ""},
        {"case of right marker", "<A>x</A>", "<a>", "</a>", 0, false, "x"},
        {"quote marker", "<a href=\"/x/1.html\">", Gbk("href=#引号"), Gbk("#引号"), 0, false, "/x/1.html"},
        {"quote marker twice", "id=\"\"k\"", Gbk("=#引号#引号"), Gbk("#引号"), 0, false, "k"},
        {"chinese pieces", Gbk("片名：星澜；"), Gbk("片名："), Gbk("；"), 0, false, Gbk("星澜")},
        // 0x5B ('[') is the second byte of this GBK character: a marker "["
        // must not match inside it, and case folding must not touch second bytes.
        {"marker not inside a character",
         "\xB0\x5B"
         "[x]",
         "[", "]", 0, false, "x"},
        {"second bytes never fold",
         "\xB0\x61"
         "1"
         "\xB0\x41"
         "2;",
         "\xB0\x41", ";", 0, false, "2"},
        // A lead byte before a byte below 0x40 is no character: the "<" after
        // it starts the marker (a title cut inside a character ends so).
        {"lead byte before a marker", "\x81<b>x</b>", "<b>", "</b>", 0, false, "x"},
        {"lead byte before the right marker", "<b>x\x81</b>", "<b>", "</b>", 0, false, "x\x81"},
        {"lead byte before 0x7F stands alone", "\x81\x7F<b>y</b>", "\x7F<b>", "</b>", 0, false, "y"},
        {"marker with a lone lead byte", "\xB0<A>z;", "\xB0<a>", ";", 0, false, "z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.caseSensitive), c.expected) << c.name;
}

TEST(TextBetween, PositionsCountBytes) {
    // "中文" is four GBK bytes, so position 5 is the "[" after them.
    const std::string text = Gbk("中文[a][b]");
    ASSERT_EQ(text.size(), 10u);
    EXPECT_EQ(TextBetween(text, "[", "]", 5), "a");
    // Starting one byte past the first "[" skips "[a]" entirely, so the next pair gives "b".
    EXPECT_EQ(TextBetween(text, "[", "]", 6), "b");
}

// Quantifier and bracket characters get a backslash, while ".", "^", "$", "|" and the backslash
// stay bare and keep their pattern meaning; "#引号" becomes a double quote, and CR LF becomes "\n"
// while a lone CR or LF is left alone.
TEST(EscapeMarker, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a?b*c+d", "a\\?b\\*c\\+d"},
        {"[x](y){z}", "\\[x\\]\\(y\\)\\{z\\}"},
        {Gbk("=#引号/"), "=\"/"},
        {"a\r\nb", "a\\nb"},
        {"a\nb\rc", "a\nb\rc"},
        {".^$|\\", ".^$|\\"},
        {"../information/?", "../information/\\?"},
        // Brackets as second bytes of GBK characters stay untouched.
        {"\xB0\x5B\xB0\x5D\xB0\x7B", "\xB0\x5B\xB0\x5D\xB0\x7B"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeMarker(in), out) << in;
}

// The third row matches though its tag is in capitals, so case is ignored by default, and the
// pieces come back in page order.
TEST(AllTextBetween, PiecesInPageOrder) {
    const std::string page =
        Gbk("<tr><td class=\"name\">第一</td></tr>\r\n"
            "<tr><td class=\"name\">Second</td></tr>\r\n"
            "<tr><TD CLASS=\"NAME\">第三</td></tr>\r\n");
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween(page, Gbk("<td class=#引号name#引号>"), "</td>", out), 3);
    EXPECT_EQ(out, (std::vector<std::string>{Gbk("第一"), "Second", Gbk("第三")}));
}

// The second call finds nothing yet still clears the vector, so results never mix with those of an
// earlier call.
TEST(AllTextBetween, LaterCallEmptiesTheList) {
    std::vector<std::string> out;
    ASSERT_EQ(AllTextBetween("<b>1</b><b>2</b>", "<b>", "</b>", out), 2);
    EXPECT_EQ(AllTextBetween("nothing here", "<b>", "</b>", out), 0);
    EXPECT_TRUE(out.empty());
}

// "<b></b>" gives an empty piece, and "x" stops at the first "</b>", not the later one, so the
// match takes the shortest stretch; "y</b>" has no left marker before it and yields nothing.
TEST(AllTextBetween, EmptyPiecesAndShortestStretch) {
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween("<b></b><b>x</b>y</b>", "<b>", "</b>", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"", "x"}));
}

// "?" is escaped and matches only a literal question mark, so the third link is skipped; the two
// dots stay live and match any characters, which is why "xx/information/?" counts too.
TEST(AllTextBetween, EscapedQuestionMarkAndLiveFullStops) {
    const std::string page =
        "<a href=\"../information/?hash=AB12\">x</a>"
        "<a href=\"xx/information/?hash=CD34\">y</a>"
        "<a href=\"../information/hash=EF56\">z</a>";
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween(page, "../information/?", "\"", out), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"hash=AB12", "hash=CD34"}));
}

TEST(AllTextBetween, CrLfInMarkerMatchesLoneLineFeed) {
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween("<i>a\n</i><i>b\r\n</i>", "<i>", "\r\n</i>", out), 2);
    // The marker's CR LF stands for the line feed alone, so a CR before it
    // stays in the piece.
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b\r"}));
}

// The piece keeps its CR LF, so a match may run across lines, and both markers match in the other
// case.
TEST(AllTextBetween, PiecesSpanLinesAndIgnoreCase) {
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween("<DIV>one\r\ntwo</div>", "<div>", "</DIV>", out), 1);
    EXPECT_EQ(out, (std::vector<std::string>{"one\r\ntwo"}));
}

TEST(AllTextBetween, Options) {
    const std::string page = "[ab][abcdef][][xyz]";
    std::vector<std::string> out;
    // A limit of 3 drops "abcdef" rather than cutting it, while the empty piece is kept.
    EXPECT_EQ(AllTextBetween(page, "[", "]", out, 3), 3);
    EXPECT_EQ(out, (std::vector<std::string>{"ab", "", "xyz"}));
    // With limit 0 nothing is dropped; "<" and ">" wrap each piece and the two flags keep the left
    // and right markers outside them.
    EXPECT_EQ(AllTextBetween(page, "[", "]", out, 0, "<", ">", true, true), 4);
    EXPECT_EQ(out, (std::vector<std::string>{"[<ab>]", "[<abcdef>]", "[<>]", "[<xyz>]"}));
    // The limit is checked on the bare piece: "ab" and "" pass with 2 and "xyz" does not; only the
    // right marker is kept, giving "ab]" and "]".
    EXPECT_EQ(AllTextBetween(page, "[", "]", out, 2, "", "", false, true), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"ab]", "]"}));
}

TEST(AllTextBetween, PiecesKeepTheirGbkBytes) {
    const std::string page = Gbk("<s>中文</s><s>¤€</s>") + "<s>\xFF\x81</s>";
    std::vector<std::string> out;
    ASSERT_EQ(AllTextBetween(page, "<s>", "</s>", out), 3);
    EXPECT_EQ(out[0], Gbk("中文"));
    // Four bytes confirms the piece comes back as GBK and is not converted on the way out.
    EXPECT_EQ(out[0].size(), 4u);
    EXPECT_EQ(out[1], Gbk("¤€"));
    EXPECT_EQ(out[2], "\xFF\x81");  // bytes that are not GBK come back unchanged
}

// "a\\" ends in a lone backslash, so no pattern can be built; the call returns 0 and still clears
// the stale entry.
TEST(AllTextBetween, MarkerThatDoesNotCompileGivesNothing) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(AllTextBetween("a\\b", "a\\", "b", out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(AllTextBetween, EightMegabyteMatchInTenMegabytePage) {
    const std::string filler(1 << 20, 'x');
    std::string middle;
    const std::string line = Gbk("第一行 line <p>内容</p>\r\n");
    while (middle.size() < 8u * 1024 * 1024) middle += line;
    const std::string page = filler + "<begin>" + middle + "<end>" + filler;
    // "<begin>" can be matched on the GBK bytes; "begin>" can start inside a
    // character, so that page is widened first. Both must hold the stretch.
    for (const auto& [left, right] : {std::pair{"<begin>", "<end>"}, std::pair{"begin>", "end>"}}) {
        std::vector<std::string> out;
        ASSERT_EQ(AllTextBetween(page, left, right, out), 1) << left;
        // With "end>" as the right marker the "<" of "<end>" falls inside the piece, adding one
        // byte.
        EXPECT_EQ(out[0].size(), middle.size() + (std::string_view(right) == "end>" ? 1 : 0)) << left;
        EXPECT_TRUE(out[0].compare(0, middle.size(), middle) == 0) << left;
    }
}

}  // namespace
}  // namespace xinglan
