// The whole-region harvest of the Library window against the demo catalogue.

#include "catalogue_test_base.h"

#include <QMessageBox>
#include <functional>
#include <set>

#include "net/fetch_ahead.h"

namespace xinglan::test {
namespace {

// The films a harvest of `region` over the category of `tab` lists, in the
// order it finds them; it reads whole pages until 999 or more are found.
std::vector<demo::DemoFilm> ExpectedHarvest(int tab, const std::string& regionUtf8) {
    std::vector<demo::DemoFilm> found;
    for (int page = 1; found.size() < 999; ++page) {
        const auto films = demo::CatalogueFilms(tab, page);
        if (films.empty()) break;
        for (const auto& f : films)
            if (f.region.find(regionUtf8) != std::string::npos) found.push_back(f);
    }
    return found;
}

class CatalogueHarvest : public LibraryTestBase {
protected:
    // Ticks "获取此地区所有" and answers its question.
    void Arm(LibraryWindow* w, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        auto box = AnswerNextMessageBox(answer);
        ClickBox(HarvestBox(w));
        ASSERT_TRUE(WaitFor([&] { return box->seen; }));
        EXPECT_EQ(box->text,
                  Ui("勾选此功能将获取所有符合地区的电影或者电视剧（数据庞大可能会造成电脑卡住）是否勾选"));
    }

    static void ChooseRegion(LibraryWindow* w, const char* regionUtf8) {
        const int index = RegionCombo(w)->findText(Ui(regionUtf8));
        ASSERT_GE(index, 0);
        RegionCombo(w)->setCurrentIndex(index);
    }

    // The film list holds `films`, the last found on top, numbered from the bottom.
    static void ExpectRows(LibraryWindow* w, const std::vector<demo::DemoFilm>& films) {
        QTableView* list = FilmList(w);
        const int n = static_cast<int>(films.size());
        ASSERT_EQ(RowCount(list), n);
        for (int row = 0; row < n; ++row) {
            const demo::DemoFilm& f = films[static_cast<std::size_t>(n - 1 - row)];
            ASSERT_EQ(Cell(list, row, 0), QString::number(n - row)) << row;
            ASSERT_EQ(Cell(list, row, 1), U(f.title)) << row;
            ASSERT_EQ(Cell(list, row, 2), U(f.region)) << row;
            ASSERT_EQ(Cell(list, row, 4), U(f.pageAddress)) << row;
        }
    }

    static int PageIdOfRow(QTableView* list, int row) {
        const QString address = Cell(list, row, 4);  // "/film/<id>.html"
        return address.mid(6, address.indexOf('.') - 6).toInt() / 100000;
    }
};

TEST_F(CatalogueHarvest, AnsweringNoLeavesTheBoxUnticked) {
    LibraryWindow* w = OpenLibrary();
    Arm(w, QMessageBox::No);
    EXPECT_FALSE(HarvestBox(w)->isChecked());
    EXPECT_FALSE(RegionCombo(w)->isEnabled());
}

TEST_F(CatalogueHarvest, AnsweringYesArmsItAndFetchesNothingYet) {
    LibraryWindow* w = OpenLibrary();
    const auto before = CatalogueRequests().size();
    Arm(w);
    // Nothing to wait for: this is the room a wrongly started walk gets to
    // reach the site. A slow machine can only hide such a fault, never fail.
    Pump(100);
    EXPECT_TRUE(HarvestBox(w)->isChecked());
    EXPECT_TRUE(RegionCombo(w)->isEnabled());
    EXPECT_EQ(CatalogueRequests().size(), before);
    EXPECT_FALSE(w->HarvestRunning());

    ClickBox(HarvestBox(w));  // unticking disarms without a question
    EXPECT_FALSE(HarvestBox(w)->isChecked());
    EXPECT_FALSE(RegionCombo(w)->isEnabled());
}

TEST_F(CatalogueHarvest, ListsTheRegionsFilmsOfEveryPageAndAnnouncesTheEnd) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    ChooseRegion(w, "台湾");
    const auto expected = ExpectedHarvest(10, "台湾");
    ASSERT_FALSE(expected.empty());

    auto end = AnswerNextMessageBox(QMessageBox::Ok);
    PickTab(w, 10);  // 其他片
    ASSERT_TRUE(WaitFor([&] { return end->seen; }, 30000));
    EXPECT_EQ(end->text, Ui("已获取此地区所有"));
    ExpectRows(w, expected);

