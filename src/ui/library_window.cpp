#include "ui/library_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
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

#include "ui/app_context.h"
#include "catalogue/harvest.h"
#include "net/plain_get.h"
#include "platform/run_then.h"
#include "platform/qt_text.h"
#include "platform/skin.h"
#include "platform/wait.h"
#include "platform/window_placement.h"
#include "ui/film_list_model.h"
#include "ui/shown_text.h"

namespace xinglan {

LibraryWindow::LibraryWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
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
}

void LibraryWindow::OnCreated() { OpenLibrary(); }

void LibraryWindow::OpenLibrary() {
    ApplyVisualStyle(this, kFusionVisualStyle);
    // Set before the first listing's wait: a search the user starts meanwhile
    // keeps its mode and the region the user picks stays picked.
    state_.catalogPage = 1;
    state_.searchMode = false;
    regionCombo->setCurrentIndex(regionCombo->findText(Ui(kRegions[0])));
    SelectCategory();
}

void LibraryWindow::StopHarvest() { harvestWorker_.Stop(); }

void LibraryWindow::closeEvent(QCloseEvent* event) {
    StopHarvest();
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
    if (harvestBox->isChecked() && IsHarvestableTab(categoryTabs->currentIndex())) {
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
    // A long page's rows take a while to free; nothing here waits for it.
    std::thread([old = std::move(old)]() mutable { old = {}; }).detach();
}

void LibraryWindow::ListCategoryPage(int page) {
    const Generation::Ticket ticket = filmListGeneration_.Next();
    ClearFilmList();
    const std::string address =
        CategoryPageAddress(ctx_.sites.catalogueBase, categoryTabs->currentIndex(), page);
    RunThen(
        [address]() -> std::shared_ptr<const LibraryPage> {
            std::vector<FilmRecord> films = ParseListPage(FetchPageText(address).body());
            if (films.empty()) return nullptr;
            return std::make_shared<const LibraryPage>(LibraryPage::FromCategory(std::move(films)));
        },
        this, filmListGeneration_, ticket, [this, ticket](std::shared_ptr<const LibraryPage> listed) {
            if (!listed) {
                ShowMessage(this, Ui("读取数据失败，请关闭软件多试几次"));
                filmListQueue_.Finished();
                return;
            }
            // Each film goes on top as it was read: the list grows from the
            // top, its first row at once and the rest at the next turn.
            films_->ShowPage(std::move(listed));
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
    if (state_.searchMode) {
        // Only a full page of hits can have a next one.
        const LibraryPage* listed = films_->Page();
        if (!listed || !listed->HasNextSearchPage()) {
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
    const int tab = categoryTabs->currentIndex();
    const std::string base = ctx_.sites.catalogueBase;
    const std::shared_ptr<SharedText> region = harvestRegion_;
    // Rows, page numbers and the end reach the window through a feed it
    // drains; after the stop, or once the window is gone, nothing is drained.
    harvestWorker_.Start([self = QPointer<LibraryWindow>(this), tab, base, region](std::stop_token stop) {
        QObject* ui = QCoreApplication::instance();
        auto feed = std::make_shared<HarvestFeed>();
        const auto push = [&](HarvestItem item) {
            if (feed->Push(std::move(item)))
                PostToUi(ui, stop, [self, feed, stop] {
                    if (self) self->DrainHarvest(feed, stop);
                });
        };
        FeedSink sink(push, region);
        const auto fetch = [](const std::string& address) { return FetchPageText(address).body(); };
        const HarvestEnd end = HarvestCategory(base, tab, 1, fetch, sink, stop);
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
                rows.push_back({std::move(item.film), std::to_string(item.number)});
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
    const std::string address =
        SearchPageAddress(ctx_.sites.catalogueBase, firstSearch ? 1 : state_.searchPage, keyword);
    RunThen([address] { return FetchPageText(address); }, this, filmListGeneration_, ticket,
            [this, firstSearch](FetchResult page) {
                if (!IsNotObtainable(page.body())) {
                    ClearFilmList();
                    auto hits = std::make_shared<const LibraryPage>(
                        LibraryPage::FromSearch(ArrangeSearchHits(ExtractSearchHits(page.body()), firstSearch)));
                    const std::size_t rows = hits->rows().size();
                    films_->ShowPage(std::move(hits));
                    films_->ShowMore(rows);
                    state_.searchMode = true;
                    if (firstSearch) state_.searchPage = 1;
                    // A page that did not come is said, not shown as a search without hits.
                    if (!page.ok()) ShowMessage(this, Ui("读取数据失败，请关闭软件多试几次"));
                }
                filmListQueue_.Finished();
            });
}

void LibraryWindow::ShowPlayAddresses() {
    const QModelIndex current = filmList->currentIndex();
    if (!current.isValid() || !filmList->selectionModel()->isRowSelected(current.row(), {})) return;
    const ListedFilm* film = films_->Row(current.row());
    if (!film || film->serial.empty()) return;
    const Generation::Ticket ticket = addressListGeneration_.Next();
    addressesBusy_ = true;
    addressList->clear();
    const std::string address = ctx_.sites.catalogueBase + film->film.pageAddress;
    // The film's detail address names it, whichever of its addresses plays.
    addressListFilm_ = address;
    RunThen(
        [address, prefix = ctx_.sites.btPagePrefix, both = bothResourcesBox->isChecked()] {
            return PlanAddressList(FetchPageText(address).body(), prefix, both);
        },
        this, addressListGeneration_, ticket,
        [this, ticket](AddressListPlan plan) { ShowAddressPlan(std::move(plan), ticket); });
}

namespace {
QTreeWidgetItem* AddressRow(const std::string& link) {
    auto* item = new QTreeWidgetItem;
    SetCell(item, 0, link);
    return item;
}
}  // namespace

void LibraryWindow::ShowAddressPlan(AddressListPlan plan, Generation::Ticket ticket) {
    auto shared = std::make_shared<AddressListPlan>(std::move(plan));
    const std::size_t n = shared->readyRows.size();
    AddRowsOnTop(
        addressList, addressListGeneration_, ticket, n,
        [shared, n](std::size_t i) { return AddressRow(shared->readyRows[n - 1 - i]); },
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
                for (std::size_t i = 0; i < shared->torrentRows.size(); ++i)
                    addressList->insertTopLevelItem(static_cast<int>(i), AddressRow(shared->torrentRows[i]));
                addressesBusy_ = false;
            });
        });
}

QTreeWidgetItem* LibraryWindow::SelectedAddressRow() const {
    QTreeWidgetItem* item = addressList->currentItem();
    if (!item || !item->isSelected() || CellGbk(item, 0).empty()) return nullptr;
    return item;
}

void LibraryWindow::PreSaveAddress() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit addRecordsRequested({CellGbk(row, 0)});
}

void LibraryWindow::PreSaveAllAddresses() {
    if (!SelectedAddressRow()) return;
    std::vector<std::string> links;
    const int count = addressList->topLevelItemCount();
    for (int i = 0; i < count; ++i) links.push_back(CellGbk(addressList->topLevelItem(i), 0));
    emit addRecordsRequested(links);
}

void LibraryWindow::PlaySelectedAddress() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) PlayAddress(CellGbk(row, 0));
}

void LibraryWindow::PlayAddress(const std::string& link) { emit playRequested(link); }

std::optional<std::string> LibraryWindow::NextPlayAddressAfter(const std::string& link) const {
    std::vector<std::string> rows;
    const int count = addressList->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = addressList->topLevelItem(i);
        rows.push_back(item->flags() & Qt::ItemIsEnabled ? CellGbk(item, 0) : std::string());
    }
    const std::optional<std::size_t> next = NextAddressRow(rows, link, ctx_.sites.btPagePrefix);
    return next ? std::optional(rows[*next]) : std::nullopt;
}

void LibraryWindow::OpenTorrentSearch() { emit torrentSearchRequested(); }

void LibraryWindow::PlayInOutsidePlayer() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit outsidePlayerRequested(CellGbk(row, 0));
}

}  // namespace xinglan
