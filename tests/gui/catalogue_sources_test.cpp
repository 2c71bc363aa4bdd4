// The Library window reading resource sites: a site's classes and pages,
// its keyword search, a film's lines and their play, and every site at once.

#include "catalogue_test_base.h"

#include <QLabel>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "records/record_store.h"
#include "support/http_fixture.h"
#include "support/raw_server.h"
#include "text/text.h"
#include "ui/film_list_model.h"
#include "ui/records_window.h"
#include "ui/windows.h"

namespace xinglan::test {
namespace {

// One film as the fake site holds it; its strings go into the JSON byte for byte, so the UTF-8
// here is what the window receives, and the play fields are sent only in detail answers.
struct SiteFilm {
    int id;
    int classId;
    std::string name;  // UTF-8
    std::string area;
    std::string actor;
    std::string playFrom;
    std::string playUrl;
};

// A MacCMS site on loopback answering JSON: two classes, three films a page.
class MacCmsSite {
public:
    // The handler runs on the fixture's server thread and reads closed and delayMs at each
    // request, so tests set them right after construction, before the window asks; requests_
    // counts every request, refused ones too.
    explicit MacCmsSite(std::vector<SiteFilm> films) : films_(std::move(films)) {
        site_.server().Get("/api.php/provide/vod/", [this](const httplib::Request& req, httplib::Response& res) {
            requests_.fetch_add(1);
            if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // A closed site still answers, but with a page that is not JSON, which the window has
            // to treat as giving no data.
            if (closed) {
                res.set_content("closed", "text/html");
                return;
            }
            res.set_content(Answer(req), "application/json");
        });
        site_.Start();
    }
    std::string Api() const { return site_.Url("/api.php/provide/vod/"); }

