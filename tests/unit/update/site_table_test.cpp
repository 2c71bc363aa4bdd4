// The site table the maintainers sign on the notice page: verified with the
// update key, kept only when its serial grows, placed between the build and
// the user's sites file.

#include "update/site_table.h"

#include <gtest/gtest.h>

#include "demo-sites/notice_site.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace xinglan::test {
namespace {

using testing_support::TempDir;

const std::string& Key() { return DefaultSites().updatePublicKey; }

// The notice page as the program reads it: GBK, the table among the news.
std::string NoticeWith(const std::string& tableMarkupUtf8) {
    return Utf8ToGbk("<p>最新版本：1.5</p>\n" + tableMarkupUtf8 + "<p>感谢大家的支持！</p>");
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    testing_support::WriteFileBytes(file, text);
}

TEST(SiteTable, ASignedTableIsReadLineByLineAsThePageHasIt) {
    ASSERT_FALSE(Key().empty()) << "the demo build makes its own key";
    const auto table = ParseSiteTable(NoticeWith(demo::SignedSiteTable(
        {"catalogue = http://c3.example http://c3m.example", "core2.name = 青石解析"}, 3)));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->serial, 3u);
    EXPECT_EQ(table->lines, (std::vector<std::string>{"catalogue = http://c3.example http://c3m.example",
                                                      Gbk("core2.name = 青石解析")}));
    EXPECT_TRUE(VerifySiteTable(*table, Key()));
    EXPECT_EQ(SiteTableMessage("3", table->lines),
              "xinglan-sites-v1\n3\ncatalogue = http://c3.example http://c3m.example\n" +
                  Gbk("core2.name = 青石解析") + "\n");

    // One byte changed on the page, or a table signed over other lines, does not verify.
    auto changed = *table;
    changed.lines[0][10] = 'X';
    EXPECT_FALSE(VerifySiteTable(changed, Key()));
    const auto forged =
        ParseSiteTable(NoticeWith(demo::SignedSiteTable({"forum = http://f.example/"}, 4, true)));
    ASSERT_TRUE(forged);
    EXPECT_FALSE(VerifySiteTable(*forged, Key()));
    // A missing key refuses every table.
    EXPECT_FALSE(VerifySiteTable(*table, ""));
}

TEST(SiteTable, AnIncompleteTableIsNone) {
    const std::string whole = demo::SignedSiteTable({"forum = http://f.example/"}, 2);
    for (const char* cut : {"<p>站点表结束</p>", "<p>站点表签名：", "<p>站点表序号："}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ParseSiteTable(NoticeWith(whole.substr(0, whole.find(cut)))));
    }
    std::string signedMinus = whole;
    const std::string serial = "序号：2";
    signedMinus.replace(signedMinus.find(serial), serial.size(), "序号：-2");
    EXPECT_FALSE(ParseSiteTable(NoticeWith(signedMinus)));
    EXPECT_FALSE(ParseSiteTable(NoticeWith("")));
}

TEST(SiteTable, OnlyAGrowingSerialIsKeptAndABadSignatureChangesNothing) {
    TempDir dir;
    const auto file = dir.path() / "sites-table";
    const auto page3 = NoticeWith(demo::SignedSiteTable({"forum = http://three.example/forum.php"}, 3));
    const auto page2 = NoticeWith(demo::SignedSiteTable({"forum = http://two.example/forum.php"}, 2));
    const auto page9bad =
        NoticeWith(demo::SignedSiteTable({"forum = http://nine.example/forum.php"}, 9, true));

    ASSERT_TRUE(AcceptSiteTable(page3, Key(), file));
    const std::string kept = testing_support::ReadFileBytes(file);
    EXPECT_FALSE(AcceptSiteTable(page2, Key(), file));  // replayed older table
    EXPECT_FALSE(AcceptSiteTable(page3, Key(), file));  // the same again
    EXPECT_FALSE(AcceptSiteTable(page9bad, Key(), file));
    EXPECT_EQ(testing_support::ReadFileBytes(file), kept);

    const SitesInForce force = SitesInForceOf(DefaultSites(), {{}, file, {}});
    EXPECT_EQ(force.sites.forumPage, "http://three.example/forum.php");
    EXPECT_EQ(force.sites.sources.at("forum").kind, SiteSource::Kind::Table);
    EXPECT_EQ(force.sites.sources.at("forum").number, 3);
}

