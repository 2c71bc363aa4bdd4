// Base64Encode (coreutils base64 as the oracle) and ThunderEncode.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "oracle.h"
#include "text/text.h"

namespace xinglan {
namespace {

TEST(Base64Encode, Examples) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode(std::string("\0\0\0", 3)), "AAAA");
    EXPECT_EQ(Base64Encode("\xFF\xFF\xFE"), "///+");
}

TEST(Base64Encode, AgreesWithCoreutilsForEveryLengthModuloThree) {
    std::mt19937 rng(2024);
    for (std::size_t len : {1u, 2u, 3u, 4u, 5u, 6u, 58u, 59u, 60u, 1000u, 1001u, 1002u, 65537u}) {
        std::string bytes(len, '\0');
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
    EXPECT_EQ(ThunderEncode(Gbk("中")), "thunder://" + Base64Encode(std::string("AA\xD6\xD0ZZ")));
    EXPECT_EQ(ThunderEncode(Gbk("中")), "thunder://QUHW0Fpa");
}

TEST(ThunderEncode, LongAddressIsOneLine) {
    const std::string address = "http://127.0.0.1/" + std::string(600, 'x') + ".torrent";
    const std::string link = ThunderEncode(address);
    EXPECT_EQ(link.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(link, "thunder://" + testing::RunWithInput("base64 -w 0", "AA" + address + "ZZ"));
}

}  // namespace
}  // namespace xinglan
