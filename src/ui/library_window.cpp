#include "ui/library_window.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "catalogue/harvest.h"
#include "catalogue/catalogue_sources.h"
#include "catalogue/maccms_client.h"
#include "net/plain_get.h"
#include "platform/work_pool.h"
#include "platform/run_then.h"
#include "platform/qt_text.h"
#include "platform/skin.h"
#include "platform/wait.h"
#include "platform/window_placement.h"
#include "ui/film_list_model.h"
#include "ui/shown_text.h"

namespace xinglan {

LibraryWindow::LibraryWindow(const Sites& sites, LibrarySession& session)
    : QWidget(nullptr), sites_(sites), session_(session) {
    setObjectName(QStringLiteral("LibraryWindow"));
    setWindowTitle(Ui("星澜云点播"));
    SetOuterGeometry(this, {50, 50, 624, 584});

    categoryTabs = new QTabBar(this);
    categoryTabs->setObjectName(Ui("高级选择夹1"));
    categoryTabs->setGeometry(0, 0, 616, 40);
    categoryTabs->setFont(QFont(QStringLiteral("SimSun")));
    categoryTabs->setUsesScrollButtons(true);
    categoryTabs->setExpanding(false);
    // A tab's index is its category's index: the page it lists follows from it.
    for (const Category& category : Categories()) categoryTabs->addTab(Ui(category.caption));

    films_ = new FilmListModel(this);
    filmList = MakeListView(
        this, "超级列表框1", {0, 48, 624, 256}, films_,
        {{Ui("序号"), 40}, {Ui("名称"), 120}, {Ui("地区"), 80}, {Ui("主演"), 200}, {Ui("地址"), 175}});
    repairLink = MakeHyperlink(this, "超级链接框1", {8, 312, 112, 24}, Ui("启动窗口组件没了"));
    keywordEdit = MakeLineEdit(this, "编辑框2", {128, 312, 88, 24});
    searchButton = MakeButton(this, "按钮1", {216, 312, 56, 24}, Ui("搜索"));
    harvestBox = MakeCheckBox(this, "选择框1", {272, 312, 80, 24}, Ui("获取此地区所有"), false);

    regionCombo = new QComboBox(this);
    regionCombo->setObjectName(Ui("组合框1"));
    regionCombo->setGeometry(352, 312, 56, 20);
    for (const char* region : kRegions) regionCombo->addItem(Ui(region));
    regionCombo->setCurrentIndex(0);

    prevPageButton = MakeButton(this, "按钮2", {432, 312, 64, 24}, Ui("上页"));
    nextPageButton = MakeButton(this, "按钮3", {544, 312, 64, 24}, Ui("下页"));
    filmBox = MakeCheckBox(this, "选择框3", {8, 336, 72, 24}, Ui("电影"), true);
    qvodBox = MakeCheckBox(this, "选择框4", {88, 336, 80, 24}, Ui("快播"), false);
    baiduBox = MakeCheckBox(this, "选择框5", {176, 336, 80, 24}, Ui("百度影音"), false);
    qvod2Box = MakeCheckBox(this, "选择框6", {264, 336, 80, 24}, Ui("快播2"), false);
    qvod3Box = MakeCheckBox(this, "选择框7", {352, 336, 72, 24}, Ui("快播3"), false);
    baidu2Box = MakeCheckBox(this, "选择框8", {432, 336, 88, 24}, Ui("百度影音2"), false);
    bothResourcesBox = MakeCheckBox(this, "选择框2", {512, 336, 96, 24}, Ui("获取双重资源"), false);
    addressList = MakeListView(this, "超级列表框2", {0, 360, 616, 176}, {{Ui("播放地址"), 700}});

    menu =
        MakePopupMenu(this, "菜单", {Ui("加入预存"), Ui("添加全部"), Ui("种子搜索"), Ui("外部播放器播放")});
    addToPresavedAction = MenuAction(menu, Ui("加入预存"));
    addAllAction = MenuAction(menu, Ui("添加全部"));
    torrentSearchAction = MenuAction(menu, Ui("种子搜索"));
    outsidePlayerAction = MenuAction(menu, Ui("外部播放器播放"));

    // Where no control of the window's design stands: between 上页 and 下页,
    // and the gap left of 上页; the status line under the address list.
    sourceCombo = new QComboBox(this);
    sourceCombo->setObjectName(Ui("资源站"));
    sourceCombo->setAccessibleName(Ui("资源站"));
    sourceCombo->setGeometry(496, 312, 48, 24);
    sourceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceCombo->view()->setMinimumWidth(220);
    sourceCombo->addItem(Ui("片库"));
    speedButton = MakeButton(this, "测速", {408, 312, 24, 24}, Ui("测速"));
    speedButton->setAccessibleName(Ui("测速"));
    // Two characters in the 24 pixels the window's design leaves here.
    speedButton->setStyleSheet(QStringLiteral("padding: 0px; font-size: 10px"));
    statusLabel = MakeLabel(this, "状态", {0, 536, 616, 18}, QString());

    // Event bindings.
    connect(repairLink, &Hyperlink::pressed, this, &LibraryWindow::repairRequested);
    BindEvents();
}

LibraryWindow::~LibraryWindow() = default;

// ---- Behaviour -------------------------------------------------------------

// What a harvest hands the window, in the order it was found. The worker
// pushes; the window takes what has gathered in one go, so a burst of rows
// is one insertion and one repaint instead of an event and a repaint each.
struct HarvestItem {
    enum class Kind { Row, Page, End } kind;
    FilmRecord film;
    int number = 0;  // the row's serial, or the next page
    HarvestEnd end = HarvestEnd::Stopped;
};

class HarvestFeed {
public:
    // True when the window has to be told: nothing was waiting for it, or
    // the harvest ended (which shows at once).
    bool Push(HarvestItem item) {
        std::lock_guard lock(mutex_);
        const bool ends = item.kind == HarvestItem::Kind::End;
        ending_ = ending_ || ends;
        incoming_.push_back(std::move(item));
        return !std::exchange(told_, true) || ends;
    }
    bool Ending() const {
        std::lock_guard lock(mutex_);
        return ending_;
    }
    // The window's side from here on: what was pushed joins `ready`, and the
    // next push tells the window again.
    void TakeIncoming() {
        std::lock_guard lock(mutex_);
        for (HarvestItem& item : incoming_) ready.push_back(std::move(item));
        incoming_.clear();
        told_ = false;
    }
    std::deque<HarvestItem> ready;
    bool drainScheduled = false;
    QElapsedTimer sinceShown;

private:
    mutable std::mutex mutex_;
    std::vector<HarvestItem> incoming_;
    bool told_ = false;
    bool ending_ = false;
};

namespace {
// The harvest's reports as items of the feed, in order.
class FeedSink : public HarvestSink {
public:
    FeedSink(std::function<void(HarvestItem)> push, std::shared_ptr<SharedText> region)
        : push_(std::move(push)), region_(std::move(region)) {}
    std::string Region() override { return region_->Get(); }
    void AddRow(const FilmRecord& film, int serial) override { push_({HarvestItem::Kind::Row, film, serial}); }
    void PageDone(int nextPage) override { push_({HarvestItem::Kind::Page, {}, nextPage}); }

private:
    std::function<void(HarvestItem)> push_;
    std::shared_ptr<SharedText> region_;
};

// Drawing a screenful of rows takes milliseconds: redrawn for every few rows
// it took more of the machine than the harvest itself. Rows show at most
// twenty times a second, and one turn of the event loop shows at most this
// many, so the window answers while a fast site pours them in.
constexpr int kHarvestFrameMs = 50;
constexpr int kHarvestRowsPerTurn = 400;
}  // namespace

namespace {
// What the window says when a source gives nothing to list.
QString FailureText(SourceAnswer answer, const std::string& sourceName) {
    // The build's catalogue says what it always said; a resource site is named.
    if (sourceName.empty()) return Ui("读取数据失败，请关闭软件多试几次");
    if (answer == SourceAnswer::NoData) return FromGbk(NoDataMessage(sourceName));
    return FromGbk(MacCmsProblemText(MacCmsProblem::NoAnswer, sourceName));
}

// A page a source listed, ready to show: read, parsed and numbered off the
// window's thread.
struct ListedPage {
    SourceAnswer answer = SourceAnswer::Unreachable;
    bool hasNext = false;
    std::shared_ptr<const LibraryPage> page;
};
ListedPage Ready(SourcePage page) {
    ListedPage out{page.answer, page.hasNext, nullptr};
    out.page = std::make_shared<const LibraryPage>(LibraryPage::FromRows(std::move(page.films)));
    return out;
}

constexpr int kLinkRole = Qt::UserRole;
constexpr int kRecordNameRole = Qt::UserRole + 1;
constexpr int kGroupRole = Qt::UserRole + 2;

std::string RoleGbk(const QTreeWidgetItem* item, int role) {
    return item->data(0, role).toByteArray().toStdString();
}
// The address a row plays: what it shows, unless it names one.
std::string LinkOf(const QTreeWidgetItem* item) {
    const QVariant link = item->data(0, kLinkRole);
    return link.isValid() ? link.toByteArray().toStdString() : CellGbk(item, 0);
}
}  // namespace

void LibraryWindow::BindEvents() {
    harvestRegion_ = std::make_shared<SharedText>();
    harvestRegion_->Set(ToGbk(regionCombo->currentText()));
    connect(regionCombo, &QComboBox::currentTextChanged, this,
            [region = harvestRegion_](const QString& text) { region->Set(ToGbk(text)); });
    regionCombo->setEnabled(false);

    // A pick of another tab, by mouse or keyboard; a click on the tab that is
    // already current lists it again.
    connect(categoryTabs, &QTabBar::currentChanged, this, [this] { SelectCategory(); });
    connect(categoryTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index == categoryTabs->currentIndex()) SelectCategory();
    });
    connect(prevPageButton, &QPushButton::clicked, this, [this] { PreviousPage(); });
    connect(nextPageButton, &QPushButton::clicked, this, [this] { NextPage(); });
    connect(harvestBox, &QCheckBox::clicked, this, [this] { ToggleHarvest(); });
    connect(searchButton, &QPushButton::clicked, this, [this] { SearchKeyword(); });
    connect(filmList, &QAbstractItemView::clicked, this, [this] { ShowPlayAddresses(); });
    connect(addressList, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelectedAddress(); });
    addressList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(addressList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (addressList->itemAt(pos)) menu->popup(addressList->viewport()->mapToGlobal(pos));
    });
    connect(addToPresavedAction, &QAction::triggered, this, [this] { PreSaveAddress(); });
    connect(addAllAction, &QAction::triggered, this, [this] { PreSaveAllAddresses(); });
    connect(torrentSearchAction, &QAction::triggered, this, [this] { OpenTorrentSearch(); });
    connect(outsidePlayerAction, &QAction::triggered, this, [this] { PlayInOutsidePlayer(); });
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, [this](int index) { ChooseSource(index); });
    connect(speedButton, &QPushButton::clicked, this, [this] { TimeSources(); });
}

