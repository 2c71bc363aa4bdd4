/*
 * Checks ResolveAddress on the reference-resolution examples of RFC 3986 for one base, then on
 * bases without a path and on local file paths, and checks how HasScheme detects a leading scheme.
 */
#include "net/address_resolve.h"

#include <gtest/gtest.h>

namespace xinglan {
namespace {

TEST(ResolveAddress, FollowsTheReferenceResolutionOfTheWeb) {
    // RFC 3986 5.4's own examples, and the base's query and fragment.
    const std::string base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
    };
    // Each failure names its reference; an empty reference returns the base unchanged, query
    // included.
    for (const auto& c : cases) EXPECT_EQ(ResolveAddress(base, c.reference), c.resolved) << c.reference;
}

TEST(ResolveAddress, ABaseWithoutPathOrAsALocalFile) {
    EXPECT_EQ(ResolveAddress("https://h.example", "seg.ts"), "https://h.example/seg.ts");
    EXPECT_EQ(ResolveAddress("https://h.example?x=1", "seg.ts"), "https://h.example/seg.ts");
    EXPECT_EQ(ResolveAddress("/home/u/tv/main.json", "./api.json"), "/home/u/tv/api.json");
    EXPECT_EQ(ResolveAddress("/home/u/tv/main.json", "../x.json"), "/home/u/x.json");
    EXPECT_EQ(ResolveAddress("tv/main.json", "./a.json"), "tv/a.json");
    // The last segment is dropped whole, so a.json lands in /home/u/.
    EXPECT_EQ(ResolveAddress("/home/u/what?.json", "a.json"), "/home/u/a.json");
}

// A scheme must start with a letter and reach ":" before any "/". An unknown scheme such as skd
// still counts, while a leading digit, a leading slash or an empty string does not.
TEST(HasScheme, NamesItsOwnScheme) {
    EXPECT_TRUE(HasScheme("https://a"));
    EXPECT_TRUE(HasScheme("data:text/plain,x"));
    EXPECT_TRUE(HasScheme("skd://id"));
    EXPECT_FALSE(HasScheme("/a:b"));
    EXPECT_FALSE(HasScheme("1a:b"));
    EXPECT_FALSE(HasScheme("a/b:c"));
    EXPECT_FALSE(HasScheme(""));
}

}  // namespace
}  // namespace xinglan
