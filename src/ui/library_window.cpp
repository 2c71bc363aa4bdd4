/*
 * The Library window: it builds its controls at fixed places, wires each control to a handler, and
 * acts as the LibrarySession's view. A person's action becomes a session request, mostly through
 * filmListQueue_. The session's reports come back here on the UI thread. Each film-list request is
 * closed with filmListQueue_.Finished(): at once when the session started nothing, otherwise from
 * the handler of the report that ends it. Address rows go in a few per event-loop turn under the
 * address list's generation, and the menu's actions read them back through item data roles.
 */
#include "ui/library_window.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <utility>

#include "catalogue/harvest.h"
#include "platform/work_pool.h"
#include "platform/run_then.h"
#include "platform/qt_text.h"
#include "platform/skin.h"
#include "platform/wait.h"
#include "platform/window_placement.h"
#include "ui/film_list_model.h"
#include "ui/shown_text.h"

namespace xinglan {

// Controls take fixed pixel rectangles, and the names given to the Make helpers are the design's
// control names; nothing is listed until OnCreated opens the library.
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

    // The film list is a view over films_; each header pair gives a column's caption and width in
    // pixels, and ChooseSource adds the source column for resource sites.
    films_ = new FilmListModel(this);
    filmList = MakeListView(
        this, "超级列表框1", {0, 48, 624, 256}, films_,
        {{Ui("序号"), 40}, {Ui("名称"), 120}, {Ui("地区"), 80}, {Ui("主演"), 200}, {Ui("地址"), 175}});
    repairLink = MakeHyperlink(this, "超级链接框1", {8, 312, 112, 24}, Ui("启动窗口组件没了"));
    keywordEdit = MakeLineEdit(this, "编辑框2", {128, 312, 88, 24});
    searchButton = MakeButton(this, "按钮1", {216, 312, 56, 24}, Ui("搜索"));
    // The harvest box starts unchecked and the region combo is disabled in BindEvents; only a
    // confirmed tick in ToggleHarvest enables the region.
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
    // One column, 700 pixels wide, inside a 616-pixel list.
    addressList = MakeListView(this, "超级列表框2", {0, 360, 616, 176}, {{Ui("播放地址"), 700}});

    // MenuAction finds each action by its caption, so the captions below must match these exactly.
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
    // Item 0 is the build's catalogue; FillSources rebuilds the combo so that its index is the
    // session's source index: 0 the catalogue, 1..n the resource sites, n+1 every site.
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

namespace {
// Stored on column 0 of an address row, only for rows that show something other than their link or
// carry a record name (see AddressItem).
constexpr int kLinkRole = Qt::UserRole;
constexpr int kRecordNameRole = Qt::UserRole + 1;
constexpr int kGroupRole = Qt::UserRole + 2;

// A row without the role gives an empty string, since an invalid QVariant converts to an empty
// byte array.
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
    // The harvest's sink reads the region through this shared text, so the region a running
    // harvest gets from Region() is whatever the combo shows at that moment.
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
    // The menu opens only over an actual row; a right-click on empty space does nothing.
    addressList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(addressList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (addressList->itemAt(pos)) menu->popup(addressList->viewport()->mapToGlobal(pos));
    });
    connect(addToPresavedAction, &QAction::triggered, this, [this] { PreSaveAddress(); });
    connect(addAllAction, &QAction::triggered, this, [this] { PreSaveAllAddresses(); });
    connect(torrentSearchAction, &QAction::triggered, this, [this] { OpenTorrentSearch(); });
    connect(outsidePlayerAction, &QAction::triggered, this, [this] { PlayInOutsidePlayer(); });
    // FillSources and SourcesAdded block this combo's signals, so only a person's pick reaches
    // ChooseSource.
    connect(sourceCombo, &QComboBox::currentIndexChanged, this, [this](int index) { ChooseSource(index); });
    connect(speedButton, &QPushButton::clicked, this, [this] { TimeSources(); });
}