void LibraryWindow::OnCreated() { OpenLibrary(); }

void LibraryWindow::OpenLibrary() {
    ApplyVisualStyle(this, kFusionVisualStyle);
    // Set before the first listing's wait: a search the user starts meanwhile
    // keeps its mode and the region the user picks stays picked.
    state_.catalogPage = 1;
    state_.searchMode = false;
    regionCombo->setCurrentIndex(regionCombo->findText(Ui(kRegions[0])));
    session_.Open(sites_);
    FillSources();
    source_ = session_.BuildCatalogue();
    classes_ = source_->Classes().classes;
    SelectCategory();
}

void LibraryWindow::FillSources() {
    const QSignalBlocker quiet(sourceCombo);
    sourceCombo->clear();
    sourceCombo->addItem(Ui("片库"));
    const auto& sources = session_.ResourceSources();
    for (const auto& source : sources) sourceCombo->addItem(FromGbk(source->Name()));
    if (!sources.empty()) sourceCombo->addItem(Ui("全部资源站"));
    sourceCombo->setCurrentIndex(0);
    speedButton->setEnabled(!sources.empty());
    sourceIndex_ = 0;
}

std::shared_ptr<CatalogueSource> LibraryWindow::Source() const {
    // The build's catalogue follows the sites in force at each request, as a
    // mirror's switch or a changed sites file moves it.
    if (sourceIndex_ == 0) return MakeBuildCatalogue(sites_);
    return source_;
}

