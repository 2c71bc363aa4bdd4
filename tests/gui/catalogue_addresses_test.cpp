// A film's play addresses in the Library window: listing, pre-saving to the
// records, playing through a core and opening the torrent search.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include "catalogue_test_base.h"
#include "support/desktop_stand_ins.h"
#include "ui/records_window.h"
#include "ui/torrent_window.h"

namespace xinglan::test {
namespace {

constexpr char kNoReadyAddress[] = "未获取到现成迅雷下载资源，正在为您解析其播放地址，请稍稍等待一会。";
constexpr char kOtherKind[] = "正在为您获取另一种资源。";

class CatalogueAddresses : public LibraryTestBase {
protected:
    struct Located {
        demo::DemoFilm film;
        demo::DemoFilmPage page;
        int row = -1;
    };

    // Shows the page of 电影 that holds the first film for which `want`
    // holds and returns the film with its row in the film list.
    Located Locate(LibraryWindow* w, const std::function<bool(const demo::DemoFilmPage&)>& want) {
        for (int page = 1; page <= 20; ++page) {
            const auto films = demo::CatalogueFilms(0, page);
            for (std::size_t i = 0; i < films.size(); ++i) {
                demo::DemoFilmPage p = demo::CatalogueFilmPage(films[i], ctx().program.sites);
                if (!want(p)) continue;
                while (w->state().catalogPage < page) Click(NextButton(w));
                EXPECT_EQ(w->state().catalogPage, page);
                return {films[i], std::move(p), static_cast<int>(films.size() - 1 - i)};
            }
        }
        ADD_FAILURE() << "no such film in the demo catalogue";
        return {};
    }

    // Opens the film in `row` and returns what the address list's top row
    // showed along the way, sampled while the film is opened.
    QStringList OpenAndWatchTopAddress(LibraryWindow* w, int row) {
        QStringList seen;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { seen << Cell(AddressList(w), 0, 0); });
        probe.start(40);
        ClickRow(FilmList(w), row);
        probe.stop();
        return seen;
    }

    // The address list as the film's page gives it: torrents (last on top)
    // above the ready addresses (last on top).
    std::vector<QString> ExpectedAddresses(const demo::DemoFilmPage& page, bool withTorrents) {
        std::vector<QString> rows;
        if (withTorrents)
            for (auto it = page.torrents.rbegin(); it != page.torrents.rend(); ++it)
                rows.push_back(U(ctx().program.sites.btPagePrefix + it->first + "/" + it->second));
        for (auto it = page.scriptAddresses.rbegin(); it != page.scriptAddresses.rend(); ++it)
            rows.push_back(U(*it));
        return rows;
    }

    // The record name the site's address carries: after the title tag's "]"
    // up to the file extension.
    static QString NameIn(const std::string& addressUtf8) {
        const QString a = U(addressUtf8);
        const int start = a.indexOf(']') + 1;
        for (const char* ext : {".rmvb", ".mkv", ".mp4"})
            if (a.contains(QLatin1String(ext)))
                return a.mid(start, a.indexOf(QLatin1String(ext), start) - start);
        return {};
    }

    static bool Tagged(const std::string& address) { return address.find('[') != std::string::npos; }

    std::vector<std::pair<QString, QString>> Records() {
        std::vector<std::pair<QString, QString>> out;
        if (!ctx().windows.records) return out;
        for (int row = 0;; ++row) {
            const auto entry = RecordAtRow(ctx().recordsHome, row);
            if (!entry) return out;
            out.emplace_back(FromGbk(entry->name), FromGbk(entry->playAddress));
        }
    }

    // Shows the film's addresses and selects address row `row`.
    void OpenFilmAndSelect(LibraryWindow* w, const Located& at, int row) {
        ClickRow(FilmList(w), at.row);
        ASSERT_GT(AddressList(w)->topLevelItemCount(), row);
        ClickRow(AddressList(w), row);
    }
};

TEST_F(CatalogueAddresses, EveryFilmOfAPageListsItsAddressesLastOnTop) {
    LibraryWindow* w = OpenLibrary();
    const auto films = demo::CatalogueFilms(0, 1);
    for (std::size_t i = 0; i < films.size(); ++i) {
        const int row = static_cast<int>(films.size() - 1 - i);
        const demo::DemoFilmPage page = demo::CatalogueFilmPage(films[i], ctx().program.sites);
        ClickRow(FilmList(w), row);
        EXPECT_EQ(CatalogueRequests().back(), films[i].pageAddress);
        EXPECT_EQ(Column(AddressList(w), 0), ExpectedAddresses(page, page.scriptAddresses.empty()))
            << films[i].pageAddress;
    }
}

TEST_F(CatalogueAddresses, AnEarlierFilmsLatePageLeavesTheLastClickedFilmsAddresses) {
    LibraryWindow* w = OpenLibrary();
    const auto films = demo::CatalogueFilms(0, 1);
    std::vector<std::size_t> ready;
    for (std::size_t i = 0; i < films.size(); ++i)
        if (!demo::CatalogueFilmPage(films[i], ctx().program.sites).scriptAddresses.empty())
            ready.push_back(i);
    ASSERT_GE(ready.size(), 2u);
    const demo::DemoFilm& late = films[ready[0]];
    const demo::DemoFilm& last = films[ready[1]];
    const auto rowOf = [&](std::size_t i) { return static_cast<int>(films.size() - 1 - i); };

    demo::CatalogueControl& control = demo::CatalogueSiteControl(demoSites());
    control.heldFilmId = late.id;
    // While the first film's page is held, the user clicks the second; the
    // first page answers once the second film's addresses show.
    bool clickedLast = false;
    QTimer meanwhile;
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        if (CountRequests(late.pageAddress) == 0) return;
        meanwhile.stop();
        ClickRow(FilmList(w), rowOf(ready[1]));
        clickedLast = true;
        control.heldFilmId = 0;
    });
    meanwhile.start(10);
    ClickRow(FilmList(w), rowOf(ready[0]));  // returns once the late page is handled
    meanwhile.stop();
    ASSERT_TRUE(clickedLast);
    EXPECT_EQ(Column(AddressList(w), 0),
              ExpectedAddresses(demo::CatalogueFilmPage(last, ctx().program.sites), false));
}

