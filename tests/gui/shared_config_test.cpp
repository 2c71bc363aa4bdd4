// A shared configuration reaching the windows: its sites in 资源站 after the
// user's own, its parses as the Core window's captions; and a listed film
// whose first line is dead moving to its next line by itself.

#include "catalogue_test_base.h"

#include <QLabel>
#include <filesystem>
#include <fstream>

#include "demo-sites/maccms_sites.h"
#include "demo-sites/tvbox_site.h"
#include "platform/own_player.h"
#include "text/text.h"
#include "ui/core_window.h"
#include "ui/play_flow.h"
#include "ui/player_window.h"
#include "ui/records_window.h"
#include "ui/site_setup.h"
#include "ui/windows.h"

namespace xinglan::test {
namespace {

// Fixture over the library test base. Its helpers reach the library window's 资源站 combo box and the
// note label of the Player window's own player.
class SharedConfig : public LibraryTestBase {
protected:
    // The combo box found among the library window's parts by its caption 资源站.
    QComboBox* Sources(LibraryWindow* w) { return LibraryPart<QComboBox>(w, "资源站"); }
    // Settling after the change lets the tabs and film list show the chosen site before a test
    // reads them.
    void Choose(LibraryWindow* w, int index) {
        Sources(w)->setCurrentIndex(index);
        Settle(w);
    }
    // Used only in failure messages. It gives "(none)" when there is no Player window, no own
    // player, or no direct child label named "note".
    QString NoteText() {
        OwnPlayer* own = ctx().windows.player ? ctx().windows.player->ownPlayer() : nullptr;
        const QLabel* note = own ? own->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly) : nullptr;
        return note ? note->text() : QStringLiteral("(none)");
    }
    // Same lookup as NoteText, but gives a yes or no that can serve as a WaitFor condition. It is
    // false while the label is missing.
    bool NoteSays(const char* text) {
        OwnPlayer* own = ctx().windows.player ? ctx().windows.player->ownPlayer() : nullptr;
        const QLabel* note = own ? own->findChild<QLabel*>(QStringLiteral("note"), Qt::FindDirectChildrenOnly) : nullptr;
        return note && note->text() == Ui(text);
    }
};

// The file is written as JSON with // comments, trailing commas, a commented-out site and a type 3
// site. The count check below shows that only two of its sites join the sources.
TEST_F(SharedConfig, ALocalFilesSitesJoinTheSourcesAndItsParsesTheCoresWhenItArrives) {
    // Every API and parse address in the file points at the local demo Sources server.
    const std::string origin = demoSites().origin(demo::Site::Sources);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "xinglan-shared-config-test.json";
    {
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream out(file, std::ios::binary);
        out << "// 共享配置\n{\n"
               "  \"sites\": [\n"
               "    {\"key\": \"a\", \"name\": \"远山资源\", \"type\": 1, \"api\": \"" << origin
            << "/json/api.php/provide/vod/\"},  // JSON\n"
               "    // {\"key\": \"gone\", \"name\": \"已停\", \"type\": 1, \"api\": \"https://gone.example/\"},\n"
               "    {\"key\": \"b\", \"name\": \"清溪资源\", \"type\": 0, \"api\": \"" << origin
            << "/xml/api.php/provide/vod/at/xml/\", \"searchable\": 0},\n"
               "    {\"key\": \"csp_X\", \"name\": \"要代码\", \"type\": 3, \"api\": \"csp_X\"},\n"
               "  ],\n"
               "  \"parses\": [\n"
               "    {\"name\": \"演示解析\", \"type\": 1, \"url\": \"" << origin << "/parse/json?url=\"},\n"
               "    {\"name\": \"网页解析\", \"type\": 0, \"url\": \"" << origin << "/parse/page?url=\"},\n"
               "  ],\n"
               "  \"ads\": [\"ads.example.invalid\"],\n"
               "}\n";
    }
    // The shared configuration is named by path. ReadSharedConfiguration picks it up from here.
    ctx().program.sites.tvbox = file.string();
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(player));
    CoreWindow* core = EnsureCoreWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    // For example, with one user site the box holds 片库, that site and 全部资源站, which makes before 3.
    const int before = Sources(w)->count();  // 片库, the user's sites, 全部资源站
    ASSERT_GE(before, 3);

    bool arrived = false;
    // The callback only raises a flag. The wait below keeps events flowing for up to 20 seconds
    // until it is set.
    ReadSharedConfiguration(ctx().program, ctx().windows, [&] { arrived = true; });
    ASSERT_TRUE(WaitFor([&] { return arrived; }, 20000));
    // The file can go once it has arrived, because the checks below read only what the windows and
    // settings took from it.
    std::filesystem::remove(file);

