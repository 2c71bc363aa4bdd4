// How an element key reads as a number: the keys this program uses read as 0
// and so select by attribute only.

#include <gtest/gtest.h>

#include "playback/page_driver.h"

namespace xinglan {
namespace {

TEST(KeyAsNumber, ReadsLeadingDigitsAndZeroOtherwise) {
    const std::pair<const char*, int> cases[] = {
        {"u", 0},  {"play-button", 0}, {"playAddr", 0}, {"playBtn", 0}, {"playurl", 0}, {"playnow", 0},
        {"", 0},   {"3", 3},           {"12", 12},      {"2nd", 2},     {" 7", 7},      {"-1", -1},
        {"+4", 4}, {"99999999999", 0},
    };
    for (const auto& [key, number] : cases) EXPECT_EQ(KeyAsNumber(key), number) << '"' << key << '"';
}

TEST(WritableInputTypes, AreFoundBySubstringOfTheAllowedText) {
    for (const char* type : {"text", "password", "file", "url", "search", "tel", "email"})
        EXPECT_NE(kWritableInputTypes.find(type), std::string_view::npos) << type;
    // Every other type the browser reports stays out, substrings included.
    for (const char* type : {"hidden", "button", "submit", "reset", "image", "checkbox", "radio", "number",
                             "range", "color", "date", "month", "week", "time", "datetime-local"})
        EXPECT_EQ(kWritableInputTypes.find(type), std::string_view::npos) << type;
}

}  // namespace
}  // namespace xinglan