bool LibraryWindow::ResourceSiteChosen() const {
    return sourceIndex_ > 0 && static_cast<std::size_t>(sourceIndex_) <= session_.ResourceSources().size();
}

bool LibraryWindow::EverySourceChosen() const {
    return sourceIndex_ > 0 && static_cast<std::size_t>(sourceIndex_) > session_.ResourceSources().size();
}

bool LibraryWindow::HarvestRunning() const { return session_.Harvest().Running(); }
bool LibraryWindow::HarvestEnded() const { return session_.Harvest().Ended(); }
bool LibraryWindow::SearchingEverySource() const { return session_.Searching(); }
bool LibraryWindow::TimingSources() const { return session_.Timing(); }

void LibraryWindow::ShowClasses(std::vector<SourceClass> classes) {
    classes_ = std::move(classes);
    const QSignalBlocker quiet(categoryTabs);
    while (categoryTabs->count() > 0) categoryTabs->removeTab(categoryTabs->count() - 1);
    for (const SourceClass& cls : classes_) categoryTabs->addTab(FromGbk(cls.name));
    categoryTabs->setCurrentIndex(classes_.empty() ? -1 : 0);
}

void LibraryWindow::ChooseSource(int index) {
    if (index < 0) return;
    // Whatever the last source was doing ends before the new one shows.
    StopHarvest();
    session_.Stop();
    filmListGeneration_.Next();
    addressListGeneration_.Next();
    addressesBusy_ = false;
    ClearFilmList();
    addressList->clear();
    statusLabel->clear();
    state_ = LibraryState{};
    pageHasNext_ = true;
    sourceIndex_ = index;
    films_->ShowSourceColumn(index > 0);
    if (index > 0) filmList->setColumnWidth(FilmListModel::kSourceColumn, 80);
    if (index == 0) {
        source_ = session_.BuildCatalogue();
        ShowClasses(source_->Classes().classes);
        SelectCategory();
        return;
    }
    ShowClasses({});
    if (EverySourceChosen()) {
        source_ = nullptr;
        filmListQueue_.Supersede([this] { filmListQueue_.Finished(); });
        return;
    }
    source_ = session_.ResourceSources()[static_cast<std::size_t>(index - 1)];
    filmListQueue_.Supersede([this, source = source_] {
        const Generation::Ticket ticket = filmListGeneration_.Next();
        RunThen([source] { return source->Classes(); }, this, filmListGeneration_, ticket,
                [this, name = source->Name()](SourceClasses classes) {
                    if (classes.answer != SourceAnswer::Listed) {
                        ShowMessage(this, FailureText(classes.answer, name));
                        filmListQueue_.Finished();
                        return;
                    }
                    ShowClasses(std::move(classes.classes));
                    if (classes_.empty()) {
                        filmListQueue_.Finished();
                        return;
                    }
                    SelectCategoryNow();
                });
    });
}