void LibraryWindow::OnCreated() { OpenLibrary(); }

void LibraryWindow::OpenLibrary() {
    ApplyVisualStyle(this, kFusionVisualStyle);
    // The state starts afresh before the first listing's wait: a search the
    // user starts meanwhile keeps its mode and the region the user picks
    // stays picked.
    regionCombo->setCurrentIndex(regionCombo->findText(Ui(kRegions[0])));
    // Open stops earlier work and resets the state before FillSources reads the resource sources
    // it made.
    session_.Open(sites_, this);
    FillSources();
    SelectCategory();
}

void LibraryWindow::FillSources() {
    const QSignalBlocker quiet(sourceCombo);
    sourceCombo->clear();
    sourceCombo->addItem(Ui("片库"));
    const auto& sources = session_.ResourceSources();
    for (const auto& source : sources) sourceCombo->addItem(FromGbk(source->Name()));
    // The every-site item exists only with at least one resource site. With two sites the items
    // are 片库, site A, site B, 全部资源站 at 0..3, and index 3 exceeds the two sources, so
    // EverySourceChosen holds.
    if (!sources.empty()) sourceCombo->addItem(Ui("全部资源站"));
    sourceCombo->setCurrentIndex(0);
    speedButton->setEnabled(!sources.empty());
}

const LibraryState& LibraryWindow::state() const { return session_.State(); }
bool LibraryWindow::HarvestRunning() const { return session_.HarvestRunning(); }
bool LibraryWindow::HarvestEnded() const { return session_.HarvestEnded(); }
bool LibraryWindow::SearchingEverySource() const { return session_.Searching(); }
bool LibraryWindow::TimingSources() const { return session_.Timing(); }

void LibraryWindow::ShowClasses(const std::vector<SourceClass>& classes) {
    // Signals are blocked so that replacing the tabs does not list a category; with no classes no
    // tab is current (-1).
    const QSignalBlocker quiet(categoryTabs);
    while (categoryTabs->count() > 0) categoryTabs->removeTab(categoryTabs->count() - 1);
    for (const SourceClass& cls : classes) categoryTabs->addTab(FromGbk(cls.name));
    categoryTabs->setCurrentIndex(classes.empty() ? -1 : 0);
}

void LibraryWindow::ChooseSource(int index) {
    // A combo with no current item reports -1; nothing is chosen then.
    if (index < 0) return;
    session_.ChooseSource(sites_, index);
    addressesBusy_ = false;
    ClearFilmList();
    addressList->clear();
    statusLabel->clear();
    films_->ShowSourceColumn(index > 0);
    if (index > 0) filmList->setColumnWidth(FilmListModel::kSourceColumn, 80);
    ShowClasses(session_.Classes());
    // The catalogue's classes are known, so its first tab lists at once. A resource site first
    // lists its classes; with every site chosen ListClasses starts nothing, the queue is finished
    // at once and the list stays empty until a search.
    if (index == 0) {
        SelectCategory();
        return;
    }
    filmListQueue_.Supersede([this] {
        if (!session_.ListClasses()) filmListQueue_.Finished();
    });
}

void LibraryWindow::ClassesListed(const std::vector<SourceClass>& classes) {
    ShowClasses(classes);
    if (classes.empty()) {
        filmListQueue_.Finished();
        return;
    }
    // Called directly rather than through SelectCategory, so the first tab's listing ends the
    // request ChooseSource queued.
    SelectCategoryNow();
}