    bool ignoresWd = false;
    bool closed = false;
    int delayMs = 0;
    std::atomic<int> requests_{0};

private:
    // Escapes only quotes and backslashes; the test strings hold no control characters, so the
    // result stays valid JSON.
    static std::string Quote(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    // A list answer carries id, class, name, area and actor; detail adds the play lines the window
    // needs for the address list.
    std::string Film(const SiteFilm& f, bool detail) const {
        std::string out = "{\"vod_id\":" + std::to_string(f.id) + ",\"type_id\":" + std::to_string(f.classId) +
                          ",\"vod_name\":" + Quote(f.name) + ",\"vod_area\":" + Quote(f.area) +
                          ",\"vod_actor\":" + Quote(f.actor);
        if (detail) out += ",\"vod_play_from\":" + Quote(f.playFrom) + ",\"vod_play_url\":" + Quote(f.playUrl);
        return out + "}";
    }
    // Answers the two actions the window uses: detail picks the film whose id equals ids exactly,
    // and videolist filters by class t and keyword wd; any other ac gives an empty list with the
    // class table.
    std::string Answer(const httplib::Request& req) const {
        const std::string ac = req.get_param_value("ac");
        std::vector<const SiteFilm*> chosen;
        bool detail = false;
        if (ac == "detail") {
            detail = true;
            for (const SiteFilm& f : films_)
                if (std::to_string(f.id) == req.get_param_value("ids")) chosen.push_back(&f);
        } else if (ac == "videolist") {
            const std::string t = req.get_param_value("t");
            const std::string wd = req.get_param_value("wd");
            for (const SiteFilm& f : films_) {
                if (!t.empty() && std::to_string(f.classId) != t) continue;
                // The keyword match is a byte search in the UTF-8 name; with ignoresWd set every
                // film of the class passes.
                if (!wd.empty() && !ignoresWd && f.name.find(wd) == std::string::npos) continue;
                chosen.push_back(&f);
            }
        }
        // Pages count from 1, and a pg of 0 or below is read as 1.
        const int pg = req.has_param("pg") ? std::max(1, std::stoi(req.get_param_value("pg"))) : 1;
        const int total = static_cast<int>(chosen.size());
        // Three films a page, rounded up and never below one: seven class-1 films give (7+2)/3 = 3
        // pages, page 3 holding only the seventh; an empty result still reports one page.
        const int pageCount = std::max(1, (total + 2) / 3);
        std::string list;
        // Page pg covers indexes (pg-1)*3 to pg*3-1, cut at total, so a page past the end lists
        // nothing.
        for (int i = (pg - 1) * 3; i < total && i < pg * 3; ++i)
            list += (list.empty() ? "" : ",") + Film(*chosen[static_cast<std::size_t>(i)], detail);
        // The class table is always the same two classes, whatever was asked; these become the
        // window's tabs.
        return "{\"code\":1,\"msg\":\"ok\",\"page\":" + std::to_string(pg) + ",\"pagecount\":" +
               std::to_string(pageCount) + ",\"limit\":\"3\",\"total\":" + std::to_string(total) + ",\"list\":[" +
               list + "],\"class\":[{\"type_id\":1,\"type_name\":\"电影\"},{\"type_id\":2,\"type_name\":\"电视剧\"}]}";
    }

    std::vector<SiteFilm> films_;
    HttpFixture site_;
};

// Eight films: seven of class 1, enough for three pages, and one of class 2 for the second tab.
std::vector<SiteFilm> SevenFilms() {
    std::vector<SiteFilm> films = {
        {11, 1, "龙门客栈", "中国大陆", "林青霞", "", ""},
        {12, 1, "长江七号", "中国香港", "周星驰", "", ""},
        {13, 1, "龙猫", "日本", "糸井重里", "", ""},
        {14, 1, "花样年华", "中国香港", "梁朝伟", "", ""},
        {15, 1, "卧虎藏龙", "中国大陆", "周润发", "", ""},
        {16, 1, "英雄", "中国大陆", "李连杰", "", ""},
        {17, 1, "霸王别姬", "中国大陆", "张国荣", "", ""},
        {21, 2, "琅琊榜", "中国大陆", "胡歌", "", ""},
    };
    // A share-page line first, the direct line second, as sites give them.
    films[0].playFrom = "分享$$$高清";
    // Lines are split by $$$, episodes by #, and an episode's name from its address by $; the
    // trailing # leaves an empty piece, which the lines test shows is not listed.
    films[0].playUrl =
        "第1集$https://share.example/a1#第2集$https://share.example/a2$$$"
        "第1集$http://127.0.0.1:1/v/1.m3u8#第2集$http://127.0.0.1:1/v/2.m3u8#";
    // Every other film gets one direct line of one episode whose address carries the film's id.
    for (std::size_t i = 1; i < films.size(); ++i) {
        films[i].playFrom = "高清";
        films[i].playUrl = "正片$http://127.0.0.1:1/v/" + std::to_string(films[i].id) + ".mp4";
    }
    return films;
}

class CatalogueSources : public LibraryTestBase {
protected:
    QComboBox* Sources(LibraryWindow* w) { return LibraryPart<QComboBox>(w, "资源站"); }
    QLabel* Status(LibraryWindow* w) { return LibraryPart<QLabel>(w, "状态"); }

    // The window keeps site names in GBK, so the UTF-8 name is converted here; every site in these
    // tests gets true as its third field.
    static Sites::ResourceSite Site(const char* utf8Name, const std::string& api) {
        return {Gbk(utf8Name), api, true};
    }

    // Changing the source starts a load that returns at once, so the step waits for both lists to
    // settle before the test reads them.
    void Choose(LibraryWindow* w, int index) {
        Sources(w)->setCurrentIndex(index);
        Settle(w);
    }