void LibraryWindow::SourcesAdded() {
    const std::size_t before = session_.ResourceSources().size();
    session_.AddSources(sites_);
    const std::size_t now = session_.ResourceSources().size();
    if (now == before) return;
    const QSignalBlocker quiet(sourceCombo);
    if (before == 0) {
        sourceCombo->addItem(Ui("全部资源站"));
        speedButton->setEnabled(true);
    }
    for (std::size_t i = before; i < now; ++i)
        sourceCombo->insertItem(static_cast<int>(i) + 1, FromGbk(session_.ResourceSources()[i]->Name()));
    // "全部资源站" moved down with the new sites.
    if (before > 0 && sourceIndex_ > static_cast<int>(before)) sourceIndex_ = static_cast<int>(now) + 1;
    sourceCombo->setCurrentIndex(sourceIndex_);
}

std::optional<FilmLines> LibraryWindow::FilmLinesOf(const std::string& link) const {
    return LinesOfRows(AddressRows(), link);
}

void LibraryWindow::TimeSources() {
    emit sourcesTimingRequested();
    if (session_.ResourceSources().empty()) return;
    session_.TimeSources(this, this);
}

void LibraryWindow::SourceTimed(std::size_t index, const std::string& caption) {
    // The order stays the person's: only the site's caption changes.
    const int item = static_cast<int>(index) + 1;
    if (index < session_.ResourceSources().size() && item < sourceCombo->count())
        sourceCombo->setItemText(item, FromGbk(caption));
}

void LibraryWindow::SourceAnswered(const SourceSearchAnswer& answer) {
    if (!EverySourceChosen() || answer.films.empty()) return;
    films_->Append(answer.films);
}

void LibraryWindow::EverySourceSearched(const std::string& status) {
    if (EverySourceChosen()) statusLabel->setText(FromGbk(status));
}

void LibraryWindow::StopHarvest() { session_.Harvest().Stop(); }