    const int pages = demo::CataloguePageCount(10);
    std::vector<std::string> walked;
    for (const auto& r : CatalogueRequests())
        if (r.rfind("/GvodHtml/14", 0) == 0) walked.push_back(r);
    // Every page once, then the one past the end; pages asked for ahead of
    // the end (at most three) are dropped.
    std::set<std::string> once(walked.begin(), walked.end());
    EXPECT_EQ(once.size(), walked.size());
    EXPECT_TRUE(once.contains("/GvodHtml/14.html"));
    for (int page = 2; page <= pages + 1; ++page)
        EXPECT_TRUE(once.contains("/GvodHtml/14_" + std::to_string(page) + ".html")) << page;
    EXPECT_LE(walked.size(), static_cast<std::size_t>(pages + 1 + kMaxPagesInFlight - 1));
    EXPECT_EQ(w->state().catalogPage, pages + 1);
    EXPECT_FALSE(w->HarvestRunning());
}

// The rows of 300 pages come faster than the window draws; at every moment
// the list is numbered from the bottom, holds every row of the pages before
// the page number the window keeps and none beyond it, and the end is
// announced only once all of them show.
TEST_F(CatalogueHarvest, RowsPouringInShowInOrderWithTheirPageAndBeforeTheEnd) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    ChooseRegion(w, "台湾");
    const int tab = 0;  // 电影
    const int pages = demo::CataloguePageCount(tab);
    std::vector<int> before(static_cast<std::size_t>(pages) + 2, 0);  // matches on the pages before each
    for (int page = 1; page <= pages; ++page) {
        int found = 0;
        for (const auto& f : demo::CatalogueFilms(tab, page)) found += f.region.find("台湾") != std::string::npos;
        before[static_cast<std::size_t>(page) + 1] = before[static_cast<std::size_t>(page)] + found;
    }
    const auto expected = ExpectedHarvest(tab, "台湾");
    ASSERT_EQ(static_cast<int>(expected.size()), before.back());
    ASSERT_GT(expected.size(), 500u) << "enough rows to arrive many at a time";

    QTableView* list = FilmList(w);
    int checks = 0;
    QStringList faults;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, w, [&] {
        ++checks;
        const int rows = RowCount(list);
        const int page = w->state().catalogPage;
        const int n = Cell(list, 0, 4).mid(6).section('.', 0, 0).toInt() % 100000;  // "/film/<id>.html"
        const int topPage = (n - 1) / demo::kCatalogueFilmsPerPage + 1;
        if (Cell(list, 0, 0) != QString::number(rows) || Cell(list, rows - 1, 0) != QStringLiteral("1") ||
            rows < before[static_cast<std::size_t>(page)] || topPage > page)
            faults << QStringLiteral("%1 rows, page %2, top row from page %3").arg(rows).arg(page).arg(topPage);
    });
    int rowsAnnounced = -1;
    struct ShowWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(o)) seen();
            return false;
        }
    } watch;
    watch.seen = [&] { rowsAnnounced = RowCount(list); };
    qApp->installEventFilter(&watch);
    auto end = AnswerNextMessageBox(QMessageBox::Ok);
    PickTab(w, tab);  // the current tab: picking it again starts the harvest
    const bool ended = WaitFor([&] { return end->seen; }, 60000);
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(ended);
    EXPECT_EQ(end->text, Ui("已获取此地区所有"));
    EXPECT_EQ(rowsAnnounced, static_cast<int>(expected.size()));
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
    ExpectRows(w, expected);
    EXPECT_EQ(w->state().catalogPage, pages + 1);
}

TEST_F(CatalogueHarvest, ARegionWithoutFilmsWalksToTheEndAndListsNothing) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    ChooseRegion(w, "欧美");
    ASSERT_TRUE(ExpectedHarvest(10, "欧美").empty());
    auto end = AnswerNextMessageBox(QMessageBox::Ok);
    PickTab(w, 10);
    ASSERT_TRUE(WaitFor([&] { return end->seen; }, 30000));
    EXPECT_EQ(RowCount(FilmList(w)), 0);
    EXPECT_EQ(CountRequests("/GvodHtml/14_" + std::to_string(demo::CataloguePageCount(10)) + ".html"), 1u);
}

TEST_F(CatalogueHarvest, APageThatCannotBeReadEndsWithTheFailureTextAndKeepsTheRows) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    ChooseRegion(w, "台湾");
    std::vector<demo::DemoFilm> expected;
    for (int page = 1; page <= 4; ++page)
        for (const auto& f : demo::CatalogueFilms(10, page))
            if (f.region.find("台湾") != std::string::npos) expected.push_back(f);
    ASSERT_FALSE(expected.empty());

    demoSites().pace(demo::Site::Catalogue).BreakOff("/GvodHtml/14_5.html");
    demoSites().SetDelay(20);  // a site far away: pages are asked for ahead
    auto end = AnswerNextMessageBox(QMessageBox::Ok);
    PickTab(w, 10);  // 其他片
    const bool seen = WaitFor([&] { return end->seen; }, 30000);
    demoSites().pace(demo::Site::Catalogue).ClearBreakOffs();
    demoSites().SetDelay(0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(end->text, Ui("读取数据失败，请关闭软件多试几次"));
    EXPECT_EQ(end->icon, QMessageBox::NoIcon);
    ExpectRows(w, expected);
    EXPECT_EQ(w->state().catalogPage, 5);
    EXPECT_FALSE(w->HarvestRunning());
}

