// RegexMatcher: ECMAScript results (node as the oracle), GBK in and out,
// limits that stop runaway patterns.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "text/regex_detail.h"
#include "text/text.h"

namespace xinglan {
namespace {

struct RegexCase {
    std::string pattern;  // UTF-8, ECMAScript syntax
    std::string subject;  // UTF-8
    bool caseSensitive = false;
    bool multiline = true;
    bool global = true;
    std::string gbkSubject = {};  // when set, the subject as given to us (may hold stray bytes)
};

// Every match's groups (0 = whole match) as UTF-8; a group that did not take
// part gives "" (as SubmatchText does).
std::vector<std::vector<std::string>> OurMatches(const RegexCase& c, int groups) {
    RegexMatcher m;
    std::vector<std::vector<std::string>> out;
    const std::string subject = c.gbkSubject.empty() ? Gbk(c.subject) : c.gbkSubject;
    if (!m.Execute(Gbk(c.pattern), subject, c.caseSensitive, c.multiline, c.global)) return out;
    for (int i = 1; i <= m.MatchCount(); ++i) {
        std::vector<std::string> groupsOut;
        for (int g = 0; g <= groups; ++g) groupsOut.push_back(GbkToUtf8(m.SubmatchText(i, g)));
        out.push_back(groupsOut);
    }
    return out;
}

// What node's RegExp makes of each case: its group count and every match's
// groups (0 = whole match), "" for a group that did not take part.
struct OracleMatches {
    int groups = 0;
    std::vector<std::vector<std::string>> matches;
};

std::vector<OracleMatches> NodeMatches(const std::vector<RegexCase>& cases) {
    std::vector<testing::Row> rows;
    for (const auto& c : cases) {
        rows.push_back({c.pattern, c.subject,
                        std::string(c.caseSensitive ? "" : "i") + (c.multiline ? "m" : "") + (c.global ? "g" : "")});
    }
    // Each answer: group count, then every match's groups in order.
    const auto answers = testing::RunNode(R"(
function answer([pattern, subject, flags]) {
  const re = new RegExp(pattern, flags);
  const groups = new RegExp(pattern + '|').exec('').length - 1;
  const out = [String(groups)];
  const all = flags.includes('g') ? [...subject.matchAll(re)] : [re.exec(subject)].filter(Boolean);
  for (const m of all) for (let g = 0; g <= groups; ++g) out.push(m[g] === undefined ? '' : m[g]);
  return out;
})",
                                          rows);
    std::vector<OracleMatches> out;
    for (const auto& answer : answers) {
        OracleMatches o;
        o.groups = std::stoi(*answer.at(0));
        for (std::size_t k = 1; k < answer.size(); k += static_cast<std::size_t>(o.groups) + 1) {
            std::vector<std::string> match;
            for (int g = 0; g <= o.groups; ++g) match.push_back(*answer.at(k + static_cast<std::size_t>(g)));
            o.matches.push_back(match);
        }
        out.push_back(std::move(o));
    }
    EXPECT_EQ(out.size(), cases.size());
    out.resize(cases.size());
    return out;
}

TEST(RegexMatcher, AgreesWithEcmaScript) {
    if (!testing::HaveNode()) GTEST_SKIP() << "node is not installed";
    const std::string listPattern =
        "<a href=\"(.*?)\" class=\"i\"><img src=\"(.*?)\" alt=\"(.*?)\" />\r\n"
        "                      <p>主演：(.*?)</p>";
    const std::string block =
        "<a href=\"/v/1.html\" class=\"i\"><img src=\"/p/1.jpg\" alt=\"星澜 A\" />\r\n"
        "                      <p>主演：甲 乙</p>\r\n";
    const std::vector<RegexCase> cases = {
        {"a([\\s\\S]*?)b", "a1b a\r\n2b A3B a4"},
        {"<td>([\\s\\S]*?)</td>", "<TD>一</td><td>\r\n二\r\n</TD><td></td>"},
        {listPattern,
         block + block + "<a href=\"x\" class=\"i\"><img src=\"y\" alt=\"z\" />\n  <p>主演：丙</p>", true,
         false, true},
        {"a.b", "a\rb a\nb a\r\nb axb a中b a　b"},
        {"^(\\w+)$", "ab\ncd\r\nef\rgh"},
        {"^\\w+$", "ab\ncd", false, false},
        {"b$", "ab\n"},
        {"b$", "ab\n", false, false},
        {"x\\sy", "x y x\ty x　y"},
        {"[^\\s]+", "甲 乙　丙\t丁"},
        {"[\\S]+", "甲 乙　丙\t丁"},
        {"\\S+", "甲 乙　丙\t丁"},
        {"[\\s\\S]", "a 　\n"},
        {"[^\\s\\S]", "a 　\n"},
        {"[\\S\\d]+", "a1 　b"},
        {"a*?", "aab"},
        {"x*", "axxb"},
        {"\\b", "ab cd"},
        {"(?:)", "中文"},
        {"ABC", "abc ABC aBc"},
        {"ABC", "abc ABC aBc", true},
        {"ａｂ", "ＡＢ ａｂ"},
        {"α", "Α α"},
        {"[]", "abc"},
        {"[^]+", "a\nb"},
        {"\\u4E2D(\\x41)", "中A 中a"},
        {"\\u4E2", "u4E2"},
        {"\\v", "a\vb"},
        {"\\y\\e\\a\\Q\\E\\z", "yeaQEz"},
        {"[[:alpha:]]+", "[:alpha:] x"},
        {"(a)|\\1b", "b ab"},
        {"(a)?(b)", "b ab"},
        {"(?<=中)文", "中文 英文"},
        {"\\.\\.\\/information\\/\\?(\\w+)", "../information/?ab xx/information/?cd"},
        {"(\\d+)\\.(\\d+)", "v1.5 and 12.34"},
        {"\"(.*?)\"", "a=\"1\" b=\"\" c=\"3"},
        {"[一-龥]+", "abc中文def汉字"},
        {"^", "a\nb", false, true, true},
        {"^", "a\n", false, true, true},
        {"^(\\w*)", "a\n\n", false, true, true},
        {"^", "a\n", false, false, true},
        {"(b)", "abcb", false, true, false},
    };
    const auto expected = NodeMatches(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(OurMatches(cases[i], expected[i].groups), expected[i].matches)
            << "pattern " << cases[i].pattern << " subject " << cases[i].subject;
    }
}

// Which patterns may run on the GBK bytes. Whatever the choice, the results
// must be those of matching characters (the oracle tests check that); a
// wrong "yes" is a wrong result, a wrong "no" only costs time.
TEST(RegexMatcher, ChoosesBytesOnlyWhereCharactersCannotDiffer) {
    struct Case {
        std::string pattern;  // GBK
        bool caseSensitive;
        bool onBytes;
    };
    const std::vector<Case> cases = {
        {"<b>([\\s\\S]*?)</b>", false, true},
        {Gbk("<p>主演：([\\s\\S]*?)</p>"), false, true},
        {"\"(.*?)\" class=\"(.*)\"", true, true},
        {"<a\\?x\\n(?:.*?)>", false, true},
        {"b>([\\s\\S]*?)</b>", false, false},  // may start inside a character
        {"<b>([\\s\\S]*?)b", false, false},    // a run may end inside a character
        {"<b>.", false, false},                // one "." is one character, not one byte
        {"<b>.+?<", false, false},
        {"<b>.*?.*?<", false, false},
        {"<(b)*", false, false},
        {"<b>|<i>", false, false},
        {"<b>\\w", false, false},
        {"<b>$", false, false},
        {"<\xB0\x41>", false, false},  // second byte a letter: case folding would reach it
        {"<\xB0\x41>", true, true},
        {Gbk("<Ａ>"), false, false},  // a letter with case beyond ASCII
        {Gbk("<Ａ>"), true, true},
        {"<\xB0", false, false},  // a broken character
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(detail::PatternForGbkBytes(c.pattern, c.caseSensitive, bytes), c.onBytes) << c.pattern;
    }
}

TEST(RegexMatcher, SecondBytesThatLookLikeSyntaxStayLiteral) {
    // GBK characters whose second byte is "\\", "|", "[" or "{".
    const std::string a = "\x81\x5C", b = "\x81\x7C", c = "\x81\x5B", d = "\x81\x7B";
    for (const std::string& ch : {a, b, c, d}) ASSERT_EQ(GbkToUtf8(ch).size(), 3u) << "not a character";
    const std::string subject = "<" + a + ">one</" + b + "><" + a + ">two</" + b + "><" + c + d + ">3</>";
    for (bool caseSensitive : {false, true}) {
        RegexMatcher m;
        ASSERT_TRUE(m.Execute("<" + a + ">([\\s\\S]*?)</" + b + ">", subject, caseSensitive));
        ASSERT_EQ(m.MatchCount(), 2);
        EXPECT_EQ(m.SubmatchText(1, 1), "one");
        EXPECT_EQ(m.SubmatchText(2, 1), "two");
        ASSERT_TRUE(m.Execute("<" + c + d + ">(.*?)<", subject, caseSensitive));
        ASSERT_EQ(m.MatchCount(), 1);
        EXPECT_EQ(m.SubmatchText(1, 1), "3");
    }
    std::vector<std::string> out;
    EXPECT_EQ(AllTextBetween(subject, "<" + a + ">", "</" + b + ">", out), 2);
}

// Random pages made of pieces chosen to trip byte-level matching: characters
// whose second byte is a letter or a marker sign, CR LF, stray bytes. Both
// engines' inputs (bytes and characters) must give node's results.
TEST(RegexMatcher, RandomPagesAgreeWithEcmaScript) {
    if (!testing::HaveNode()) GTEST_SKIP() << "node is not installed";
    const std::vector<std::string> pieces = {
        "<b>",      "</b>",     "<B>",      "</B >",    "b>",      "\r\n",    "\n",          "x",
        "X",        "\"",       "<",        ">",        Gbk("中"), Gbk("文"), Gbk("主演："), "\xB0\x42",
        "\xB0\x62", "\xB0\x3C", "\x81\x5C", "\x81\x5B", "\x80",    "\xFF",    "\xD6",
    };
    const std::vector<std::pair<std::string, bool>> patterns = {
        {"<b>([\\s\\S]*?)</b>", false},
        {"<b>([\\s\\S]*?)</b>", true},
        {"b>(.*?)<", false},
        {"<b>(.*)<", true},
        {Gbk("<b>(.*?)主演："), false},
        {"<(.*?)\\n(.*?)>", false},
        {"\"(.)(.*?)\"", true},
        {"<\xB0\x42>", false},
        {"\xB0\x62([\\s\\S]*?)<", false},
        {"<b>(\xB0\x62)*?<", true},
    };
    std::mt19937 rng(11);
    std::vector<RegexCase> cases;
    for (int round = 0; round < 40; ++round) {
        std::string page;
        for (int k = 0; k < 60; ++k) page += pieces[rng() % pieces.size()];
        // Stray bytes are U+FFFD for the oracle; our groups hold the bytes
        // themselves, which widen to the same.
        for (const auto& [pattern, caseSensitive] : patterns)
            cases.push_back({GbkToUtf8(pattern), GbkToUtf8(page), caseSensitive, true, true, page});
    }
    const auto expected = NodeMatches(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(OurMatches(cases[i], expected[i].groups), expected[i].matches)
            << "pattern " << cases[i].pattern << " subject " << cases[i].subject;
    }
}

TEST(RegexMatcher, BadPatternGivesFalseAndNoMatches) {
    RegexMatcher m;
    ASSERT_TRUE(m.Execute("(a)", "a a"));
    ASSERT_EQ(m.MatchCount(), 2);
    for (const char* bad : {"a\\", "(a", "a)", "[a", "a{2,1}", "*a"}) {
        EXPECT_FALSE(m.Execute(bad, "a a")) << bad;
        EXPECT_EQ(m.MatchCount(), 0) << bad;
        EXPECT_EQ(m.SubmatchText(1, 1), "") << bad;
    }
}

TEST(RegexMatcher, EmptyListIsStillAResult) {
    RegexMatcher m;
    EXPECT_TRUE(m.Execute("x", "abc"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_TRUE(m.Execute("x", ""));
    EXPECT_EQ(m.MatchCount(), 0);
}

TEST(RegexMatcher, GroupsOutOfRangeAreEmpty) {
    RegexMatcher m;
    ASSERT_TRUE(m.Execute("(a)(b)?", "a"));
    ASSERT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.SubmatchText(1, 1), "a");
    EXPECT_EQ(m.SubmatchText(1, 2), "");
    EXPECT_EQ(m.SubmatchText(1, 3), "");
    EXPECT_EQ(m.SubmatchText(2, 1), "");
    EXPECT_EQ(m.SubmatchText(0, 1), "");
    EXPECT_EQ(m.SubmatchText(1, -1), "");
}

TEST(RegexMatcher, NeverSplitsAGbkCharacter) {
    // GBK 乙 is 0xD2 0xD2 and 页 is 0xD2 0xB3: on bytes, "\xD2\xD2" would
    // also be found across the boundary of 页 and 乙's neighbours.
    const std::string subject = Gbk("页页乙");
    RegexMatcher m;
    ASSERT_TRUE(m.Execute(Gbk("(乙)"), subject));
    ASSERT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.SubmatchText(1, 1), Gbk("乙"));
    ASSERT_TRUE(m.Execute("(.)", subject));
    EXPECT_EQ(m.MatchCount(), 3);
    EXPECT_EQ(m.SubmatchText(2, 1), Gbk("页"));
}

TEST(RegexMatcher, GroupOffsetsMapBackOverLongMixedText) {
    // Many strides of the offset map, with one-, two- and three-byte UTF-8
    // forms mixed so that anchors fall inside characters.
    std::string subject;
    for (int i = 0; i < 3000; ++i)
        subject += Gbk(i % 3 ? "ab中" : "€é") + "<" + std::to_string(i) + ">" + Gbk(i % 7 ? "x" : "乙乙");
    RegexMatcher m;
    ASSERT_TRUE(m.Execute("<(\\d+)>", subject));
    ASSERT_EQ(m.MatchCount(), 3000);
    for (int i = 1; i <= 3000; ++i) ASSERT_EQ(m.SubmatchText(i, 1), std::to_string(i - 1));
}

TEST(RegexMatcher, RunawayPatternsStopPromptly) {
    RegexMatcher m;
    EXPECT_TRUE(m.Execute("(a+)+$", std::string(40, 'a') + "!"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_TRUE(m.Execute("(x+x+)+y", std::string(5000, 'x')));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_TRUE(m.Execute("((a|a)*)*b", std::string(3000, 'a')));
    EXPECT_EQ(m.MatchCount(), 0);
}

TEST(RegexMatcher, DeepNestingDoesNotOverflowTheStack) {
    RegexMatcher m;
    const std::string subject(200000, 'a');
    EXPECT_TRUE(m.Execute("(a|b)*c", subject));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_TRUE(m.Execute("(?:(a)|b)*", subject, false, true, false));
}

}  // namespace
}  // namespace xinglan