void LibraryWindow::closeEvent(QCloseEvent* event) {
    StopHarvest();
    session_.Stop();
    QWidget::closeEvent(event);
}

void LibraryWindow::SelectCategory() {
    filmListQueue_.Supersede([this] { SelectCategoryNow(); });
}

void LibraryWindow::SelectCategoryNow() {
    state_.searchMode = false;
    state_.catalogPage = 1;
    // One harvest at a time: whatever runs stops before anything else fills the list.
    StopHarvest();
    const int tab = categoryTabs->currentIndex();
    const bool harvestable = tab >= 0 && static_cast<std::size_t>(tab) < classes_.size() &&
                             classes_[static_cast<std::size_t>(tab)].harvestable;
    if (harvestBox->isChecked() && harvestable) {
        HarvestRegion();
        filmListQueue_.Finished();
        return;
    }
    harvestBox->setChecked(false);
    regionCombo->setEnabled(false);
    ListCategoryPage(1);
}

// The address list's rows go in one at a time, in turns a frame apart:
// after an insertion a tree view lays out every row at its next turn, so a
// turn per row made a long list cost the square of its rows.
// The first row shows at once; while the event loop's turn in between is
// long, turns come less often, so they take at most a third of the time.
// (A batch inserted at once is no better: the rows go into their place one
// by one, each moving every row below.)
void LibraryWindow::AddRowsOnTop(QTreeWidget* list, const Generation& generation, Generation::Ticket ticket,
                                 std::size_t count, std::function<QTreeWidgetItem*(std::size_t)> makeRow,
                                 std::function<void()> done) {
    struct Turns {
        std::size_t next = 0;
        qint64 betweenMs = 0;
        QElapsedTimer since;
    };
    auto turns = std::make_shared<Turns>();
    auto step = std::make_shared<std::function<void()>>();
    const Generation* gen = &generation;
    // The step holds itself only through the timer's copy: a dropped turn ends the chain.
    *step = [this, list, gen, ticket, count, turns, makeRow = std::move(makeRow), done = std::move(done),
             weak = std::weak_ptr<std::function<void()>>(step)] {
        constexpr qint64 kFrameMs = 20;
        if (turns->since.isValid()) turns->betweenMs = turns->since.elapsed();
        QElapsedTimer turn;
        turn.start();
        for (; turns->next < count; ++turns->next) {
            if (turns->next > 0 && turn.elapsed() >= std::max(kFrameMs, turns->betweenMs / 2)) break;
            list->insertTopLevelItem(0, makeRow(turns->next));
            if (turns->next == 0) {
                ++turns->next;
                break;
            }
        }
        if (turns->next >= count) {
            done();
            return;
        }
        turns->since.start();
        if (auto self = weak.lock()) RunAfter(1, this, *gen, ticket, [self] { (*self)(); });
    };
    (*step)();
}

void LibraryWindow::ClearFilmList() {
    FilmListModel::Leftovers old = films_->Clear();
    if (!old.page && old.rows.empty()) return;
    // A long page's rows take a while to free; nothing here waits for it,
    // and the pool that does it is drained at the end.
    auto leftovers = std::make_shared<FilmListModel::Leftovers>(std::move(old));
    WorkPool::Shared().Start(std::make_shared<std::stop_source>(), [leftovers] { *leftovers = {}; });
}

void LibraryWindow::ListCategoryPage(int page) {
    const Generation::Ticket ticket = filmListGeneration_.Next();
    ClearFilmList();
    const int tab = categoryTabs->currentIndex();
    const std::shared_ptr<CatalogueSource> source = Source();
    if (!source || tab < 0 || static_cast<std::size_t>(tab) >= classes_.size()) {
        filmListQueue_.Finished();
        return;
    }
    RunThen([source, cls = classes_[static_cast<std::size_t>(tab)],
             page] { return Ready(source->ClassPage(cls, page)); },
        this, filmListGeneration_, ticket, [this, ticket, name = source->Name()](ListedPage listed) {
            if (listed.answer != SourceAnswer::Listed) {
                ShowMessage(this, FailureText(listed.answer, name));
                filmListQueue_.Finished();
                return;
            }
            pageHasNext_ = listed.hasNext;
            // Each film goes on top as it was read: the list grows from the
            // top, its first row at once and the rest at the next turn.
            films_->ShowPage(std::move(listed.page));
            films_->ShowMore(1);
            RunAfter(0, this, filmListGeneration_, ticket, [this] {
                films_->ShowMore(films_->PageRowsHidden());
                filmListQueue_.Finished();
            });
        });
}