TEST_F(CatalogueHarvest, StopsAfterThePageThatReaches999) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    const auto expected = ExpectedHarvest(0, "大陆");
    ASSERT_GE(expected.size(), 999u);
    ASSERT_LT(expected.size(), 999u + demo::kCatalogueFilmsPerPage);

    auto end = AnswerNextMessageBox(QMessageBox::Ok);
    PickTab(w, 0);  // the current tab: picking it again starts the harvest
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) >= static_cast<int>(expected.size()); },
                        120000));
    ASSERT_TRUE(WaitFor([&] { return !w->HarvestRunning(); }));
    Pump(300);  // time for a row too many to arrive, if the harvest went on
    ExpectRows(w, expected);
    // The answerer takes this probe unless the harvest showed a box of its own first.
    QMessageBox::information(w, QString(), QStringLiteral("probe"));
    EXPECT_EQ(end->text, QStringLiteral("probe")) << "only the category's end is announced";
    // Pages asked for ahead of the last one read are dropped; none is asked
    // for beyond them.
    EXPECT_EQ(CountRequests("/GvodHtml/15_" + std::to_string(w->state().catalogPage + kMaxPagesInFlight - 1) +
                            ".html"),
              0u);
}

TEST_F(CatalogueHarvest, UntickingStopsAtOnceKeepsTheRowsAndAddsNoneAfter) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 80;
    PickTab(w, 1);  // 电视剧: 120 pages
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) >= 10; }, 30000));
    ASSERT_TRUE(w->HarvestRunning());

    ClickBox(HarvestBox(w));
    const int kept = RowCount(FilmList(w));
    const std::size_t requests = CatalogueRequests().size();
    EXPECT_FALSE(HarvestBox(w)->isChecked());
    EXPECT_FALSE(RegionCombo(w)->isEnabled());
    EXPECT_FALSE(w->HarvestRunning());
    Pump(800);
    EXPECT_EQ(RowCount(FilmList(w)), kept);
    EXPECT_LE(CatalogueRequests().size(), requests + kMaxPagesInFlight) << "at most the pages already asked for";
    EXPECT_EQ(Cell(FilmList(w), 0, 0), QString::number(kept));
    EXPECT_EQ(Cell(FilmList(w), kept - 1, 0), QStringLiteral("1"));
}

TEST_F(CatalogueHarvest, ANonHarvestableTabDisarmsAndListsItsFirstPage) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    PickTab(w, 11);  // 国产剧
    EXPECT_FALSE(HarvestBox(w)->isChecked());
    EXPECT_FALSE(RegionCombo(w)->isEnabled());
    EXPECT_FALSE(w->HarvestRunning());
    const auto films = demo::CatalogueFilms(11, 1);
    ASSERT_EQ(RowCount(FilmList(w)), static_cast<int>(films.size()));
    EXPECT_EQ(Cell(FilmList(w), 0, 1), U(films.back().title));
    EXPECT_EQ(CatalogueRequests().back(), "/GvodHtml/9.html");
}

TEST_F(CatalogueHarvest, PickingAnotherTabStopsTheRunningHarvestFirst) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 40;
    PickTab(w, 1);  // 电视剧, page id 16
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) >= 3; }, 30000));
    PickTab(w, 3);  // 动作片, page id 1
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) >= 3; }, 30000));
    Pump(400);
    ClickBox(HarvestBox(w));
    const int n = RowCount(FilmList(w));
    for (int row = 0; row < n; ++row) {
        ASSERT_EQ(PageIdOfRow(FilmList(w), row), 1) << "row " << row << " comes from the first harvest";
        ASSERT_EQ(Cell(FilmList(w), row, 0), QString::number(n - row));
    }
}

TEST_F(CatalogueHarvest, PagingStopsTheRunningHarvest) {
    LibraryWindow* w = OpenLibrary();
    Arm(w);
    demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 40;
    PickTab(w, 1);
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) >= 3; }, 30000));
    const int next = w->state().catalogPage + 1;
    NextButton(w)->click();  // no event may slip in between reading the page and the click
    EXPECT_FALSE(w->HarvestRunning());
    Settle(w);
    const auto films = demo::CatalogueFilms(1, next);
    ASSERT_EQ(RowCount(FilmList(w)), static_cast<int>(films.size()));
    EXPECT_EQ(Cell(FilmList(w), 0, 4), U(films.back().pageAddress));
}

}  // namespace
}  // namespace xinglan::test