void LibraryWindow::SourcesAdded() {
    // Example: two sites before, three now. The new site goes in at combo index 3 and 全部资源站 moves
    // from 3 to 4; a session at index 3 (every site) is moved to 4, while a chosen resource site
    // keeps its index.
    const std::size_t before = session_.ResourceSources().size();
    session_.AddSources(sites_);
    const std::size_t now = session_.ResourceSources().size();
    if (now == before) return;
    const QSignalBlocker quiet(sourceCombo);
    // With no sites before, 全部资源站 goes in first at 1; the sites inserted at 1, 2, … then push it
    // to the end.
    if (before == 0) {
        sourceCombo->addItem(Ui("全部资源站"));
        speedButton->setEnabled(true);
    }
    for (std::size_t i = before; i < now; ++i)
        sourceCombo->insertItem(static_cast<int>(i) + 1, FromGbk(session_.ResourceSources()[i]->Name()));
    // "全部资源站" moved down with the new sites.
    if (before > 0 && session_.SourceIndex() > static_cast<int>(before))
        session_.SourceMoved(static_cast<int>(now) + 1);
    // The blocker is still in force, so this only shows the session's index again and chooses
    // nothing.
    sourceCombo->setCurrentIndex(session_.SourceIndex());
}

std::optional<FilmLines> LibraryWindow::FilmLinesOf(const std::string& link) const {
    return LinesOfRows(AddressRows(), link);
}

void LibraryWindow::TimeSources() {
    emit sourcesTimingRequested();
    session_.TimeSources();
}

void LibraryWindow::SourceTimed(std::size_t index, const std::string& caption) {
    // The order stays the person's: only the site's caption changes.
    const int item = static_cast<int>(index) + 1;
    if (index < session_.ResourceSources().size() && item < sourceCombo->count())
        sourceCombo->setItemText(item, FromGbk(caption));
}

void LibraryWindow::SourceAnswered(SourceSearchAnswer answer) {
    // Answers that arrive after another source was chosen are dropped.
    if (!session_.EverySourceChosen() || answer.films.empty()) return;
    films_->Append(std::move(answer.films));
}

void LibraryWindow::EverySourceSearched(const std::string& status) {
    if (session_.EverySourceChosen()) statusLabel->setText(FromGbk(status));
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
    // The harvest, the search of every site and the speed test all stop before the widget closes.
    session_.StopHarvest();
    session_.Stop();
    QWidget::closeEvent(event);
}

void LibraryWindow::SelectCategory() {
    filmListQueue_.Supersede([this] { SelectCategoryNow(); });
}

void LibraryWindow::SelectCategoryNow() {
    const int tab = categoryTabs->currentIndex();
    // A ticked box harvests the tab when the tab allows it; the harvest reports through
    // HarvestBatch, so the queue is finished at once. Otherwise the tick is cleared and page 1 is
    // listed.
    if (harvestBox->isChecked() && session_.Harvestable(tab)) {
        HarvestRegion();
        filmListQueue_.Finished();
        return;
    }
    harvestBox->setChecked(false);
    regionCombo->setEnabled(false);
    if (!session_.ListClassPage(sites_, tab, 1)) filmListQueue_.Finished();
}

void LibraryWindow::FilmListEmptied() {
    ClearFilmList();
    statusLabel->clear();
}

void LibraryWindow::PageListed(ListedPage listed) {
    // A search page shows all its rows at once, and its message, if any, only after them.
    if (listed.search) {
        ClearFilmList();
        const std::size_t rows = listed.page->rows().size();
        films_->ShowPage(std::move(listed.page));
        films_->ShowMore(rows);
        if (!listed.message.empty()) ShowMessage(this, FromGbk(listed.message));
        filmListQueue_.Finished();
        return;
    }
    // Each film goes on top as it was read: the list grows from the top, its
    // first row at once and the rest at the next turn.
    films_->ShowPage(std::move(listed.page));
    films_->ShowMore(1);
    // The reveal belongs to the latest film-list request; a newer one drops it, so a stale page
    // never fills in.
    const Generation& generation = session_.FilmListGeneration();
    RunAfter(0, this, generation, generation.Latest(), [this] {
        films_->ShowMore(films_->PageRowsHidden());
        filmListQueue_.Finished();
    });
}