void LibraryWindow::PreviousPage() {
    filmListQueue_.Run([this] { PreviousPageNow(); });
}

void LibraryWindow::NextPage() {
    filmListQueue_.Run([this] { NextPageNow(); });
}

void LibraryWindow::PreviousPageNow() {
    // A resource site's pages start at 1; every site at once has one page.
    const bool firstPage = state_.searchMode ? state_.searchPage <= 1 : state_.catalogPage <= 1;
    if (EverySourceChosen() || (ResourceSiteChosen() && firstPage)) {
        filmListQueue_.Finished();
        return;
    }
    if (state_.searchMode) {
        state_.searchPage = std::max(1, state_.searchPage - 1);
        RunSearch();
        return;
    }
    StopHarvest();
    state_.catalogPage = std::max(1, state_.catalogPage - 1);
    ListCategoryPage(state_.catalogPage);
}

void LibraryWindow::NextPageNow() {
    if (EverySourceChosen() || (ResourceSiteChosen() && !pageHasNext_)) {
        filmListQueue_.Finished();
        return;
    }
    if (state_.searchMode) {
        // Only a full page of hits can have a next one.
        if (!films_->Page() || !pageHasNext_) {
            filmListQueue_.Finished();
            return;
        }
        ++state_.searchPage;
        RunSearch();
        return;
    }
    StopHarvest();
    ++state_.catalogPage;
    ListCategoryPage(state_.catalogPage);
}

void LibraryWindow::ToggleHarvest() {
    if (!harvestBox->isChecked()) {
        regionCombo->setEnabled(false);
        StopHarvest();
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(),
                    Ui("勾选此功能将获取所有符合地区的电影或者电视剧（数据庞大可能会造成电脑卡住）是否勾选"),
                    QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() == QMessageBox::Yes) {
        regionCombo->setEnabled(true);
    } else {
        harvestBox->setChecked(false);
    }
}

void LibraryWindow::HarvestRegion() {
    filmListGeneration_.Next();
    ClearFilmList();
    const SourceClass cls = classes_[static_cast<std::size_t>(categoryTabs->currentIndex())];
    const std::shared_ptr<CatalogueSource> source = Source();
    const std::shared_ptr<SharedText> region = harvestRegion_;
    // Rows, page numbers and the end reach the window through a feed it
    // drains; after the stop, or once the window is gone, nothing is drained.
    session_.Harvest().Start([self = QPointer<LibraryWindow>(this), cls, source,
                              region](std::stop_token stop) {
        QObject* ui = QCoreApplication::instance();
        auto feed = std::make_shared<HarvestFeed>();
        const auto push = [&](HarvestItem item) {
            if (feed->Push(std::move(item)))
                PostToUi(ui, stop, [self, feed, stop] {
                    if (self) self->DrainHarvest(feed, stop);
                });
        };
        FeedSink sink(push, region);
        const HarvestEnd end = source->Harvest(cls, sink, stop, kMaxPagesInFlight);
        push({HarvestItem::Kind::End, {}, 0, end});
    });
}

void LibraryWindow::DrainHarvest(const std::shared_ptr<HarvestFeed>& feed, std::stop_token stop) {
    if (stop.stop_requested()) return;
    // The end shows at once; rows wait for the next frame, and until then
    // what the worker pushes wakes nobody.
    const bool ending = feed->Ending();
    if (feed->drainScheduled && !ending) return;
    const auto drainIn = [&](int ms) {
        feed->drainScheduled = true;
        QTimer::singleShot(ms, this, [this, feed, stop] {
            feed->drainScheduled = false;
            DrainHarvest(feed, stop);
        });
    };
    // Rows left over from a full turn go on at the next turn.
    if (!ending && feed->ready.empty() && feed->sinceShown.isValid() &&
        feed->sinceShown.elapsed() < kHarvestFrameMs) {
        drainIn(static_cast<int>(kHarvestFrameMs - feed->sinceShown.elapsed()));
        return;
    }
    feed->TakeIncoming();
    if (feed->ready.empty()) return;
    feed->sinceShown.start();

    // Each row goes on top, the last found as row 1: a batch goes in reversed.
    std::vector<ListedFilm> rows;
    const auto showRows = [&] {
        if (rows.empty()) return;
        std::reverse(rows.begin(), rows.end());
        films_->PutOnTop(std::exchange(rows, {}));
    };
    int shown = 0;
    while (!feed->ready.empty() && shown < kHarvestRowsPerTurn) {
        HarvestItem item = std::move(feed->ready.front());
        feed->ready.pop_front();
        switch (item.kind) {
            case HarvestItem::Kind::Row:
                rows.push_back({std::move(item.film), std::to_string(item.number), source_ ? source_->Name() : std::string(), {}});
                ++shown;
                break;
            case HarvestItem::Kind::Page:
                showRows();
                state_.catalogPage = item.number;
                break;
            case HarvestItem::Kind::End:
                showRows();
                // Only a category that really ended is all of the region; a
                // page that could not be read leaves the rows found so far
                // and says so.
                if (item.end == HarvestEnd::CategoryEnd || item.end == HarvestEnd::Unreadable)
                    ShowMessage(this, Ui(item.end == HarvestEnd::CategoryEnd ? "已获取此地区所有"
                                                                             : "读取数据失败，请关闭软件多试几次"));
                return;
        }
    }
    showRows();
    if (!feed->ready.empty()) drainIn(0);
}

