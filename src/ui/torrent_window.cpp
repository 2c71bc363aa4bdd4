/*
 * Builds the Torrent window and passes its searches and page steps to the long-lived session,
 * naming itself as the view that reports come back to. Reports rebuild the hit list, the status
 * line and the page buttons. The menu and double-click only emit signals, carrying the cells'
 * stored GBK bytes and any indexer magnet link. Handling those signals is left to the signals'
 * receivers. The engine boxes behave as one choice, and so do the two mode boxes. The extra
 * indexer box and columns exist only when the sites name an indexer.
 */
#include "ui/torrent_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <variant>

#include "platform/qt_text.h"
#include "platform/window_placement.h"
#include "net/sites.h"
#include "ui/controls.h"
#include "ui/shown_text.h"

namespace xinglan {

namespace {
// These columns exist only when the indexer box was made.
constexpr int kSizeColumn = 2;
constexpr int kSeedersColumn = 3;
// The indexer's magnet link rides on the hash cell.
constexpr int kMagnetRole = Qt::UserRole + 1;
}  // namespace

TorrentWindow::TorrentWindow(const Sites& sites, TorrentSearchSession& session)
    : QWidget(nullptr), sites_(sites), session_(session) {
    setObjectName(QStringLiteral("TorrentWindow"));
    setWindowTitle(Ui("星澜云点播种子搜索"));
    SetOuterGeometry(this, {50, 50, 496, 579});

    searchButton_ = MakeButton(this, "按钮1", {8, 16, 72, 32}, Ui("搜索"));
    keywordEdit_ = MakeLineEdit(this, "编辑框1", {88, 16, 392, 32});
    engine1Box_ = MakeCheckBox(this, "选择框2", {16, 56, 72, 24}, Ui("1号搜索"), true);
    engine2Box_ = MakeCheckBox(this, "选择框1", {88, 56, 72, 24}, Ui("2号搜索"), false);
    fetchAllBox_ = MakeCheckBox(this, "选择框3", {328, 56, 72, 24}, Ui("全部获取"), true);
    fetchByPageBox_ = MakeCheckBox(this, "选择框4", {408, 56, 72, 24}, Ui("页数获取"), false);
    // Without an indexer address, torznabBox_ stays null, and every later use checks it before
    // touching it.
    if (!sites_.torznab.empty()) {
        const std::string& caption = sites_.torznabName;
        torznabBox_ = MakeCheckBox(this, "选择框5", {160, 56, 72, 24}, caption.empty() ? Ui("索引器") : FromGbk(caption),
                                   false);
        // As wide as its caption, up to the mode boxes; only the caption takes a click.
        torznabBox_->resize(std::clamp(torznabBox_->sizeHint().width(), 72, 160), 24);
        // Size and seeders, shown while the indexer is the engine.
        hitList_ = MakeListView(this, "超级列表框1", {8, 96, 484, 360},
                                {{Ui("名称"), 300}, {Ui("哈希值"), 180}, {Ui("大小"), 72}, {Ui("做种"), 48}});
        // Hidden until the indexer is the chosen engine; see OnEngineBoxClicked.
        hitList_->setColumnHidden(kSizeColumn, true);
        hitList_->setColumnHidden(kSeedersColumn, true);
    } else {
        hitList_ = MakeListView(this, "超级列表框1", {8, 96, 484, 360}, {{Ui("名称"), 300}, {Ui("哈希值"), 180}});
    }
    adviceLabel_ =
        MakeLabel(this, "标签1", {8, 456, 472, 32},
                  Ui("友情提示：1号搜索资源多速度快，不过资源多数重复，2号搜索资源少速度慢，资源不重复，"
                     "精品。另外一号站点哈希值，在播放或者下载的时候自动转换。"));
    adviceLabel_->setWordWrap(true);
    prevPageButton_ = MakeButton(this, "按钮3", {16, 488, 80, 32}, Ui("上页"));
    statusLabel_ = MakeLabel(this, "标签2", {112, 488, 272, 32}, QString());
    statusLabel_->setAlignment(Qt::AlignCenter);
    nextPageButton_ = MakeButton(this, "按钮2", {408, 488, 80, 32}, Ui("下页"));
    // The actions are found again by these same captions.
    menu_ = MakePopupMenu(this, "菜单", {Ui("复制哈希值"), Ui("迅雷下载")});
    copyHashAction_ = MenuAction(menu_, Ui("复制哈希值"));
    thunderAction_ = MenuAction(menu_, Ui("迅雷下载"));

    // Closing ends this window and the searches that fill it; opening it
    // again makes a fresh one, while the session lives on.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window opens in whole-result mode, where there are no pages to step.
    prevPageButton_->hide();
    nextPageButton_->hide();

    // A null torznabBox_ is skipped here and in OnEngineBoxClicked.
    for (QCheckBox* box : {engine1Box_, engine2Box_, torznabBox_})
        if (box) connect(box, &QCheckBox::clicked, this, [this, box] { OnEngineBoxClicked(box); });
    // A harvest of engine 2 asks its later pages with the keyword as it is edited.
    connect(keywordEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { session_.KeywordEdited(ToGbk(text)); });
    // The two mode boxes act as a pair: each click sets both of them.
    connect(fetchAllBox_, &QCheckBox::clicked, this, [this] { OnModeBoxClicked(false); });
    connect(fetchByPageBox_, &QCheckBox::clicked, this, [this] { OnModeBoxClicked(true); });
    connect(searchButton_, &QPushButton::clicked, this, &TorrentWindow::OnSearchClicked);
    connect(prevPageButton_, &QPushButton::clicked, this, [this] { OnPageClicked(false); });
    connect(nextPageButton_, &QPushButton::clicked, this, [this] { OnPageClicked(true); });
    // The point arrives in viewport coordinates and is mapped to screen coordinates for the popup.
    connect(hitList_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(hitList_->viewport()->mapToGlobal(at)); });
    connect(copyHashAction_, &QAction::triggered, this, &TorrentWindow::OnCopyHash);
    connect(thunderAction_, &QAction::triggered, this, &TorrentWindow::OnThunderDownload);
    connect(hitList_, &QTreeWidget::itemDoubleClicked, this, &TorrentWindow::OnHitDoubleClicked);
}

