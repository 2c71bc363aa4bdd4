// The play script over the page driver: the steps in order, the waits
// between them, a play no longer wanted ending at once, and a core given as
// an address template.

#include "playback/play.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"

namespace xinglan::test {
namespace {

// Stands in for the page driver by recording each call as one text step, holding the browser id,
// key, value and flags. Every call reports success.
class NotingDriver : public PageDriver {
public:
    std::vector<std::string> steps;
    // Each bool method notes its step, and the comma operator then yields true.
    bool AttachBrowser(BrowserHandle b) override { return Note("attach " + std::to_string(b.id)), true; }
    bool SetInputValue(std::string_view key, std::string_view value, int skip) override {
        return Note("input " + std::string(key) + " " + std::string(value) + " " + std::to_string(skip)),
               true;
    }
    bool ClickLink(std::string_view key, int skip, bool clear) override {
        return Note("click " + std::string(key) + " " + std::to_string(skip) + (clear ? " clear" : "")), true;
    }
    void ScrollDocument(int left, int top) override {
        Note("scroll " + std::to_string(left) + "," + std::to_string(top));
    }
    void HidePageScrollbars(BrowserHandle b) override { Note("hide " + std::to_string(b.id)); }
    void Navigate(BrowserHandle b, const std::string& address) override {
        Note("navigate " + std::to_string(b.id) + " " + address);
    }
    void Note(std::string step) { steps.push_back(std::move(step)); }
};

// What one run produced: the recorded steps, waits included, and how many times the link was read.
struct Outcome {
    std::vector<std::string> steps;
    int linkReads = 0;
};

// Plays `core`; the play stops being wanted after `wantedSteps` checks.
Outcome Play(const CloudCore& core, const std::string& link, int wantedSteps = 1000) {
    NotingDriver driver;
    Outcome run;
    // Counts calls of the wanted-check. The check passes while the count stays at or below
    // wantedSteps, so wantedSteps = 0 fails the very first check.
    int checks = 0;
    // Waits are noted as steps instead of sleeping, so the expected lists show each delay in its
    // place.
    Playback(driver, BrowserHandle{7}, core,
             [&] {
                 ++run.linkReads;
                 return link;
             },
             {[&](int ms) { driver.Note("wait " + std::to_string(ms)); },
              [&] { return ++checks <= wantedSteps; }});
    run.steps = driver.steps;
    return run;
}

TEST(Playback, DrivesTheCorePageStepByStep) {
    const CoreTable cores = CloudCores(DefaultSites());
    // Row 1 order: load the core page, wait 1500 ms, attach, write the link into the element keyed
    // u, and click play-button. It then waits 300 ms before scrolling to 100,137 and 500 ms before
    // hiding the scroll bars.
    const std::vector<std::string> row1 = {"navigate 7 " + cores[0].pageAddress,
                                           "wait 1500",
                                           "attach 7",
                                           "input u magnet:?xt=1 0",
                                           "click play-button 0",
                                           "wait 300",
                                           "scroll 100,137",
                                           "wait 500",
                                           "hide 7"};
    EXPECT_EQ(Play(cores[0], "magnet:?xt=1").steps, row1);
    // Row 4 hides the scroll bars once more before it scrolls.
    const Outcome row4 = Play(cores[3], "x");
    // Row 4 (index 3) differs only by an extra hide at index 6, just before the scroll.
    ASSERT_EQ(row4.steps.size(), row1.size() + 1);
    EXPECT_EQ(row4.steps[6], "hide 7");
    EXPECT_EQ(row4.steps[7], "scroll 100,137");
}

TEST(Playback, StopsAtTheFirstCheckThatSaysTheyAreNoLongerWanted) {
    const CloudCore core = CloudCores(DefaultSites())[0];
    // Steps done when the check fails after `wanted` passes: 0 leaves navigate and the 1500 ms
    // wait, 1 adds attach, 2 adds input, and 3 adds the click and its 300 ms wait. 4 also stops at
    // 6, because nothing happens between those two checks. 5, 6 and 7 then add the scroll, the
    // wait and the hide one at a time.
    const std::vector<std::size_t> stepsDone = {2, 3, 4, 6, 6, 7, 8, 9};
    for (int wanted = 0; wanted < static_cast<int>(stepsDone.size()); ++wanted) {
        SCOPED_TRACE(wanted);
        EXPECT_EQ(Play(core, "x", wanted).steps.size(), stepsDone[static_cast<std::size_t>(wanted)]);
    }
}

TEST(Playback, ATemplateCoreLoadsItsAddressWithTheLinkAndIsOnlyCropped) {
    CloudCore core = CloudCores(DefaultSites())[1];
    // A core address with a {url} placeholder. The link is trimmed of its CRLF, percent-encoded
    // (the space as %20) and put into the address. The page is then waited on, attached, scrolled
    // and cropped, with no input or click step, and the link is read once.
    core.pageAddress = "http://jx.example/jx/?v=1&url={url}";
    const std::string link = "magnet:?xt=urn:btih:ab&dn=" + Gbk("片 名") + "\r\n";
    const Outcome run = Play(core, link);
    EXPECT_EQ(run.steps,
              (std::vector<std::string>{
                  "navigate 7 http://jx.example/jx/?v=1&url=magnet%3A%3Fxt%3Durn%3Abtih%3Aab%26dn%3D"
                  "%E7%89%87%20%E5%90%8D",
                  "wait 1500", "attach 7", "wait 300", "scroll 100,137", "wait 500", "hide 7"}));
    EXPECT_EQ(run.linkReads, 1);
}

TEST(Playback, TheLinkGoesIntoEveryPlaceholderOfTheTemplate) {
    // Every placeholder is replaced, and an empty link leaves nothing in its place. A link that is
    // itself {url} is encoded, not substituted again.
    EXPECT_EQ(CoreAddressForLink("https://a.example/{url}/p?u={url}", "ed2k://|file|a.b|"),
              "https://a.example/ed2k%3A%2F%2F%7Cfile%7Ca.b%7C/p?u=ed2k%3A%2F%2F%7Cfile%7Ca.b%7C");
    EXPECT_EQ(CoreAddressForLink("https://a.example/?u={url}", ""), "https://a.example/?u=");
    EXPECT_EQ(CoreAddressForLink("https://a.example/?u={url}", "{url}"), "https://a.example/?u=%7Burl%7D");
}

TEST(CoreTable, CaptionsComeFromTheSitesWhenTheyNameOne) {
    Sites sites = DefaultSites();
    // A name set in the sites replaces that core's caption while the others keep their own, and
    // the table has kCoreCount rows.
    sites.coreNames[2] = Gbk("萤火解析");
    const CoreTable cores = CloudCores(sites);
    EXPECT_EQ(cores[2].displayName, Gbk("萤火解析"));
    EXPECT_EQ(cores[1].displayName, Gbk("青石云点播"));
    EXPECT_EQ(kCoreCount, static_cast<int>(cores.size()));
}

}  // namespace
}  // namespace xinglan::test