void LibraryWindow::SearchKeyword() {
    filmListQueue_.Run([this] {
        state_.searchPage = 1;
        RunSearch();
    });
}

void LibraryWindow::RunSearch() {
    const bool firstSearch = !state_.searchMode;
    const std::string keyword = ToGbk(keywordEdit->text());
    if (firstSearch && keyword.empty()) {
        ShowMessage(this, Ui("内容不能为空"), QMessageBox::Critical);
        filmListQueue_.Finished();
        return;
    }
    StopHarvest();
    const Generation::Ticket ticket = filmListGeneration_.Next();
    if (EverySourceChosen()) {
        // Each site's rows show as it answers; a new search ends the old one.
        ClearFilmList();
        statusLabel->clear();
        state_.searchMode = true;
        state_.searchPage = 1;
        session_.SearchEverySource(keyword, this, this);
        filmListQueue_.Finished();
        return;
    }
    const std::shared_ptr<CatalogueSource> source = Source();
    if (!source) {
        filmListQueue_.Finished();
        return;
    }
    const std::int64_t page = firstSearch ? 1 : state_.searchPage;
    RunThen([source, keyword, page, firstSearch] { return Ready(source->KeywordPage(keyword, page, firstSearch)); },
            this, filmListGeneration_, ticket, [this, firstSearch, name = source->Name()](ListedPage listed) {
                if (listed.answer != SourceAnswer::NotObtainable) {
                    ClearFilmList();
                    const std::size_t rows = listed.page->rows().size();
                    films_->ShowPage(std::move(listed.page));
                    films_->ShowMore(rows);
                    state_.searchMode = true;
                    if (firstSearch) state_.searchPage = 1;
                    pageHasNext_ = listed.hasNext;
                    // A page that did not come is said, not shown as a search without hits.
                    if (listed.answer != SourceAnswer::Listed) ShowMessage(this, FailureText(listed.answer, name));
                }
                filmListQueue_.Finished();
            });
}

void LibraryWindow::ShowPlayAddresses() {
    const QModelIndex current = filmList->currentIndex();
    if (!current.isValid() || !filmList->selectionModel()->isRowSelected(current.row(), {})) return;
    const ListedFilm* film = films_->Row(current.row());
    if (!film || film->serial.empty()) return;
    // The build's catalogue is read at the sites in force now.
    const std::shared_ptr<CatalogueSource> source =
        film->source.empty() ? std::shared_ptr<CatalogueSource>(MakeBuildCatalogue(sites_))
                             : session_.SourceNamed(film->source);
    if (!source) return;
    const Generation::Ticket ticket = addressListGeneration_.Next();
    addressesBusy_ = true;
    addressList->clear();
    // The film's detail address names it, whichever of its addresses plays
    // (the build catalogue's is relative to wherever it is read); its name
    // where it has none.
    addressListFilm_ = film->film.pageAddress.empty() ? film->film.title : film->film.pageAddress;
    addressSource_ = film->source.empty() ? nullptr : source;
    RunThen([source, film = *film, both = bothResourcesBox->isChecked()] { return source->PlayAddresses(film, both); },
            this, addressListGeneration_, ticket,
            [this, ticket](FilmAddresses plan) { ShowAddressPlan(std::move(plan), ticket); });
}