TEST_F(CatalogueAddresses, AFilmWithoutReadyAddressesShowsTheWaitThenItsTorrents) {
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) { return p.scriptAddresses.empty(); });
    ASSERT_GE(at.row, 0);
    EXPECT_TRUE(OpenAndWatchTopAddress(w, at.row).contains(Ui(kNoReadyAddress)));
    EXPECT_EQ(Column(AddressList(w), 0), ExpectedAddresses(at.page, true));
}

TEST_F(CatalogueAddresses, BothKindsPutTheTorrentsAboveTheReadyAddresses) {
    LibraryWindow* w = OpenLibrary();
    const Located at =
        Locate(w, [](const auto& p) { return p.scriptAddresses.size() >= 2 && p.torrents.size() >= 2; });
    ASSERT_GE(at.row, 0);
    Click(BothBox(w));
    ASSERT_TRUE(BothBox(w)->isChecked());
    EXPECT_TRUE(OpenAndWatchTopAddress(w, at.row).contains(Ui(kOtherKind)));
    EXPECT_EQ(Column(AddressList(w), 0), ExpectedAddresses(at.page, true));
}

TEST_F(CatalogueAddresses, PreSaveAddsTheNameCutFromTheAddressOnTop) {
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) {
        return !p.scriptAddresses.empty() &&
               std::all_of(p.scriptAddresses.begin(), p.scriptAddresses.end(), Tagged);
    });
    ASSERT_GE(at.row, 0);
    OpenFilmAndSelect(w, at, 0);
    const std::string& link = at.page.scriptAddresses.back();  // on top
    MenuItem(w, "加入预存")->trigger();
    ASSERT_TRUE(ctx().windows.records);
    EXPECT_TRUE(ctx().windows.records->isVisible());
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, NameIn(link));
    EXPECT_FALSE(records[0].first.isEmpty());
    EXPECT_EQ(records[0].second, U(link));
}

TEST_F(CatalogueAddresses, AddAllAddsEveryTaggedAddressInReverseOrder) {
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) {
        return p.scriptAddresses.size() >= 2 &&
               !std::all_of(p.scriptAddresses.begin(), p.scriptAddresses.end(), Tagged);
    });
    ASSERT_GE(at.row, 0);
    OpenFilmAndSelect(w, at, 0);
    MenuItem(w, "添加全部")->trigger();
    // The list shows the addresses last on top; each record goes on top, so
    // the records read in page order. The address without a tag is left out.
    std::vector<std::pair<QString, QString>> expected;
    for (const std::string& a : at.page.scriptAddresses)
        if (Tagged(a)) expected.emplace_back(NameIn(a), U(a));
    EXPECT_EQ(Records(), expected);
}

TEST_F(CatalogueAddresses, AddAllWithoutASelectedRowAddsNothing) {
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) { return !p.scriptAddresses.empty(); });
    ClickRow(FilmList(w), at.row);
    ASSERT_GT(AddressList(w)->topLevelItemCount(), 0);
    AddressList(w)->clearSelection();
    MenuItem(w, "添加全部")->trigger();
    MenuItem(w, "加入预存")->trigger();
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(!ctx().windows.records || !ctx().windows.records->isVisible());
}

