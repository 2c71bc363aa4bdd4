#include "ui/records_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <cerrno>
#include <ctime>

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

    records_ = new RecordsModel(ctx_.Records(), this);
    // The address column is there for the handlers to read; at width 0 only
    // the names show.
    recordList_ = MakeListView(this, "超级列表框1", {0, 0, 128, 464}, records_,
                              {{Ui("名称"), 240}, {Ui("播放地址"), 0}});
    leaveLink_ = MakeHyperlink(this, "超级链接框1", {8, 464, 112, 24}, Ui("退出"));
    menu_ = MakePopupMenu(this, "菜单", {Ui("移除"), Ui("全部移除"), Ui("手动添加"), Ui("外部播放器播放")});

    // Event bindings.
    connect(leaveLink_, &Hyperlink::pressed, this, &QWidget::hide);
    connect(recordList_, &QWidget::customContextMenuRequested, this, &RecordsWindow::OpenMenu);
    connect(recordList_, &QAbstractItemView::doubleClicked, this, &RecordsWindow::PlaySelected);
    connect(MenuAction(menu_, Ui("移除")), &QAction::triggered, this,
            [this] { ctx_.Records().Remove(SelectedRow()); });
    connect(MenuAction(menu_, Ui("全部移除")), &QAction::triggered, this, [this] { ctx_.Records().RemoveAll(); });
    connect(MenuAction(menu_, Ui("手动添加")), &QAction::triggered, this, &RecordsWindow::AddByHand);
    connect(MenuAction(menu_, Ui("外部播放器播放")), &QAction::triggered, this, &RecordsWindow::PlayInOutsidePlayer);
    BindRecordsWindowEvents(ctx_, this);
}

RecordsWindow::~RecordsWindow() = default;

void RecordsWindow::OnCreated() {
    if (!ctx_.player) return;
    const QRect player = OuterGeometry(ctx_.player);
    SetOuterGeometry(
        this, {player.left(), player.top() + player.height(), OuterGeometry(this).width(), player.height()});
}

int RecordsWindow::SelectedRow() const {
    const QModelIndexList rows = recordList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void RecordsWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void RecordsWindow::OpenMenu(const QPoint& viewportPos) {
    menu_->popup(recordList_->viewport()->mapToGlobal(viewportPos));
}

void RecordsWindow::AddByHand() {
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QString(), Ui("请手动添加分割线为如泰囧----星澜云点播在线观看国语中字.rmvb"), QLineEdit::Normal,
        QString(), &ok);
    const std::optional<RecordEntry> entry = SplitManualRecord(ok ? ToGbk(text) : std::string());
    if (entry && ctx_.Records().AddAtTop(entry->name, entry->playAddress)) return;
    ShowMessage(this, Ui("请输入正确的文本"));
}

void RecordsWindow::PlaySelected() {
    std::optional<RecordEntry> entry = ctx_.Records().EntryAt(SelectedRow());
    if (!entry || entry->name.empty()) return;
    emit playRequested(entry->playAddress);
}

// The same rows as a double-click, and like it this records nothing: the
// entry is a record already.
void RecordsWindow::PlayInOutsidePlayer() {
    const std::optional<RecordEntry> entry = ctx_.Records().EntryAt(SelectedRow());
    if (!entry || entry->name.empty()) return;
    emit outsidePlayerRequested(entry->playAddress);
}

bool AddRecordAtTop(AppContext& ctx, std::string name, std::string playAddress) {
    return ctx.Records().AddAtTop(std::move(name), std::move(playAddress));
}

bool RemoveRecord(AppContext& ctx, int row) { return ctx.Records().Remove(row); }

void RemoveAllRecords(AppContext& ctx) { ctx.Records().RemoveAll(); }

std::optional<RecordEntry> RecordAtRow(AppContext& ctx, int row) { return ctx.Records().EntryAt(row); }

void LoadRecords(AppContext& ctx) { ctx.Records().Load(); }

namespace {

// Why a save failed, in the user's words.
QString SaveFailureReason(const std::error_code& why) {
    if (why == std::errc::no_space_on_device || why.value() == EDQUOT) return Ui("磁盘空间不足");
    if (why == std::errc::read_only_file_system) return Ui("所在的磁盘是只读的");
    if (why == std::errc::permission_denied || why == std::errc::operation_not_permitted)
        return Ui("没有写入的权限");
    if (why == std::errc::not_a_directory || why == std::errc::is_a_directory ||
        why == std::errc::no_such_file_or_directory)
        return Ui("记录文件的位置不可用");
    return Ui("写入出错：") + QString::fromLocal8Bit(why.message());
}

std::filesystem::path FallbackFolder(const AppContext& ctx) {
    if (!ctx.fallbackFolder.empty()) return ctx.fallbackFolder;
    return std::filesystem::path(QDir::homePath().toStdU16String());
}

}  // namespace

bool SaveRecords(AppContext& ctx, bool tell) {
    // Without a store nothing was read or changed.
    if (!ctx.recordStore) return true;
    std::error_code why;
    if (ctx.recordStore->Save(&why)) return true;

    QString text = Ui("播放记录保存失败（") + SaveFailureReason(why) + Ui("）。");
    const std::string bytes = ctx.recordStore->Compose();
    bool kept = bytes.empty();
    if (!bytes.empty()) {
        std::error_code fallbackWhy;
        const std::optional<std::filesystem::path> fallback =
            SaveRecordsFallback(FallbackFolder(ctx), bytes, std::time(nullptr), &fallbackWhy);
        if (fallback) {
            kept = true;
            text += Ui("本次的播放记录已存到：") + QString::fromStdU16String(fallback->u16string());
        } else {
            text += Ui("另存也失败了（") + SaveFailureReason(fallbackWhy) + Ui("），本次的播放记录没能保存。");
        }
    }
    if (tell) {
        QMessageBox box(QMessageBox::Warning, Ui("警告"), text, QMessageBox::Ok);
        box.exec();
    }
    return kept;
}

}  // namespace xinglan
