// Code pages: Utf8ToGbk, GbkToUtf8 and the Gbk literal helper.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <random>
#include <string>
#include <vector>

#include "text/gbk_codec.h"
#include "text/text.h"

namespace xinglan {
namespace {

TEST(Utf8ToGbk, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain ascii 123", "plain ascii 123"},
        {"中文", "\xD6\xD0\xCE\xC4"},
        {"：", "\xA3\xBA"},
        {"€", "\x80"},
        {"a😀b", "a?b"},                                      // outside GBK
        {"a\u20A9b", "a?b"},                                 // won sign: not in GBK
        {"e\u0301", "\xA8\xA6"},                             // composed to é before encoding
        {"中e\u0301\u0301文", "\xD6\xD0\xA8\xA6?\xCE\xC4"},  // the second mark has no place in GBK
        {"\u0301a", "?a"},                                   // a mark with no base
        {"\uF92C", "\xFD\x9C"},                              // a compatibility ideograph GBK has stays itself
        {"ab\0cd", "ab"},                                    // ends at the first NUL
        {"中\xFF文", "\xD6\xD0?\xCE\xC4"},                   // invalid UTF-8 becomes U+FFFD, then "?"
        {"\xE4\xB8", "?"},                                   // truncated sequence
        // Default-ignorable characters GBK lacks are no exception.
        {"a\u200Bb", "a?b"},                  // zero-width space
        {"\uFEFF中", "?\xD6\xD0"},            // a leading byte-order mark
        {"soft\u00ADhyphen", "soft?hyphen"},  // soft hyphen
        {"a\u2060\u200Db", "a??b"},           // word joiner, zero-width joiner
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Utf8ToGbk(in), out) << in;
    EXPECT_EQ(Utf8ToGbk(std::string("ab\0cd", 5)), "ab");
}

TEST(Gbk, ByteLengths) {
    EXPECT_EQ(Gbk("#引号").size(), 5u);
    EXPECT_EQ(Gbk("主演：").size(), 6u);
    EXPECT_EQ(Gbk("读取数据失败，请关闭软件多试几次").size(), 32u);
    EXPECT_EQ(Gbk("3D电影").size(), 6u);
    EXPECT_EQ(Gbk("星澜云点播1.5正式版"), Utf8ToGbk("星澜云点播1.5正式版"));
}

TEST(GbkToUtf8, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abc", "abc"},
        {"\xD6\xD0\xCE\xC4", "中文"},
        {"\x80", "€"},
        {"a\xD6", "a\uFFFD"},  // lead byte at the end
        {"\xD6"
         "0",
         "\uFFFD"
         "0"},  // lead byte before a byte that cannot follow it
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(GbkToUtf8(in), out) << in;
}

// One GBK byte can widen to three UTF-8 bytes (the euro sign, a stray byte).
TEST(GbkToUtf8, SingleBytesThatWidenThreefold) {
    std::string euros, expected;
    for (int i = 0; i < 5000; ++i) {
        euros += "\x80";
        expected += "€";
    }
    EXPECT_EQ(GbkToUtf8(euros), expected);
    std::vector<std::string> out;
    ASSERT_EQ(AllTextBetween("a" + euros + "b", "a", "b", out), 1);
    EXPECT_EQ(out[0], euros);
}

std::u16string IcuDecode(const std::string& gbk) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-936", &err);
    std::u16string out(gbk.size() * 2 + 2, u'\0');
    const int32_t n =
        ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      gbk.data(), static_cast<int32_t>(gbk.size()), &err);
    ucnv_close(conv);
    out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Every double-byte character ICU knows, one at a time and both ways.
TEST(CodePages, AgreeWithIcuOnEveryCharacter) {
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string icu = IcuDecode(pair);
            if (icu.size() != 1 || icu[0] == 0xFFFD || icu[0] == 0x1A) continue;
            ++mapped;
            const std::string utf8 = ToUtf8(icu);
            ASSERT_EQ(GbkToUtf8(pair), utf8) << std::hex << lead << " " << trail;
            if (Utf8ToGbk(utf8) != pair) {
                // A few code points have two GBK forms; the canonical one must
                // still decode to the same character.
                EXPECT_EQ(GbkToUtf8(Utf8ToGbk(utf8)), utf8) << std::hex << lead << " " << trail;
            }
        }
    EXPECT_GT(mapped, 21000);  // GBK has 21886 double-byte characters
}