TEST_F(CatalogueAddresses, ARightClickOnARowOpensTheMenu) {
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) { return !p.scriptAddresses.empty(); });
    ClickRow(FilmList(w), at.row);
    QTreeWidget* list = AddressList(w);
    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, onRow);
    // The window system follows a right click with a context-menu request.
    QContextMenuEvent request(QContextMenuEvent::Mouse, onRow, list->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(list->viewport(), &request);
    ASSERT_TRUE(WaitFor([&] { return Menu(w)->isVisible(); }, 2000));
    Menu(w)->close();
    ASSERT_TRUE(WaitFor([&] { return !Menu(w)->isVisible(); }, 2000));

    const QPoint belowRows(10, list->viewport()->height() - 3);
    ASSERT_EQ(list->itemAt(belowRows), nullptr);
    QContextMenuEvent away(QContextMenuEvent::Mouse, belowRows, list->viewport()->mapToGlobal(belowRows));
    // The request is handled inside sendEvent, and a menu it opened would be
    // visible on return: nothing later can change the answer.
    QApplication::sendEvent(list->viewport(), &away);
    EXPECT_FALSE(Menu(w)->isVisible()) << "only a row has the menu";

    QStringList items;
    for (QAction* a : Menu(w)->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{Ui("加入预存"), Ui("添加全部"), Ui("种子搜索"), Ui("外部播放器播放")}));
}

TEST_F(CatalogueAddresses, TorrentSearchOpensTheTorrentWindow) {
    LibraryWindow* w = OpenLibrary();
    MenuItem(w, "种子搜索")->trigger();
    ASSERT_TRUE(ctx().windows.torrent);
    EXPECT_TRUE(ctx().windows.torrent->isVisible());
}

TEST_F(CatalogueAddresses, ADoubleClickRecordsTheAddressAndPlaysItThroughTheCore) {
    EnsurePlayerWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(
        w, [](const auto& p) { return !p.scriptAddresses.empty() && Tagged(p.scriptAddresses.back()); });
    ASSERT_GE(at.row, 0);
    ClickRow(FilmList(w), at.row);
    const std::string& link = at.page.scriptAddresses.back();
    DoubleClickRow(AddressList(w), 0);
    const auto records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], std::make_pair(NameIn(link), U(link)));
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 20000));
    EXPECT_EQ(demoSites().receivedLinks(1).back(), link);
}

TEST_F(CatalogueAddresses, ADoubleClickOnATorrentPagePlaysItsThunderLinkWithoutARecord) {
    EnsurePlayerWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) { return p.scriptAddresses.empty(); });
    ASSERT_GE(at.row, 0);
    ClickRow(FilmList(w), at.row);
    DoubleClickRow(AddressList(w), 0);
    EXPECT_TRUE(Records().empty()) << "a torrent page carries no title tag";
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 20000));
    EXPECT_EQ(demoSites().receivedLinks(1).back().rfind("thunder://", 0), 0u);
}

// The address after a played one, in the film page's order, and that a
// double-click says which address it played.
TEST_F(CatalogueAddresses, TheNextAddressIsTheOneThePageListsAfterIt) {
    EnsurePlayerWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(w, [](const auto& p) { return p.scriptAddresses.size() >= 3; });
    ASSERT_GE(at.row, 0);
    ClickRow(FilmList(w), at.row);
    // The program's addresses are GBK, as the site writes them.
    std::vector<std::string> links;
    for (const std::string& utf8 : at.page.scriptAddresses) links.push_back(ToGbk(U(utf8)));
    for (std::size_t i = 0; i + 1 < links.size(); ++i)
        EXPECT_EQ(w->NextPlayAddressAfter(links[i]), links[i + 1]) << i;
    EXPECT_EQ(w->NextPlayAddressAfter(links.back()), std::nullopt);
    EXPECT_EQ(w->NextPlayAddressAfter("http://127.0.0.1/not-listed.rmvb"), std::nullopt);

    std::vector<std::string> played;
    QObject::connect(w, &LibraryWindow::playRequested, w, [&](const std::string& link) { played.push_back(link); });
    DoubleClickRow(AddressList(w), static_cast<int>(links.size()) - 1);  // the page's first, at the bottom
    EXPECT_EQ(played, std::vector<std::string>{links.front()});
}

// "外部播放器播放" hands the address to the outside player and records it
// as a double-click does, without playing it in the core.
TEST_F(CatalogueAddresses, OutsidePlayerGetsTheAddressAndItIsRecordedAsPlayed) {
    DesktopStandIns standIns;
    standIns.AddPlayer(QStringLiteral("mpv"));
    EnsurePlayerWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    const Located at = Locate(
        w, [](const auto& p) { return !p.scriptAddresses.empty() && Tagged(p.scriptAddresses.back()); });
    ASSERT_GE(at.row, 0);
    OpenFilmAndSelect(w, at, 0);
    const std::string& link = at.page.scriptAddresses.back();
    MenuItem(w, "外部播放器播放")->trigger();
    const auto arguments = standIns.WaitForArguments(QStringLiteral("mpv"));
    ASSERT_TRUE(arguments) << "mpv was not started";
    EXPECT_EQ(*arguments, (std::vector<std::string>{"--", link}));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], std::make_pair(NameIn(link), U(link)));
    EXPECT_TRUE(ctx().windows.records->isVisible());
    EXPECT_TRUE(demoSites().receivedLinks(1).empty());
}

}  // namespace
}  // namespace xinglan::test