    // With before = 3, index 2 becomes 远山资源, index 3 becomes 清溪资源, and 全部资源站 moves from index 2 to
    // index 4.
    ASSERT_EQ(Sources(w)->count(), before + 2);
    EXPECT_EQ(Sources(w)->itemText(before - 1), Ui("远山资源"));
    EXPECT_EQ(Sources(w)->itemText(before), Ui("清溪资源"));
    EXPECT_EQ(Sources(w)->itemText(before + 1), Ui("全部资源站"));
    // The site list holds neither 片库 nor 全部资源站, so its size equals before. With before = 3 that is
    // one user site plus two shared ones.
    const auto& sites = ctx().program.sites.resourceSites;
    ASSERT_EQ(sites.size(), static_cast<std::size_t>(before));
    // The last site is 清溪资源, whose entry carries "searchable": 0.
    EXPECT_FALSE(sites.back().searchable);

    // This selects the first shared site, whose classes and films come from the JSON API.
    Choose(w, before - 1);
    ASSERT_EQ(Tabs(w)->count(), demo::kSourceClassCount);
    EXPECT_EQ(Tabs(w)->tabText(0), Ui("电影"));
    EXPECT_GT(RowCount(FilmList(w)), 0);

    // The parses, in order, with their names as the captions.
    EXPECT_EQ(core->coreBoxes()[0]->text(), Ui("演示解析"));
    EXPECT_EQ(core->coreBoxes()[1]->text(), Ui("网页解析"));
    // The first parse has type 1, so the first core is marked as answering JSON.
    EXPECT_TRUE(ctx().program.sites.coreAnswersJson[0]);
    // The page parse's address ends in "?url=", and it is kept with the {url} placeholder
    // appended.
    EXPECT_EQ(ctx().program.sites.corePages[1], origin + "/parse/page?url={url}");
    EXPECT_EQ(ctx().program.tvbox.adHosts, std::vector<std::string>{"ads.example.invalid"});

    // The first core now asks the JSON parse, and what it answers plays in the own player.
    ASSERT_EQ(ChosenCoreRow(ctx().program.state), 0);
    // With core row 0 chosen, PlayLink sends this share page through the JSON parse. The parse
    // answers with the HLS index that the own player plays.
    SetLinkBoxText(ctx().windows, origin + "/share/10001/1.html");
    PlayLink(ctx());
    ASSERT_TRUE(WaitFor([&] { return player->ownPlayer() && player->ownPlayer()->Playing(); }, 20000));
    EXPECT_EQ(player->ownPlayer()->Request().address, origin + "/media/hls/index.m3u8");
}

// No shared configuration is read here; the first resource site and its film are the demo server's
// own.
TEST_F(SharedConfig, AListedFilmsDeadLineGivesWayToTheNextAndTheRecordKeepsTheAddressThatPlays) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(player));
    LibraryWindow* w = OpenLibrary();
    // Site names are held in GBK and converted before comparison.
    ASSERT_EQ(FromGbk(ctx().program.sites.resourceSites.at(0).name), Ui("星澜资源"));
    // Index 0 is 片库, so index 1 is the first resource site.
    Choose(w, 1);
    ClickRow(FilmList(w), 0);
    ASSERT_GE(RowCount(AddressList(w)), 2);
    EXPECT_EQ(Cell(AddressList(w), 0, 0), Ui("demodead 正片"));
    EXPECT_EQ(Cell(AddressList(w), 1, 0), Ui("demoad 正片"));
    const std::string origin = demoSites().origin(demo::Site::Sources);
    // Clearing first means the adclips check at the end sees only requests made by this play.
    demoSites().ClearReports();

    // Playing starts on the dead line. The switch to the next line must happen without further
    // input.
    DoubleClickRow(AddressList(w), 0);
    // Up to 30 seconds for the note. A failure prints the link box and the note's text.
    ASSERT_TRUE(WaitFor([&] { return NoteSays("线路 demodead 无法播放，已换到线路 demoad"); }, 30000))
        << "link " << LinkBoxText(ctx().windows) << " note " << NoteText().toStdString();
    // The link box now shows the second line's HLS index.
    EXPECT_EQ(LinkBoxText(ctx().windows), origin + "/media/ad/index.m3u8");
    const auto entry = RecordAtRow(ctx().recordsHome, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->playAddress, origin + "/media/ad/index.m3u8");
    // The kept name is GBK. The failure message prints it as UTF-8.
    EXPECT_TRUE(FromGbk(entry->name).endsWith(Ui(" 正片"))) << GbkToUtf8(entry->name);
    EXPECT_FALSE(RecordAtRow(ctx().recordsHome, 1)) << "the dead line's address is not kept";
    // The line that plays has its advertisement taken out, never requested.
    EXPECT_TRUE(WaitFor([&] { return NoteSays("已跳过广告 6 秒"); }, 30000));
    // An empty report list means no advertisement clip was fetched from the server.
    EXPECT_TRUE(demoSites().Reports("adclips").empty());
}

}  // namespace
}  // namespace xinglan::test