TEST(CodePages, RandomValidTextRoundTrips) {
    std::mt19937 rng(7);
    std::string gbk;
    for (int i = 0; i < 20000; ++i) {
        if (rng() % 3 == 0) {
            gbk += static_cast<char>(0x20 + rng() % 0x5F);
        } else {
            gbk += static_cast<char>(0xB0 + rng() % (0xF7 - 0xB0 + 1));
            gbk += static_cast<char>(0xA1 + rng() % (0xFE - 0xA1 + 1));
        }
    }
    const std::string utf8 = GbkToUtf8(gbk);
    EXPECT_EQ(utf8, ToUtf8(IcuDecode(gbk)));
    EXPECT_EQ(Utf8ToGbk(utf8), gbk);
}


// Long texts take the table, short ones the converter; both must give the same
// bytes for every BMP character and for text that forces a fallback (marks to
// compose, invalid or four-byte UTF-8, characters GBK lacks).
std::string Utf8Of(char16_t c) {
    char bytes[3];
    return std::string(bytes, gbk::AppendUtf8(c, bytes));
}

// Line breaks: nothing composes with them, so the padding cannot change the text after it.
const std::string kPadding(4096, '\n');

TEST(Utf8ToGbk, LongTextAgreesWithShortOnEveryCharacter) {
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = Utf8Of(static_cast<char16_t>(c));
        ASSERT_EQ(Utf8ToGbk(kPadding + one + one), kPadding + Utf8ToGbk(one + one)) << std::hex << c;
    }
}

TEST(Utf8ToGbk, LongMixedTextAgreesWithShort) {
    const std::vector<std::string> pieces = {
        "a", "Z", " ", "\r\n", "中", "文", "：", "€", "é", "\u0301", "\u0308", "e", "\uF92C", "\u20A9",
        "😀", "\xFF", "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\xE0\x80\x80", "\xE0\x81\x81", "\x80", "ｱ", "\u3000", "·",
        "\u200B", "\uFEFF", "\u00AD",
    };
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 200);
        // Most rounds keep to characters the table has, so a single odd one
        // has to send the whole text the converter's way.
        const std::size_t choices = round % 4 == 3 ? pieces.size() : 8;
        for (int i = 0; i < n; ++i) text += pieces[rng() % choices];
        if (round % 4 == 1) {
            const std::string& odd = pieces[8 + rng() % (pieces.size() - 8)];
            std::size_t at = rng() % (text.size() + 1);
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
            text.insert(at, odd);
        }
        ASSERT_EQ(Utf8ToGbk(kPadding + text), kPadding + Utf8ToGbk(text)) << text;
    }
}

// Many short texts through the table: each appended as the converter gives
// it, or refused with what was there kept.
TEST(AppendPlainUtf8ToGbk, AgreesWithTheConverterOrLeavesTheTextAlone) {
    const std::string before = "x\xD6\xD0";
    const auto check = [&](const std::string& text) {
        std::string out = before;
        const bool taken = AppendPlainUtf8ToGbk(out, text);
        EXPECT_EQ(out, taken ? before + Utf8ToGbk(text) : before) << text;
    };
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = Utf8Of(static_cast<char16_t>(c));
        // Short and long, each character at the end and before ASCII.
        check(one + one);
        check("0123456789abcdef" + one + "0123456789abcdef" + one);
        if (HasFatalFailure()) return;
    }
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"第1集$https://v.example/2024/1/index.m3u8#第2集$https://v.example/2024/2/index.m3u8", true},
        {"星澜之夜 The Long Road 归途 €·：", true},
        {std::string("ab\0\xFF\xFE", 5), true},  // ends at the NUL, before the bad bytes
        {"a😀b", false},
        {"e\u0301", false},
        {"中\xFF文", false},
        {"\xE4\xB8", false},
        {"\xE0\x81\x81", false},  // overlong
        {"\xED\xA0\x80", false},  // a surrogate
        {"\xC0\xAF", false},
    };
    for (const auto& [text, take] : cases) {
        std::string out = before;
        EXPECT_EQ(AppendPlainUtf8ToGbk(out, text), take) << text;
        EXPECT_EQ(out, take ? before + Utf8ToGbk(text) : before) << text;
    }
}

}  // namespace
}  // namespace xinglan
