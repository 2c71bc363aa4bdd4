/*
 * Checks the table of five cloud on-demand cores that CloudCores builds from a Sites profile,
 * ChosenCore's pick of the first ticked box, and the GBK question text. It also checks ChooseCore,
 * which turns box states read after the toolkit's toggle into the states to show. ChooseCore takes
 * the captions and an answer callback; in the cases shown, it asks only when core 1 is on and
 * another box is clicked. A null callback counts as Cancel, and each expected result has exactly
 * one box on.
 */
#include "playback/cloud_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"

namespace xinglan {
namespace {

// Only corePages is set in this profile. The third address keeps its "?zsb" query, so the test can
// see that page addresses pass through as given.
Sites FiveCoreSites() {
    Sites s;
    s.corePages = {"http://c1.test/", "http://c2.test/", "http://c3.test/?zsb", "http://c4.test/",
                   "http://c5.test/"};
    return s;
}

// The element names differ from row to row, and only the fourth row hides scrollbars twice.
TEST(CloudCoresTest, RowsCarryTheirPageAndElementNames) {
    const CoreTable t = CloudCores(FiveCoreSites());
    struct Row {
        const char* caption;
        const char* page;
        const char* input;
        const char* play;
        bool twice;
    };
    const Row rows[] = {
        {"星澜云点播", "http://c1.test/", "u", "play-button", false},
        {"青石云点播", "http://c2.test/", "u", "play-button", false},
        {"流萤云点播", "http://c3.test/?zsb", "playAddr", "playBtn", false},
        {"远帆云点播", "http://c4.test/", "u", "play-button", true},
        {"松涛云点播", "http://c5.test/", "playurl", "playnow", false},
    };
    for (int i = 0; i < kCoreCount; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(t[i].displayName, Gbk(rows[i].caption));
        // Each caption is five CJK characters at two GBK bytes each, which makes ten bytes.
        EXPECT_EQ(t[i].displayName.size(), 10u);  // five GBK characters
        EXPECT_EQ(t[i].pageAddress, rows[i].page);
        EXPECT_EQ(t[i].inputElement, rows[i].input);
        EXPECT_EQ(t[i].playElement, rows[i].play);
        EXPECT_EQ(t[i].hidesScrollbarsTwice, rows[i].twice);
    }
}

// The build profile must fill every page and keep the "/?zsb" query on the third core.
TEST(CloudCoresTest, DefaultProfileGivesEveryRowAPage) {
    const CoreTable t = CloudCores(DefaultSites());
    for (const auto& core : t) EXPECT_FALSE(core.pageAddress.empty());
    EXPECT_NE(t[2].pageAddress.find("/?zsb"), std::string::npos);
}

// ChosenCore returns the index of the first box that is on, or nullopt when none is; the initial
// states choose core 0.
TEST(ChosenCoreTest, FirstBoxThatIsOnWins) {
    struct Case {
        CoreStates states;
        std::optional<int> chosen;
    };
    const Case cases[] = {
        {{true, false, false, false, false}, 0},
        {{false, false, true, false, false}, 2},
        {{false, false, false, false, true}, 4},
        {{false, true, false, true, false}, 1},
        {{false, false, false, false, false}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ChosenCore(c.states), c.chosen);
    EXPECT_EQ(ChosenCore(kInitialCoreStates), 0);
}

// The expected text is written as byte escapes, so it is checked byte for byte rather than through
// Gbk. The second check uses a one-character caption to show both places where the caption goes.
TEST(CoreChangeQuestionTest, QuotesTheCaptionTwiceInGbk) {
    // Bytes written out so the wording cannot drift with the code.
    const std::string expected =
        "\xb5\xb1\xc7\xb0\xd4\xc6\xb5\xe3\xb2\xa5\xca\xc7\xd0\xc7\xc0\xbd\xd4\xc6\xb5\xe3\xb2\xa5\xa3\xa8\xce"
        "\xde"
        "\xb9\xe3\xb8\xe6\xce\xde\xb5\xaf\xb4\xb0\xa3\xa9\xca\xc7\xb7\xf1\xb8\xfc\xbb\xbb\xc7\xe0\xca\xaf\xd4"
        "\xc6"
        "\xb5\xe3\xb2\xa5\xb2\xbb\xb1\xa3\xd6\xa4\xc7\xe0\xca\xaf\xd4\xc6\xb5\xe3\xb2\xa5\xc3\xbb\xd3\xd0\xb9"
        "\xe3"
        "\xb8\xe6";
    EXPECT_EQ(CoreChangeQuestion(Gbk("青石云点播")), expected);
    EXPECT_EQ(CoreChangeQuestion("X"), Gbk("当前云点播是星澜云点播（无广告无弹窗）是否更换X不保证X没有广告"));
}

// These are the captions CloudCores gives for the test profile, indexed like the cores.
CoreCaptions DefaultCaptions() {
    CoreCaptions c;
    const CoreTable t = CloudCores(FiveCoreSites());
    for (int i = 0; i < kCoreCount; ++i) c[i] = t[i].displayName;
    return c;
}

// Clicking the chosen box has already turned it off, so "box 1 clicked while chosen" arrives all
// false and must come back with box 1 on. On Cancel the old choice is restored and the clicked box
// is cleared.
TEST(ChooseCoreTest, ClickTransitions) {
    constexpr bool T = true, F = false;
    struct Case {
        const char* what;
        CoreStates atHandler;  // as the boxes read once the toolkit has toggled the clicked one
        int clicked;
        bool answer;  // the user's answer if asked
        bool asked;
        CoreStates after;
    };
    const Case cases[] = {
        {"box 1 clicked while chosen", {F, F, F, F, F}, 0, false, false, {T, F, F, F, F}},
        {"box 1 clicked while box 3 chosen", {T, F, T, F, F}, 0, false, false, {T, F, F, F, F}},
        {"leave core 1 for 3, OK", {T, F, T, F, F}, 2, true, true, {F, F, T, F, F}},
        {"leave core 1 for 3, Cancel", {T, F, T, F, F}, 2, false, true, {T, F, F, F, F}},
        {"leave core 1 for 5, OK", {T, F, F, F, T}, 4, true, true, {F, F, F, F, T}},
        {"leave core 1 for 2, Cancel", {T, T, F, F, F}, 1, false, true, {T, F, F, F, F}},
        {"core 4 to core 3 asks nothing", {F, F, T, T, F}, 2, false, false, {F, F, T, F, F}},
        {"chosen core 4 clicked again", {F, F, F, F, F}, 3, false, false, {F, F, F, T, F}},
        {"no core chosen, box 2", {F, T, F, F, F}, 1, false, false, {F, T, F, F, F}},
    };
    const CoreCaptions captions = DefaultCaptions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> questions;
        // The callback records each question and returns the case's answer. Any question asked
        // must quote the clicked box's caption.
        const CoreStates after = ChooseCore(c.atHandler, c.clicked, captions, [&](const std::string& q) {
            questions.push_back(q);
            return c.answer;
        });
        EXPECT_EQ(after, c.after);
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions[0], CoreChangeQuestion(captions[c.clicked]));
        }
        // Whatever the answer, some box is left on.
        EXPECT_TRUE(ChosenCore(after).has_value());
    }
}

// The caption is read from the captions passed in at the moment of the click, not from the core
// table.
TEST(ChooseCoreTest, QuestionQuotesTheCaptionAsItReadsNow) {
    CoreCaptions captions = DefaultCaptions();
    captions[3] = Gbk("改过的名字");
    std::string asked;
    ChooseCore({true, false, false, true, false}, 3, captions, [&](const std::string& q) {
        asked = q;
        return true;
    });
    EXPECT_EQ(asked, CoreChangeQuestion(Gbk("改过的名字")));
}

// With a null answerer, leaving core 1 for core 2 falls back to core 1 alone, which is the initial
// state.
TEST(ChooseCoreTest, NoAnswererCountsAsCancel) {
    EXPECT_EQ(ChooseCore({true, true, false, false, false}, 1, DefaultCaptions(), nullptr),
              kInitialCoreStates);
}

}  // namespace
}  // namespace xinglan