namespace {
QTreeWidgetItem* AddressItem(const AddressRow& row) {
    auto* item = new QTreeWidgetItem;
    SetCell(item, 0, row.shown);
    // A row that shows a name keeps the address it plays beside it.
    if (row.shown != row.link || !row.recordName.empty()) {
        item->setData(0, kLinkRole, QByteArray::fromStdString(row.link));
        item->setData(0, kRecordNameRole, QByteArray::fromStdString(row.recordName));
        item->setData(0, kGroupRole, QByteArray::fromStdString(row.group));
    }
    return item;
}
}  // namespace

void LibraryWindow::ShowAddressPlan(FilmAddresses plan, Generation::Ticket ticket) {
    if (plan.answer != SourceAnswer::Listed) {
        addressesBusy_ = false;
        ShowMessage(this, FailureText(plan.answer, addressSource_ ? addressSource_->Name() : std::string()));
        return;
    }
    auto shared = std::make_shared<FilmAddresses>(std::move(plan));
    const std::size_t n = shared->rows.size();
    AddRowsOnTop(
        addressList, addressListGeneration_, ticket, n,
        [shared, n](std::size_t i) { return AddressItem(shared->rows[n - 1 - i]); },
        [this, shared, ticket] {
            if (!shared->status) {
                addressesBusy_ = false;
                return;
            }
            // The status row shows for a moment; it is no address and cannot be chosen.
            auto* status = new QTreeWidgetItem(QStringList{Ui(shared->status)});
            status->setFlags(Qt::NoItemFlags);
            addressList->insertTopLevelItem(0, status);
            RunAfter(shared->statusMs, this, addressListGeneration_, ticket, [this, shared] {
                delete addressList->takeTopLevelItem(0);
                for (std::size_t i = 0; i < shared->laterRows.size(); ++i)
                    addressList->insertTopLevelItem(static_cast<int>(i), AddressItem(shared->laterRows[i]));
                addressesBusy_ = false;
            });
        });
}

QTreeWidgetItem* LibraryWindow::SelectedAddressRow() const {
    QTreeWidgetItem* item = addressList->currentItem();
    if (!item || !item->isSelected() || LinkOf(item).empty()) return nullptr;
    return item;
}

void LibraryWindow::PreSaveAddress() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit addRecordsRequested({LinkOf(row)});
}

void LibraryWindow::PreSaveAllAddresses() {
    if (!SelectedAddressRow()) return;
    std::vector<std::string> links;
    const int count = addressList->topLevelItemCount();
    for (int i = 0; i < count; ++i) links.push_back(LinkOf(addressList->topLevelItem(i)));
    emit addRecordsRequested(links);
}

void LibraryWindow::PlaySelectedAddress() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) PlayAddress(LinkOf(row));
}

void LibraryWindow::PlayAddress(const std::string& link) { emit playRequested(link); }

std::vector<AddressRow> LibraryWindow::AddressRows() const {
    std::vector<AddressRow> rows;
    const int count = addressList->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = addressList->topLevelItem(i);
        // A status row holds no address.
        if (!(item->flags() & Qt::ItemIsEnabled)) {
            rows.push_back({});
            continue;
        }
        rows.push_back({CellGbk(item, 0), LinkOf(item), RoleGbk(item, kRecordNameRole), RoleGbk(item, kGroupRole)});
    }
    return rows;
}

std::optional<std::string> LibraryWindow::NextPlayAddressAfter(const std::string& link) const {
    const std::shared_ptr<CatalogueSource> source =
        addressSource_ ? addressSource_ : std::shared_ptr<CatalogueSource>(MakeBuildCatalogue(sites_));
    if (!source) return std::nullopt;
    const std::vector<AddressRow> rows = AddressRows();
    const std::optional<std::size_t> next = source->NextAddressRow(rows, link);
    return next ? std::optional(rows[*next].link) : std::nullopt;
}

std::optional<std::string> LibraryWindow::RecordNameOf(const std::string& link) const {
    for (const AddressRow& row : AddressRows())
        if (row.link == link && !row.recordName.empty()) return row.recordName;
    return std::nullopt;
}

void LibraryWindow::OpenTorrentSearch() { emit torrentSearchRequested(); }

void LibraryWindow::PlayInOutsidePlayer() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit outsidePlayerRequested(LinkOf(row));
}

}  // namespace xinglan