    // Tab captions in order, read through the shared helper of the same name.
    static std::vector<QString> Tabs(LibraryWindow* w) {
        std::vector<QString> out;
        for (int i = 0; i < test::Tabs(w)->count(); ++i) out.push_back(test::Tabs(w)->tabText(i));
        return out;
    }
};

TEST_F(CatalogueSources, ASourceListsItsClassesAndAClassPageTaggedWithTheSite) {
    MacCmsSite site(SevenFilms());
    ctx().program.sites.resourceSites = {Site("甲站", site.Api())};
    LibraryWindow* w = OpenLibrary();
    // The box holds the build's catalogue first, each configured site next and the every-site
    // entry last, so one site gives three items.
    ASSERT_EQ(Sources(w)->count(), 3);
    EXPECT_EQ(Sources(w)->itemText(0), Ui("片库"));
    EXPECT_EQ(Sources(w)->itemText(1), Ui("甲站"));
    EXPECT_EQ(Sources(w)->itemText(2), Ui("全部资源站"));
    // The catalogue shows five columns; a site's listing adds a sixth naming the site.
    EXPECT_EQ(FilmList(w)->model()->columnCount(), 5);

    Choose(w, 1);
    EXPECT_EQ(Tabs(w), (std::vector<QString>{Ui("电影"), Ui("电视剧")}));
    QTableView* list = FilmList(w);
    ASSERT_EQ(list->model()->columnCount(), 6);
    EXPECT_EQ(list->model()->headerData(5, Qt::Horizontal).toString(), Ui("资源站"));
    EXPECT_EQ(Column(list, 1), (std::vector<QString>{Ui("龙门客栈"), Ui("长江七号"), Ui("龙猫")}));
    // Column 0 numbers rows from 1, not the site's film ids.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(Cell(list, 0, 2), Ui("中国大陆"));
    EXPECT_EQ(Cell(list, 0, 3), Ui("林青霞"));
    // The fifth column holds the film's detail address on the site, hence the ac=detail query.
    EXPECT_TRUE(Cell(list, 0, 4).contains("ac=detail")) << Cell(list, 0, 4).toStdString();
    EXPECT_EQ(Column(list, 5), (std::vector<QString>(3, Ui("甲站"))));

    // The second tab is class 2, whose only film is 琅琊榜.
    PickTab(w, 1);
    EXPECT_EQ(Column(list, 1), std::vector<QString>{Ui("琅琊榜")});

    // Back to the build's catalogue: its tabs and page 1 of 电影, as before.
    Choose(w, 0);
    EXPECT_EQ(test::Tabs(w)->count(), kCategoryCount);
    EXPECT_EQ(list->model()->columnCount(), 5);
    // Returning reloads the demo catalogue's first category page, so its row count and last title
    // match demo::CatalogueFilms(0, 1).
    ASSERT_EQ(RowCount(list), static_cast<int>(demo::CatalogueFilms(0, 1).size()));
    EXPECT_EQ(Cell(list, 0, 1), U(demo::CatalogueFilms(0, 1).back().title));
}

TEST_F(CatalogueSources, PagingFollowsThePageCount) {
    MacCmsSite site(SevenFilms());
    ctx().program.sites.resourceSites = {Site("甲站", site.Api())};
    LibraryWindow* w = OpenLibrary();
    Choose(w, 1);
    QTableView* list = FilmList(w);
    // Each Next asks the site for the following pg; Click waits until it is listed.
    Click(NextButton(w));
    EXPECT_EQ(Column(list, 1), (std::vector<QString>{Ui("花样年华"), Ui("卧虎藏龙"), Ui("英雄")}));
    Click(NextButton(w));
    EXPECT_EQ(Column(list, 1), std::vector<QString>{Ui("霸王别姬")});
    EXPECT_EQ(w->state().catalogPage, 3);
    // Taking the count here shows that at the last page Next sends the site no request.
    const int asked = site.requests_.load();
    Click(NextButton(w));  // page 3 of 3: nowhere to go
    EXPECT_EQ(w->state().catalogPage, 3);
    EXPECT_EQ(site.requests_.load(), asked);
    EXPECT_EQ(Column(list, 1), std::vector<QString>{Ui("霸王别姬")});
    Click(PrevButton(w));
    Click(PrevButton(w));
    EXPECT_EQ(w->state().catalogPage, 1);
    EXPECT_EQ(Cell(list, 0, 1), Ui("龙门客栈"));
    Click(PrevButton(w));  // page 1: nowhere to go
    EXPECT_EQ(w->state().catalogPage, 1);
}

// Many sites answer their latest films whatever wd says: only the films
// whose name holds the keyword are listed, from the one site as the other.
TEST_F(CatalogueSources, ASearchKeepsOnlyFilmsNamedWithTheKeyword) {
    // Both sites hold the same films; only the second lists them whatever the keyword.
    MacCmsSite honours(SevenFilms());
    MacCmsSite ignores(SevenFilms());
    ignores.ignoresWd = true;
    ctx().program.sites.resourceSites = {Site("甲站", honours.Api()), Site("乙站", ignores.Api())};
    LibraryWindow* w = OpenLibrary();
    // Index 1 is 甲站 and 2 is 乙站, since the catalogue sits at 0.
    for (const int index : {1, 2}) {
        SCOPED_TRACE(index == 1 ? "site honours wd" : "site ignores wd");
        Choose(w, index);
        KeywordEdit(w)->setText(Ui("龙"));
        Click(SearchButton(w));
        EXPECT_TRUE(w->state().searchMode);
        const std::vector<QString> names = Column(FilmList(w), 1);
        for (const QString& name : names) EXPECT_TRUE(name.contains(Ui("龙"))) << name.toStdString();
        // The site that ignores wd answers its first three films, two of them named so.
        EXPECT_EQ(names.size(), index == 1 ? 3u : 2u);
    }
}

TEST_F(CatalogueSources, AFilmsLinesListDirectMediaFirstEpisodeByEpisode) {
    MacCmsSite site(SevenFilms());
    ctx().program.sites.resourceSites = {Site("甲站", site.Api())};
    LibraryWindow* w = OpenLibrary();
    Choose(w, 1);
    // Clicking the first film, 龙门客栈, fetches its detail and fills the address list.
    ClickRow(FilmList(w), 0);
    // The 高清 line comes first though the site gives it second, each entry named by line then
    // episode.
    EXPECT_EQ(Column(AddressList(w), 0),
              (std::vector<QString>{Ui("高清 第1集"), Ui("高清 第2集"), Ui("分享 第1集"), Ui("分享 第2集")}));
    // The next episode is looked up within one line only, so the last episode of 高清 has none.
    EXPECT_EQ(w->NextPlayAddressAfter("http://127.0.0.1:1/v/1.m3u8"), "http://127.0.0.1:1/v/2.m3u8");
    EXPECT_EQ(w->NextPlayAddressAfter("http://127.0.0.1:1/v/2.m3u8"), std::nullopt);  // not across lines
    // The record name joins film and episode names, in GBK.
    EXPECT_EQ(w->RecordNameOf("http://127.0.0.1:1/v/2.m3u8"), Gbk("龙门客栈 第2集"));
}

TEST_F(CatalogueSources, PlayingADirectLineRecordsTheFilmAndEpisode) {
    MacCmsSite site(SevenFilms());
    ctx().program.sites.resourceSites = {Site("甲站", site.Api())};
    EnsurePlayerWindow(ctx());
    LibraryWindow* w = OpenLibrary();
    Choose(w, 1);
    ClickRow(FilmList(w), 0);
    std::vector<std::string> played;
    // The connection's context is w, so the lambda is dropped with the window.
    QObject::connect(w, &LibraryWindow::playRequested, w, [&](const std::string& link) { played.push_back(link); });
    // Row 0 is 高清 第1集, the direct line's first episode.
    DoubleClickRow(AddressList(w), 0);
    EXPECT_EQ(played, std::vector<std::string>{"http://127.0.0.1:1/v/1.m3u8"});
    // Playing writes exactly one record at the top of the records home, with film-and-episode name
    // and the played address.
    const auto entry = RecordAtRow(ctx().recordsHome, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(FromGbk(entry->name), Ui("龙门客栈 第1集"));
    EXPECT_EQ(entry->playAddress, "http://127.0.0.1:1/v/1.m3u8");
    EXPECT_FALSE(RecordAtRow(ctx().recordsHome, 1));
}

TEST_F(CatalogueSources, ASiteThatGivesNoDataIsSaidInWords) {
    MacCmsSite site(SevenFilms());
    site.closed = true;
    ctx().program.sites.resourceSites = {Site("甲站", site.Api())};
    LibraryWindow* w = OpenLibrary();
    // The answer is armed before the source changes, and the test waits for the box itself rather
    // than settling, since the message comes out of the load.
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Sources(w)->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return box->seen; }));
    // The message names the site by its configured name.
    EXPECT_EQ(box->text, Ui("资源站 甲站 没有给出影片数据"));
    EXPECT_EQ(RowCount(FilmList(w)), 0);
}

// The answering sites' rows are listed while a silent one is still awaited;
// once it has timed out the status line names it.
TEST_F(CatalogueSources, EverySiteAtOnceShowsTheAnswersAndNamesTheSilentSite) {
    // Four sites for the every-site search: one quick, one 300 ms slow, one that never answers and
    // one that answers without JSON.
    MacCmsSite fast(SevenFilms());
    MacCmsSite slow(SevenFilms());
    slow.delayMs = 300;
    MacCmsSite refusing(SevenFilms());
    refusing.closed = true;
    // The raw server holds the connection open without replying, so that site's request ends only
    // when the window gives up on it.
    RawServer silent({RawReply().Hang()});
    ctx().program.sites.resourceSites = {Site("甲站", fast.Api()), Site("乙站", slow.Api()),
                                         Site("丙站", silent.Url("/api.php/provide/vod/")),
                                         Site("丁站", refusing.Api())};
    LibraryWindow* w = OpenLibrary();
    // Four sites put the every-site entry at index 5; it has no classes, hence no tabs.
    Choose(w, 5);
    EXPECT_EQ(test::Tabs(w)->count(), 0);
    KeywordEdit(w)->setText(Ui("龙"));
    Click(SearchButton(w));
    QTableView* list = FilmList(w);
    // 龙门客栈, 龙猫 and 卧虎藏龙 from each answering site, same film twice.
    ASSERT_TRUE(WaitFor([&] { return RowCount(list) == 6; }));
    // All six rows are listed while the hanging site is still awaited, and the status stays empty
    // until the search ends.
    EXPECT_TRUE(w->SearchingEverySource()) << "the silent site is still awaited";
    EXPECT_TRUE(Status(w)->text().isEmpty());
    std::vector<QString> sites = Column(list, 5);
    EXPECT_EQ(std::count(sites.begin(), sites.end(), Ui("甲站")), 3);
    EXPECT_EQ(std::count(sites.begin(), sites.end(), Ui("乙站")), 3);
    // Row numbers run on across sites, 1 to 6, rather than restarting with each site's answer.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"1", "2", "3", "4", "5", "6"}));

    // The status appears only after the silent site times out, so this wait allows up to 15 s.
    ASSERT_TRUE(WaitFor([&] { return !Status(w)->text().isEmpty(); }, 15000));
    // The closed site answered but gave no films, so it is named with the silent one; the site
    // count covers only those that gave films.
    EXPECT_EQ(Status(w)->text(), Ui("6 部影片，来自 2 个资源站；未响应：丙站、丁站"));
    EXPECT_EQ(RowCount(list), 6);
}

TEST_F(CatalogueSources, ANewSearchOrTheCloseStopsTheOldOne) {
    MacCmsSite fast(SevenFilms());
    // Two hanging replies, one per search, so both searches leave that site awaited.
    RawServer silent({RawReply().Hang(), RawReply().Hang()});
    ctx().program.sites.resourceSites = {Site("甲站", fast.Api()),
                                         Site("丙站", silent.Url("/api.php/provide/vod/"))};
    LibraryWindow* w = OpenLibrary();
    // With two sites the every-site entry is index 3.
    Choose(w, 3);
    KeywordEdit(w)->setText(Ui("龙"));
    Click(SearchButton(w));
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) == 3; }));
    KeywordEdit(w)->setText(Ui("英雄"));
    Click(SearchButton(w));
    // The second search's rows replace the first's: one row, not four.
    ASSERT_TRUE(WaitFor([&] { return RowCount(FilmList(w)) == 1; }));
    EXPECT_EQ(Cell(FilmList(w), 0, 1), Ui("英雄"));
    // Closing must end the search within 2 s although the silent site still hangs, and leave no
    // status line.
    w->close();
    ASSERT_TRUE(WaitFor([&] { return !w->SearchingEverySource(); }, 2000)) << "the close left the search running";
    EXPECT_TRUE(Status(w)->text().isEmpty());
}