void LibraryWindow::FilmListFailed(const std::string& message) {
    if (!message.empty()) ShowMessage(this, FromGbk(message));
    filmListQueue_.Finished();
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
    // Shared by every turn: the next row to insert, how long the event loop took between the last
    // two turns, and a timer started as each turn ends.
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
            // A turn stops after max(20 ms, half the gap). A 90 ms gap allows 45 ms of inserting,
            // so the turns take at most a third of the time (45 of 135).
            if (turns->next > 0 && turn.elapsed() >= std::max(kFrameMs, turns->betweenMs / 2)) break;
            list->insertTopLevelItem(0, makeRow(turns->next));
            // The first turn inserts one row, so the list shows something at once.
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
        // A newer ticket of the generation drops this turn, which ends the chain, as nothing else
        // holds the step.
        if (auto self = weak.lock()) RunAfter(1, this, *gen, ticket, [self] { (*self)(); });
    };
    (*step)();
}

void LibraryWindow::ClearFilmList() {
    FilmListModel::Leftovers old = films_->Clear();
    // An empty model hands back nothing, and no job is started.
    if (!old.page && old.rows.empty() && old.below.empty()) return;
    // A long page's rows take a while to free; nothing here waits for it,
    // and the pool that does it is drained at the end.
    auto leftovers = std::make_shared<FilmListModel::Leftovers>(std::move(old));
    WorkPool::Shared().Start(std::make_shared<std::stop_source>(), [leftovers] { *leftovers = {}; });
}

void LibraryWindow::PreviousPage() {
    filmListQueue_.Run([this] { PreviousPageNow(); });
}

void LibraryWindow::NextPage() {
    filmListQueue_.Run([this] { NextPageNow(); });
}

void LibraryWindow::PreviousPageNow() {
    // StepPage returns false when nothing started (before page 1, past the last page, or every
    // site chosen), so the queue is finished here.
    if (!session_.StepPage(sites_, categoryTabs->currentIndex(), false, ToGbk(keywordEdit->text())))
        filmListQueue_.Finished();
}

void LibraryWindow::NextPageNow() {
    if (!session_.StepPage(sites_, categoryTabs->currentIndex(), true, ToGbk(keywordEdit->text())))
        filmListQueue_.Finished();
}

