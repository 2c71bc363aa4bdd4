#include "ui/records_window.h"

#include <QCloseEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

#include "ui/app_context.h"
#include "platform/qt_text.h"
#include "ui/play_flow.h"
#include "ui/records_model.h"
#include "ui/windows.h"
#include "platform/window_placement.h"

namespace xinglan {

RecordsWindow::RecordsWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(Ui("电影预存+播放记录"));
    SetOuterGeometry(this, {50, 50, 134, 520});

    records = new RecordsModel(this);
    // The address column is there for the handlers to read; at width 0 only
    // the names show.
    recordList = MakeListView(this, "超级列表框1", {0, 0, 128, 464}, records,
                              {{Ui("名称"), 240}, {Ui("播放地址"), 0}});
    leaveLink = MakeHyperlink(this, "超级链接框1", {8, 464, 112, 24}, Ui("退出"));
    menu = MakePopupMenu(this, "菜单", {Ui("移除"), Ui("全部移除"), Ui("手动添加")});
    removeAction = MenuAction(menu, Ui("移除"));
    removeAllAction = MenuAction(menu, Ui("全部移除"));
    addByHandAction = MenuAction(menu, Ui("手动添加"));

    // Event bindings.
    connect(leaveLink, &Hyperlink::pressed, this, &QWidget::hide);
    connect(recordList, &QWidget::customContextMenuRequested, this, &RecordsWindow::OpenMenu);
    connect(recordList, &QAbstractItemView::doubleClicked, this, &RecordsWindow::PlaySelected);
    connect(removeAction, &QAction::triggered, this, [this] { records->Remove(SelectedRow()); });
    connect(removeAllAction, &QAction::triggered, this, [this] { records->RemoveAll(); });
    connect(addByHandAction, &QAction::triggered, this, &RecordsWindow::AddByHand);
}

RecordsWindow::~RecordsWindow() = default;

void RecordsWindow::OnCreated() {
    if (!ctx_.player) return;
    const QRect player = OuterGeometry(ctx_.player);
    SetOuterGeometry(
        this, {player.left(), player.top() + player.height(), OuterGeometry(this).width(), player.height()});
}

int RecordsWindow::SelectedRow() const {
    const QModelIndexList rows = recordList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void RecordsWindow::Load() {
    if (loaded_) return;
    loaded_ = true;
    if (std::optional<std::string> bytes = ReadRecordsFile(ctx_.recordsPath)) {
        records->AppendFile(std::move(*bytes));
        return;
    }
    // A file that is there but could not be read must not be replaced by
    // a list that lacks its entries.
    std::error_code ec;
    keepFile_ = std::filesystem::exists(ctx_.recordsPath, ec) || ec;
}

void RecordsWindow::Save() {
    Load();
    if (keepFile_) return;
    SaveRecordsFile(ctx_.recordsPath, records->records());
}

void RecordsWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void RecordsWindow::OpenMenu(const QPoint& viewportPos) {
    menu->popup(recordList->viewport()->mapToGlobal(viewportPos));
}

void RecordsWindow::AddByHand() {
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QString(), Ui("请手动添加分割线为如泰囧----星澜云点播在线观看国语中字.rmvb"), QLineEdit::Normal,
        QString(), &ok);
    const std::optional<RecordEntry> entry = SplitManualRecord(ok ? ToGbk(text) : std::string());
    if (entry && records->AddAtTop(entry->name, entry->playAddress)) return;
    ShowMessage(this, Ui("请输入正确的文本"));
}

void RecordsWindow::PlaySelected() {
    const std::optional<RecordEntry> entry = records->EntryAt(SelectedRow());
    if (!entry || entry->name.empty()) return;
    SetLinkBoxText(ctx_, entry->playAddress);
    PlayLink(ctx_);
}

bool AddRecordAtTop(AppContext& ctx, std::string name, std::string playAddress) {
    return EnsureRecordsWindow(ctx)->records->AddAtTop(std::move(name), std::move(playAddress));
}

bool RemoveRecord(AppContext& ctx, int row) { return EnsureRecordsWindow(ctx)->records->Remove(row); }

void RemoveAllRecords(AppContext& ctx) { EnsureRecordsWindow(ctx)->records->RemoveAll(); }

std::optional<RecordEntry> RecordAtRow(AppContext& ctx, int row) {
    return EnsureRecordsWindow(ctx)->records->EntryAt(row);
}

void LoadRecords(AppContext& ctx) { EnsureRecordsWindow(ctx)->Load(); }

void SaveRecords(AppContext& ctx) {
    // Without a Records window nothing was read or changed.
    if (ctx.records) ctx.records->Save();
}

}  // namespace xinglan
