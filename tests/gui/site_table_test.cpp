// The site table on the notice page, through the version check at start-up:
// a signed table with a growing serial changes the sites at once and is kept
// for the next start, a packaged install included; a replayed older table or
// a bad signature changes nothing.

#include "demo-sites/notice_site.h"
#include "ui/site_setup.h"
#include "update_fixture.h"

namespace xinglan::test {
namespace {

class SiteTableCheck : public UpdateGuiTest {
protected:
    void SetUp() override {
        UpdateGuiTest::SetUp();
        ctx().program.siteFiles.tableFile = tempDir() / "data" / "sites-table";
        EnsurePlayerWindow(ctx())->show();
    }
    void TearDown() override {
        demo::NoticeSiteOf(demoSites()).CarrySiteTable({});
        UpdateGuiTest::TearDown();
    }
    void NoticeCarries(const std::string& table) {
        demo::NoticeSiteOf(demoSites()).CarrySiteTable(table);
        CheckForUpdateAnswered();
    }
};

TEST_F(SiteTableCheck, AGrowingSerialChangesTheSitesAndAnOlderOrForgedTableChangesNothing) {
    // A package's run directory takes no writes; the table lives in the data folder.
    fs::permissions(runDir, fs::perms::owner_read | fs::perms::owner_exec);

    NoticeCarries(
        demo::SignedSiteTable({"forum = http://127.0.0.1:9/three.php", "core4.name = 远帆解析"}, 3));
    EXPECT_EQ(ctx().program.sites.forumPage, "http://127.0.0.1:9/three.php");
    EXPECT_EQ(ctx().program.sites.coreNames[3], Gbk("远帆解析"));
    EXPECT_EQ(ctx().program.sites.sources.at("forum").number, 3);
    const std::string kept = ReadFileBytes(ctx().program.siteFiles.tableFile);
    ASSERT_FALSE(kept.empty());

    NoticeCarries(demo::SignedSiteTable({"forum = http://127.0.0.1:9/two.php"}, 2));
    NoticeCarries(demo::SignedSiteTable({"forum = http://127.0.0.1:9/forged.php"}, 4, /*badSignature=*/true));
    EXPECT_EQ(ctx().program.sites.forumPage, "http://127.0.0.1:9/three.php");
    EXPECT_EQ(ReadFileBytes(ctx().program.siteFiles.tableFile), kept);
    // Without a word.
    EXPECT_TRUE(ctx().windows.update.isNull());
    EXPECT_TRUE(ctx().windows.player->isVisible());
    EXPECT_TRUE(exitRequests().empty());

    // The next start begins with the kept table.
    EXPECT_EQ(SitesInForceOf(ctx().program.buildSites, ctx().program.siteFiles).sites.forumPage,
              "http://127.0.0.1:9/three.php");
}

}  // namespace
}  // namespace xinglan::test
