// Hosts that are numbers: only the plain four decimal parts are asked for,
// so the no_proxy range check and the connection see one and the same
// address; every other numeric form is refused before any request.

#include "net/numeric_host.h"

#include <gtest/gtest.h>

#include <string>

#include "net/transfer.h"

namespace xinglan::test {
namespace {

TEST(NumericHost, OnlyPlainDottedQuadsAreTaken) {
    struct Case {
        const char* host;
        bool taken;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"10.10.10.10", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"example.test", true},
        {"www.example.test", true},
        {"123.example.test", true},     // a name whose first label is a number
        {"10.0.0.1.example.test", true},
        {"abc", true},                  // hexadecimal digits without 0x are a name
        {"0xzz", true},                 // not a number either
        {"010.010.010.010", false},     // octal: 8.8.8.8 to a resolver
        {"10.0.0.01", false},           // a leading zero is octal too
        {"0x0a.0.0.1", false},          // hexadecimal part
        {"0X0A.0.0.1", false},
        {"0xa000001", false},           // one hexadecimal number
        {"10.1", false},                // fewer parts: 10.0.0.1
        {"10.0.1", false},
        {"167772161", false},           // one big number: 10.0.0.1
        {"0", false},
        {"0x", false},                  // "0x" alone is zero
        {"10.0x0.0.1", false},          // mixes
        {"012.0x0.1", false},
        {"256.0.0.1", false},           // a part too big
        {"1.2.3.4.5", false},           // too many parts
        {"1.2.3.4.", false},            // a trailing dot
        {"1..2.3", false},
        {"example.123", false},         // ends in a number
        {"example.0x1f", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!net_detail::IsOddNumericHost(c.host), c.taken) << c.host;
        EXPECT_EQ(net_detail::ParseAddress(std::string("http://") + c.host + ":8080/p").has_value(), c.taken)
            << c.host;
    }
}

TEST(NumericHost, DottedQuadValues) {
    EXPECT_EQ(net_detail::ParseDottedQuad("10.10.10.10"), 0x0a0a0a0au);
    EXPECT_EQ(net_detail::ParseDottedQuad("0.0.0.0"), 0u);
    EXPECT_EQ(net_detail::ParseDottedQuad("255.255.255.255"), 0xffffffffu);
    for (const char* odd : {"010.010.010.010", "1.2.3", "1.2.3.4.", "1.2.3.256", "1.2.3.-4", "1.2.3.4 ", ""})
        EXPECT_FALSE(net_detail::ParseDottedQuad(odd).has_value()) << odd;
}

}  // namespace
}  // namespace xinglan::test