TorrentWindow::~TorrentWindow() {
    // Nothing is left to show their hits: a whole-result harvest would
    // otherwise go on fetching pages until the program ends.
    session_.Stop();
}

std::string TorrentWindow::Keyword() const { return ToGbk(keywordEdit_->text()); }

// Any event may also change the status line. A start clears the list, and a page step disables the
// page buttons until its finish arrives.
void TorrentWindow::Reported(const TorrentSearchEvent& event) {
    if (const auto* found = std::get_if<HitsFound>(&event)) ListHits(found->hits);
    if (const auto* started = std::get_if<SearchStarted>(&event)) {
        hitList_->clear();
        if (started->kind == SearchKind::PageStep) EnablePageButtons(false);
    }
    if (const auto* finished = std::get_if<SearchFinished>(&event)) {
        if (finished->kind == SearchKind::PageStep) EnablePageButtons(true);
    }
    if (const std::optional<std::string> status = StatusText(event)) statusLabel_->setText(FromGbk(*status));
}

void TorrentWindow::SearchStopped() { EnablePageButtons(true); }

// Each batch is inserted at the top in a single call. Batches A, B then C, D show as C, D, A, B.
void TorrentWindow::ListHits(const std::vector<TorrentHit>& hits) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(hits.size()));
    for (const TorrentHit& hit : hits) {
        auto* row = new QTreeWidgetItem;
        SetCell(row, 0, hit.name);
        SetCell(row, 1, hit.hashText);
        // Size and seeders are filled whenever the indexer box exists, even for other engines,
        // whose columns stay hidden.
        if (torznabBox_) {
            SetCell(row, kSizeColumn, hit.size);
            SetCell(row, kSeedersColumn, hit.seeders);
        }
        // Stored as a QString; MagnetOf turns it back into GBK.
        if (!hit.magnet.empty()) row->setData(1, kMagnetRole, FromGbk(hit.magnet));
        rows << row;
    }
    hitList_->insertTopLevelItems(0, rows);
}

