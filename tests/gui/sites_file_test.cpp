// The user's sites file: a core replaced by an address template plays the
// film through it with the caption the file gives; lines that cannot be
// used are told in one message box and the rest holds.

#include <QCheckBox>
#include <QWebEngineView>

#include "net/mirrors.h"
#include "platform/qt_text.h"
#include "support/file_bytes.h"
#include "support/recording_driver.h"
#include "ui/site_setup.h"

namespace xinglan::test {
namespace {

// Every navigate, input, click and scroll a play makes is noted by the recording driver and can be
// counted; TearDown empties the mirror groups so none set during a test reach the next one.
class SitesFile : public RecordingPlayTest {
protected:
    void TearDown() override {
        SetMirrorGroups({});
        RecordingPlayTest::TearDown();
    }

    // Writes the text as the user's sites file in the test's folder and takes the sites in force
    // from it at once, so a test that expects a message box must arm its answer before calling
    // this.
    void UseUserFile(const std::string& utf8) {
        ctx().program.siteFiles.userFile = tempDir() / "sites.conf";
        testing_support::WriteFileBytes(ctx().program.siteFiles.userFile, utf8);
        TakeSitesInForce(ctx().program);
    }
};

// core2 given with a {url} template: the link is put into the address, so the play navigates
// straight there and types and clicks nothing.
TEST_F(SitesFile, ACoreGivenAsAnAddressTemplateTakesTheLinkInItsAddressAndPlaysTheFilm) {
    const std::string core2 = demoSites().origin(demo::CoreSite(2));
    UseUserFile(
        "# the core moved to a parse page\n"
        "core2 = " +
        core2 +
        "/jx/?url={url}\n"
        "core2.name = 青石解析\n");
    // Rows count from zero, so row 1 is core2, and its box takes the caption core2.name gives.
    ChooseCore(1);
    EXPECT_EQ(EnsureCoreWindow(ctx())->coreBoxes()[1]->text(), Ui("青石解析"));

    const std::string link = "magnet:?xt=urn:btih:f22f22f22f22f22f22f22f22f22f22f22f22f22f&dn=a b";
    SetLinkBoxText(ctx().windows, link);
    PressPlay();
    // The link is percent-encoded whole: ":" becomes %3A, "?" %3F, "=" %3D, "&" %26 and the space
    // %20, while letters and digits stay.
    const std::string address =
        core2 +
        "/jx/?url=magnet%3A%3Fxt%3Durn%3Abtih%3Af22f22f22f22f22f22f22f22f22f22f22f22f22f"
        "%26dn%3Da%20b";
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "navigate " + address), 1);
    EXPECT_EQ(driver_->Count("input"), 0);
    EXPECT_EQ(driver_->Count("click"), 0);
    // Count matches the kind whatever the argument, so one scroll to any position passes.
    EXPECT_EQ(driver_->Count("scroll"), 1);

    // The page got the link whole and its film runs.
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(2).empty(); }, 20000));
    EXPECT_EQ(demoSites().receivedLinks(2).back(), link);
    const bool runs = WaitFor(
        [&] {
            const QVariantList f =
                RunScript(Player()->playerBrowser(),
                          QStringLiteral("(function () { var f = document.getElementById('film');"
                                         " return f ? [f.currentTime, f.paused, f.videoWidth] : []; })()"),
                          2000)
                    .toList();
            // Past one second, not paused and 320 wide means the film decoded and runs; a script
            // that timed out gives an empty list and the poll tries again.
            return f.size() == 3 && f[0].toDouble() > 1.0 && !f[1].toBool() && f[2].toInt() == 320;
        },
        40000);
    EXPECT_TRUE(runs);
}

TEST_F(SitesFile, LinesThatCannotBeUsedAreToldOnceAndTheRestHolds) {
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    UseUserFile(
        "forum = http://127.0.0.1:9/forum.php\n"
        "player = http://127.0.0.1:9/\n"
        "catalogue = ftp://127.0.0.1/\n"
        "engine2 = http://127.0.0.1:9/e2/\n");
    ASSERT_TRUE(box->seen);
    // One box: the file's path, then one line for each refused line, numbered from 1 in the file's
    // own order.
    EXPECT_EQ(box->text, QString::fromStdString(ctx().program.siteFiles.userFile.string()) +
                             Ui("\n站点文件第 2 行无法使用：未知的键 player"
                                "\n站点文件第 3 行无法使用：不是 http 或 https 地址：ftp://127.0.0.1/"));
    EXPECT_EQ(ctx().program.sites.forumPage, "http://127.0.0.1:9/forum.php");
    EXPECT_EQ(ctx().program.sites.engine2Site, "http://127.0.0.1:9/e2/");
    EXPECT_EQ(ctx().program.sites.catalogueBase, demoSites().sites().catalogueBase);

    // No file: the sites stay as they are, and nothing is said.
    auto none = AnswerNextMessageBox(QMessageBox::Ok);
    ctx().program.siteFiles.userFile = tempDir() / "no-such-file.conf";
    TakeSitesInForce(ctx().program);
    // The pause gives a box time to show before its absence is checked; the unused answer is
    // deleted by TearDown.
    Pump(50);
    EXPECT_FALSE(none->seen);
    EXPECT_EQ(ctx().program.sites.forumPage, demoSites().sites().forumPage);
}

}  // namespace
}  // namespace xinglan::test