TEST_F(CatalogueSources, TheSpeedTestShowsEachSitesTimeInItsPlace) {
    MacCmsSite fast(SevenFilms());
    MacCmsSite refusing(SevenFilms());
    refusing.closed = true;
    // The site on port 1 is expected to give no answer, as 无响应 below shows.
    ctx().program.sites.resourceSites = {Site("甲站", fast.Api()),
                                         Site("丙站", "http://127.0.0.1:1/api.php/provide/vod/"),
                                         Site("丁站", refusing.Api())};
    LibraryWindow* w = OpenLibrary();
    // The speed test appends " · " and a result to each site's entry in the source box.
    Click(LibraryPart<QPushButton>(w, "测速"));
    // Each site's answer comes in its own time: wait for all three.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 1; i <= 3; ++i)
            if (!Sources(w)->itemText(i).contains(" · ")) return false;
        return true;
    }));
    // A site that answered with data shows its time in ms, one with no answer 无响应, one answering
    // without data 无数据; the every-site entry stays unchanged.
    EXPECT_TRUE(Sources(w)->itemText(1).startsWith(Ui("甲站 · "))) << Sources(w)->itemText(1).toStdString();
    EXPECT_TRUE(Sources(w)->itemText(1).endsWith(" ms"));
    EXPECT_EQ(Sources(w)->itemText(2), Ui("丙站 · 无响应"));
    EXPECT_EQ(Sources(w)->itemText(3), Ui("丁站 · 无数据"));
    EXPECT_EQ(Sources(w)->itemText(4), Ui("全部资源站"));
}