void LibraryWindow::ToggleHarvest() {
    // Unticking stops a running harvest. Ticking only enables the region after the person
    // confirms; the harvest itself starts at the next category selection.
    if (!harvestBox->isChecked()) {
        regionCombo->setEnabled(false);
        session_.StopHarvest();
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
    session_.Harvest(sites_, categoryTabs->currentIndex(), harvestRegion_);
}

// rows[0] goes topmost.
void LibraryWindow::HarvestBatch(std::vector<ListedFilm> rows) { films_->PutOnTop(std::move(rows)); }

void LibraryWindow::HarvestFinished(HarvestEnd end) {
    // Only a category that really ended is all of the region; a page that
    // could not be read leaves the rows found so far and says so.
    if (end == HarvestEnd::CategoryEnd || end == HarvestEnd::Unreadable)
        ShowMessage(this, Ui(end == HarvestEnd::CategoryEnd ? "已获取此地区所有" : "读取数据失败，请关闭软件多试几次"));
}

void LibraryWindow::SearchKeyword() {
    filmListQueue_.Run([this] {
        // KeywordMissing only happens on a first search with an empty keyword. Nothing covers a
        // search of every site, whose answers come as SourceAnswered, so the queue is finished
        // right away.
        switch (session_.Search(sites_, ToGbk(keywordEdit->text()))) {
            case LibrarySession::SearchStart::KeywordMissing:
                ShowMessage(this, Ui("内容不能为空"), QMessageBox::Critical);
                break;
            case LibrarySession::SearchStart::Nothing:
                break;
            case LibrarySession::SearchStart::Started:
                return;
        }
        filmListQueue_.Finished();
    });
}

void LibraryWindow::ShowPlayAddresses() {
    const QModelIndex current = filmList->currentIndex();
    // A click that leaves the row unselected, such as a ctrl-click, lists nothing.
    if (!current.isValid() || !filmList->selectionModel()->isRowSelected(current.row(), {})) return;
    const ListedFilm* film = films_->Row(current.row());
    if (!film || film->serial.empty()) return;
    // The busy flag is raised only once a request started; AddressesFailed, the end of
    // AddressesListed's insertion or ChooseSource lowers it.
    if (!session_.ListAddresses(sites_, *film, bothResourcesBox->isChecked())) return;
    addressesBusy_ = true;
    addressList->clear();
    // The film's detail address names it, whichever of its addresses plays
    // (the build catalogue's is relative to wherever it is read); its name
    // where it has none.
    addressListFilm_ = film->film.pageAddress.empty() ? film->film.title : film->film.pageAddress;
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

void LibraryWindow::AddressesFailed(const std::string& message) {
    addressesBusy_ = false;
    ShowMessage(this, FromGbk(message));
}

void LibraryWindow::AddressesListed(FilmAddresses addresses) {
    auto shared = std::make_shared<FilmAddresses>(std::move(addresses));
    const std::size_t n = shared->rows.size();
    const Generation& generation = session_.AddressListGeneration();
    // The ticket is taken now, so a newer address request drops every remaining turn and the
    // status steps.
    const Generation::Ticket ticket = generation.Latest();
    AddRowsOnTop(
        addressList, generation, ticket, n,
        [shared, n](std::size_t i) { return AddressItem(shared->rows[n - 1 - i]); },
        [this, shared, &generation, ticket] {
            if (!shared->status) {
                addressesBusy_ = false;
                return;
            }
            // The status row shows for a moment; it is no address and cannot be chosen.
            auto* status = new QTreeWidgetItem(QStringList{Ui(shared->status)});
            status->setFlags(Qt::NoItemFlags);
            addressList->insertTopLevelItem(0, status);
            // After statusMs the status row at the top goes, and laterRows take places 0, 1, … in
            // their own order above the rows already there.
            RunAfter(shared->statusMs, this, generation, ticket, [this, shared] {
                delete addressList->takeTopLevelItem(0);
                for (std::size_t i = 0; i < shared->laterRows.size(); ++i)
                    addressList->insertTopLevelItem(static_cast<int>(i), AddressItem(shared->laterRows[i]));
                addressesBusy_ = false;
            });
        });
}

QTreeWidgetItem* LibraryWindow::SelectedAddressRow() const {
    QTreeWidgetItem* item = addressList->currentItem();
    // The status row has no flags and cannot be current or selected; a row whose link is empty is
    // no address either.
    if (!item || !item->isSelected() || LinkOf(item).empty()) return nullptr;
    return item;
}

void LibraryWindow::PreSaveAddress() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit addRecordsRequested({LinkOf(row)});
}

void LibraryWindow::PreSaveAllAddresses() {
    // A selected address is required; then every row's link is sent, in list order.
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
    // The session gives the source whose addresses were listed last, or the build's catalogue at
    // the sites in force now.
    const std::shared_ptr<CatalogueSource> source = session_.AddressSource(sites_);
    if (!source) return std::nullopt;
    const std::vector<AddressRow> rows = AddressRows();
    const std::optional<std::size_t> next = source->NextAddressRow(rows, link);
    return next ? std::optional(rows[*next].link) : std::nullopt;
}

std::optional<std::string> LibraryWindow::RecordNameOf(const std::string& link) const {
    // The first row with that link and a record name gives the name.
    for (const AddressRow& row : AddressRows())
        if (row.link == link && !row.recordName.empty()) return row.recordName;
    return std::nullopt;
}

void LibraryWindow::OpenTorrentSearch() { emit torrentSearchRequested(); }

void LibraryWindow::PlayInOutsidePlayer() {
    if (const QTreeWidgetItem* row = SelectedAddressRow()) emit outsidePlayerRequested(LinkOf(row));
}

}  // namespace xinglan