void TorrentWindow::EnablePageButtons(bool enabled) {
    prevPageButton_->setEnabled(enabled);
    nextPageButton_->setEnabled(enabled);
}

// Clicking a box that is already ticked leaves it ticked, because the loop sets the clicked box to
// true.
void TorrentWindow::OnEngineBoxClicked(QCheckBox* ticked) {
    for (QCheckBox* box : {engine1Box_, engine2Box_, torznabBox_})
        if (box) box->setChecked(box == ticked);
    if (torznabBox_) {
        const bool indexer = torznabBox_->isChecked();
        hitList_->setColumnHidden(kSizeColumn, !indexer);
        hitList_->setColumnHidden(kSeedersColumn, !indexer);
    }
}

// Engine 2 is checked first; engine 1 is the fallback.
TorrentEngine TorrentWindow::ChosenEngine() const {
    if (engine2Box_->isChecked()) return TorrentEngine::Engine2;
    if (torznabBox_ && torznabBox_->isChecked()) return TorrentEngine::Torznab;
    return TorrentEngine::Engine1;
}

// Changing mode discards the current hits and any running search, and shows the page buttons only
// in page mode.
void TorrentWindow::OnModeBoxClicked(bool pageMode) {
    fetchByPageBox_->setChecked(pageMode);
    fetchAllBox_->setChecked(!pageMode);
    hitList_->clear();
    prevPageButton_->setVisible(pageMode);
    nextPageButton_->setVisible(pageMode);
    StopSearch();
    statusLabel_->clear();
}

// A stopped step never reports its finish, so the buttons are re-enabled here.
void TorrentWindow::StopSearch() {
    session_.Stop();
    SearchStopped();
}

void TorrentWindow::OnSearchClicked() {
    StopSearch();
    session_.Search(sites_, ChosenEngine(), fetchByPageBox_->isChecked(), Keyword(), this);
}

// No stop here: the session stops running work only when the step actually fetches a page.
void TorrentWindow::OnPageClicked(bool forwards) {
    session_.StepPage(sites_, forwards, Keyword(), this);
}

// With several rows selected, only the first one in selectedItems() is used.
QTreeWidgetItem* TorrentWindow::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = hitList_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// With no row selected, an empty hash text is still emitted.
void TorrentWindow::OnCopyHash() {
    const QTreeWidgetItem* row = SelectedRow();
    emit hashCopyRequested(row ? CellGbk(row, 1) : std::string(), BareHash());
}

namespace {
// A null row or a hit without a magnet gives an empty string, and the connection then builds a
// link from the hash.
std::string MagnetOf(const QTreeWidgetItem* row) {
    return row ? ToGbk(row->data(1, kMagnetRole).toString()) : std::string();
}
}  // namespace

void TorrentWindow::OnThunderDownload() {
    const QTreeWidgetItem* row = SelectedRow();
    emit thunderDownloadRequested(row ? CellGbk(row, 1) : std::string(), row ? CellGbk(row, 0) : std::string(),
                                  MagnetOf(row), BareHash());
}

void TorrentWindow::OnHitDoubleClicked() {
    const QTreeWidgetItem* row = SelectedRow();
    // Rows with an empty name are not played.
    if (!row || row->text(0).isEmpty()) return;
    emit playRequested(CellGbk(row, 1), MagnetOf(row), BareHash());
}

}  // namespace xinglan