// Counts the paints a widget gets.
class Paints : public QObject {
public:
    // The filter only counts, returning false so each paint still reaches the widget.
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST_F(CatalogueSources, RowsAddedBelowTheDrawnOnesRedrawOnlyTheScrollBar) {
    // The site is never asked: rows go into the model directly, as the every-site search appends
    // each site's answer.
    ctx().program.sites.resourceSites = {Site("甲站", "http://127.0.0.1:1/api.php/provide/vod/")};
    LibraryWindow* w = OpenLibrary();
    // Index 2 is the every-site entry, whose list model is a FilmListModel.
    Choose(w, 2);
    QTableView* list = FilmList(w);
    auto* model = qobject_cast<FilmListModel*>(list->model());
    ASSERT_NE(model, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    Paints rowPaints(list->viewport());
    Paints barPaints(bar);
    // As the search of every site adds a site's answer.
    const auto answer = [](int films) {
        std::vector<ListedFilm> rows(static_cast<std::size_t>(films));
        for (ListedFilm& row : rows) {
            row.film.title = Gbk("龙猫");
            row.source = Gbk("甲站");
        }
        return rows;
    };
    // Several passes of the event loop let queued layout and paint events run, so counts reset
    // afterwards start from a quiet view.
    const auto drain = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };

    // Rows where the list has room are drawn.
    model->Append(answer(2));
    // Two rows fit in the view, so appending them paints the rows.
    ASSERT_TRUE(WaitFor([&] { return rowPaints.count > 0; }));
    // Rows past the bottom: the scroll bar shows.
    model->Append(answer(40));
    // Forty more run past the bottom: the scroll bar appears and is painted.
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible() && barPaints.count > 0 && rowPaints.count > 1; }));
    drain();

    // From here only paints caused by the third append are counted.
    rowPaints.count = 0;
    barPaints.count = 0;
    const int end = bar->maximum();
    model->Append(answer(40));
    // The bar's maximum grows with forty new rows, all below the drawn ones.
    ASSERT_TRUE(WaitFor([&] { return bar->maximum() > end && barPaints.count > 0; }));
    drain();
    EXPECT_EQ(rowPaints.count, 0) << "rows nobody sees redrew the rows drawn";
    // They are there when scrolled to.
    list->scrollToBottom();
    // 2 + 40 + 40 = 82 rows, so at the bottom the last visible row is index 81, numbered 82 in
    // column 0.
    EXPECT_EQ(list->rowAt(list->viewport()->height() - 1), 81);
    EXPECT_EQ(Cell(list, 81, 0), "82");
    EXPECT_TRUE(WaitFor([&] { return rowPaints.count > 0; }));
}

}  // namespace
}  // namespace xinglan::test