// The build's sites already hold the table of its profile's serial: an
// older signed table replayed onto a fresh data folder is refused, and one
// kept from before the build no longer counts and goes.
TEST(SiteTable, TheBuildsSerialCountsAsAccepted) {
    Sites build = DefaultSites();
    build.siteTableMinSerial = 5;
    const auto page = [](std::uint64_t serial) {
        return NoticeWith(demo::SignedSiteTable({"forum = http://s" + std::to_string(serial) + ".example/"}, serial));
    };
    for (const std::uint64_t serial : {1u, 4u, 5u}) {
        SCOPED_TRACE(serial);
        TempDir fresh;
        const auto file = fresh.path() / "sites-table";
        EXPECT_FALSE(AcceptSiteTable(page(serial), Key(), file, build.siteTableMinSerial));
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    TempDir dir;
    const SiteFiles files{{}, dir.path() / "sites-table", {}};
    // Kept by a build that knew no serial yet.
    ASSERT_TRUE(AcceptSiteTable(page(3), Key(), files.tableFile));
    EXPECT_EQ(SitesInForceOf(build, files).sites.forumPage, DefaultSites().forumPage);
    EXPECT_FALSE(AcceptSiteTable(page(4), Key(), files.tableFile, build.siteTableMinSerial));
    EXPECT_FALSE(std::filesystem::exists(files.tableFile));
    // Above the build's serial: taken as ever.
    ASSERT_TRUE(AcceptSiteTable(page(6), Key(), files.tableFile, build.siteTableMinSerial));
    EXPECT_EQ(SitesInForceOf(build, files).sites.forumPage, "http://s6.example/");
}

TEST(SiteTable, AKeptTableThatNoLongerVerifiesIsNotUsed) {
    TempDir dir;
    const auto file = dir.path() / "sites-table";
    ASSERT_TRUE(
        AcceptSiteTable(NoticeWith(demo::SignedSiteTable({"forum = http://t.example/"}, 5)), Key(), file));
    std::string bytes = testing_support::ReadFileBytes(file);
    bytes.replace(bytes.find("t.example"), 1, "u");
    WriteText(file, bytes);
    EXPECT_EQ(SitesInForceOf(DefaultSites(), {{}, file, {}}).sites.forumPage, DefaultSites().forumPage);
}

TEST(SiteTable, TheUsersFileStandsAboveTheTableAboveTheBuild) {
    TempDir dir;
    const SiteFiles files{dir.path() / "sites.conf", dir.path() / "sites-table", {}};
    ASSERT_TRUE(AcceptSiteTable(
        NoticeWith(demo::SignedSiteTable(
            {"forum = http://t.example/forum.php?a=1&amp;b=2", "engine1 = http://t.example/search.php",
             "future.key = x", "filehost = ftp://t.example/"},
            7)),
        Key(), files.tableFile));
    WriteText(files.userFile, "engine1 = http://u.example/search.php\nbad line\n");

    const SitesInForce force = SitesInForceOf(DefaultSites(), files);
    EXPECT_EQ(force.sites.forumPage, "http://t.example/forum.php?a=1&b=2");
    EXPECT_EQ(force.sites.engine1Search, "http://u.example/search.php");
    EXPECT_EQ(force.sites.sources.at("engine1").kind, SiteSource::Kind::UserFile);
    // Lines of the table this build cannot use are passed over without a word.
    EXPECT_EQ(force.sites.fileHostPage, DefaultSites().fileHostPage);
    ASSERT_EQ(force.faults.size(), 1u);
    EXPECT_EQ(force.faults[0].line, 2);
    // No files at all: the build's sites exactly.
    const SitesInForce none = SitesInForceOf(DefaultSites(), {dir.path() / "none", dir.path() / "none2", {}});
    EXPECT_EQ(none.sites.forumPage, DefaultSites().forumPage);
    EXPECT_TRUE(none.sites.sources.empty());
    EXPECT_TRUE(none.faults.empty());
}

}  // namespace
}  // namespace xinglan::test
