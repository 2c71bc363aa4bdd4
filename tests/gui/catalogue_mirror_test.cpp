// A catalogue that moved: its first address is dead and its mirror answers.
// Listing, search and harvest work, the dead address costs at most one
// time-out, and the mirror is kept for the next start.

#include <QLineEdit>
#include <QMessageBox>

#include "catalogue_test_base.h"
#include "net/mirrors.h"
#include "support/file_bytes.h"
#include "support/raw_server.h"
#include "ui/site_setup.h"

namespace xinglan::test {
namespace {

using namespace std::chrono_literals;

class CatalogueMirror : public LibraryTestBase {
protected:
    void TearDown() override {
        SetMirrorGroups({});
        SetMirrorTiming(kMirrorAnswerLimit, kMirrorRestPeriod);
        LibraryTestBase::TearDown();
    }

    // The catalogue at `dead` first, the demo catalogue as its mirror.
    std::string MoveCatalogue(const std::string& dead) {
        const std::string live = ctx().program.sites.catalogueBase;
        SetSite(ctx().program.sites, "catalogue", dead + " " + live, {SiteSource::Kind::UserFile, 1});
        ctx().program.siteFiles.mirrorsFile = tempDir() / "sites-mirrors";
        UseMirrors(ctx().program.sites, ctx().program.siteFiles.mirrorsFile);
        return live;
    }

    // Listing, search and harvest through the moved catalogue.
    void BrowseSearchAndHarvest() {
        LibraryWindow* w = OpenLibrary();
        const auto page1 = demo::CatalogueFilms(0, 1);
        ASSERT_TRUE(
            WaitFor([&] { return RowCount(FilmList(w)) == static_cast<int>(page1.size()); }));
        EXPECT_EQ(Cell(FilmList(w), 0, 1), U(page1.back().title));

        const auto hits = demo::CatalogueSearch("中");
        KeywordEdit(w)->setText(U("中"));
        Click(SearchButton(w));
        ASSERT_TRUE(
            WaitFor([&] { return w->state().searchMode && Cell(FilmList(w), 0, 1) == U(hits[0].title); }));

        auto ask = AnswerNextMessageBox(QMessageBox::Yes);
        ClickBox(HarvestBox(w));
        ASSERT_TRUE(WaitFor([&] { return ask->seen; }));
        RegionCombo(w)->setCurrentIndex(RegionCombo(w)->findText(Ui("台湾")));
        auto end = AnswerNextMessageBox(QMessageBox::Ok);
        PickTab(w, 10);
        ASSERT_TRUE(WaitFor([&] { return end->seen; }, 60000));
        EXPECT_EQ(end->text, Ui("已获取此地区所有"));
        EXPECT_GT(RowCount(FilmList(w)), 0);
    }
};

TEST_F(CatalogueMirror, AFirstAddressRefusingConnectionsGivesWayToTheMirror) {
    // A port nothing listens on any more.
    int port = 0;
    {
        RawServer gone({RawReply::Ok("")});
        port = gone.port();
    }
    const std::string dead = "http://127.0.0.1:" + std::to_string(port);
    const std::string live = MoveCatalogue(dead);
    BrowseSearchAndHarvest();
    EXPECT_EQ(testing_support::ReadFileBytes(ctx().program.siteFiles.mirrorsFile), dead + " " + live + "\n");
}

TEST_F(CatalogueMirror, AFirstAddressThatNeverAnswersCostsOneTimeOutInAll) {
    SetMirrorTiming(1500ms, kMirrorRestPeriod);
    RawServer silent({RawReply().Hang()});
    MoveCatalogue(silent.Url(""));
    BrowseSearchAndHarvest();
    // The listing waited once on it; the search and the harvest went to the
    // mirror in use.
    EXPECT_EQ(silent.ConnectionCount(), 1u);
}

}  // namespace
}  // namespace xinglan::test
