// Base64Encode (coreutils base64 as the oracle), Base64Decode, and thunder
// links both ways.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "oracle.h"
#include "text/text.h"

namespace xinglan {
namespace {

// The expected strings follow from three input bytes making four output characters: "f" is one
// byte, so its eight bits fill two characters and two '=' pad the group to four; "fo" needs three
// characters and one '='; "foo" fills a whole group with no padding.
TEST(Base64Encode, Examples) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode(std::string("\0\0\0", 3)), "AAAA");
    EXPECT_EQ(Base64Encode("\xFF\xFF\xFE"), "///+");
}

// The lengths give remainders 0, 1 and 2 modulo three at small, medium and large sizes, so every
// padding case is compared with an outside encoder; "-w 0" stops that encoder from wrapping lines,
// which a single-line result needs. The fixed seed makes a failure repeatable.
TEST(Base64Encode, AgreesWithCoreutilsForEveryLengthModuloThree) {
    std::mt19937 rng(2024);
    for (std::size_t len : {1u, 2u, 3u, 4u, 5u, 6u, 58u, 59u, 60u, 1000u, 1001u, 1002u, 65537u}) {
        std::string bytes(len, '\0');
        // Masking to the low eight bits gives byte values 0 to 255, NUL and high bytes included,
        // so the encoder is tried on binary data and not just text.
        for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
        const std::string expected = testing::RunWithInput("base64 -w 0", bytes);
        EXPECT_EQ(Base64Encode(bytes), expected) << "length " << len;
    }
}

TEST(ThunderEncode, Examples) {
    EXPECT_EQ(ThunderEncode("abc"), "thunder://QUFhYmNaWg==");
    EXPECT_EQ(ThunderEncode(""), "thunder://QUFaWg==");
    // Chinese text is encoded from its GBK bytes.
    const std::string address = Gbk("http://bt.example/种子.torrent");
    EXPECT_EQ(ThunderEncode(address), "thunder://" + Base64Encode("AA" + address + "ZZ"));
    // The framed input here is six bytes, two full groups of three, so the link carries no
    // padding.
    EXPECT_EQ(ThunderEncode(Gbk("中")), "thunder://" + Base64Encode(std::string("AA\xD6\xD0ZZ")));
    EXPECT_EQ(ThunderEncode(Gbk("中")), "thunder://QUHW0Fpa");
}

// A payload this long could be wrapped by a Base64 tool; the check for CR and LF and the
// comparison with the unwrapped oracle both require one line.
TEST(ThunderEncode, LongAddressIsOneLine) {
    const std::string address = "http://127.0.0.1/" + std::string(600, 'x') + ".torrent";
    const std::string link = ThunderEncode(address);
    EXPECT_EQ(link.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(link, "thunder://" + testing::RunWithInput("base64 -w 0", "AA" + address + "ZZ"));
}

TEST(Base64Decode, UndoesTheEncoderForEveryLengthModuloThree) {
    std::mt19937 rng(7);
    for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 5u, 59u, 1000u, 1001u}) {
        std::string bytes(len, '\0');
        for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
        const std::string encoded = Base64Encode(bytes);
        EXPECT_EQ(Base64Decode(encoded), bytes) << "length " << len;
        // Links often lose their padding.
        const std::string bare = encoded.substr(0, encoded.find('='));
        EXPECT_EQ(Base64Decode(bare), bytes) << "length " << len;
    }
}

// "Zg=" has padding that does not complete a group of four, "Z" and "Zm9vY" leave one character
// over, too few bits for a byte, "!", space and newline lie outside the alphabet, "Zg===" has too
// much padding, "=Zg" opens with padding, and "-" and "_" belong to the URL-safe alphabet, not
// this one.
TEST(Base64Decode, RefusesWhatIsNotBase64) {
    for (const char* text : {"Zg=", "Z", "Zm9vY", "Zm9v!", "Zm 9v", "Zm9v\n", "Zg===", "=Zg", "Z-_a"})
        EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
}

TEST(ThunderDecode, GivesBackWhatTheEncoderWrapped) {
    for (const std::string& address :
         {std::string("http://127.0.0.1/a b.mp4"), Gbk("ftp://例子/电影.rmvb"), std::string(),
          std::string("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567")}) {
        const std::string link = ThunderEncode(address);
        EXPECT_EQ(ThunderDecode(link), address);
        EXPECT_EQ(ThunderDecode("THUNDER://" + link.substr(10)), address);
        EXPECT_EQ(ThunderDecode(link + "/"), address);
    }
    EXPECT_EQ(ThunderDecode("thunder://QUFhYmNaWg"), "abc");
}

TEST(ThunderDecode, RefusesLinksThatAreNotThunderLinks) {
    const struct {
        std::string link;
        const char* why;
    } cases[] = {
        {"http://QUFhYmNaWg==", "another scheme"},
        {"thunder:QUFhYmNaWg==", "no slashes"},
        {"thunder://" + Base64Encode("abcZZ"), "no AA in front"},
        {"thunder://" + Base64Encode("AAabc"), "no ZZ at the end"},
        {"thunder://" + Base64Encode("AZ"), "too short to hold the frame"},
        {"thunder://QUFhYmNaWg==//", "two slashes after"},
        {"thunder://QUFh YmNaWg==", "a space inside"},
        {"thunder://", "nothing at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(ThunderDecode(c.link), std::nullopt) << c.why;
}

}  // namespace
}  // namespace xinglan
