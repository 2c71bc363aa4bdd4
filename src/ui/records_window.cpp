/*
 * Builds the Records window from fixed-geometry controls: a table over a RecordsModel, an exit
 * link that hides the window, and a popup menu. Double-click and the menu entries read the
 * selected row from the store and turn it into signals; the receivers make any change. The close
 * box only hides the window. OnCreated moves the window below the Player window while that window
 * exists.
 */
#include "ui/records_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QTableView>

#include "records/record_store.h"
#include "platform/qt_text.h"
#include "ui/controls.h"
#include "ui/player_window.h"
#include "ui/records_model.h"
#include "platform/window_placement.h"

namespace xinglan {

RecordsWindow::RecordsWindow(RecordStore& records, const QPointer<PlayerWindow>& player)
    : QWidget(nullptr), store_(records), player_(player) {
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(Ui("电影预存+播放记录"));
    SetOuterGeometry(this, {50, 50, 134, 520});

    // The model is parented to this window, so it dies with the window, and its destructor
    // unregisters it from the store.
    records_ = new RecordsModel(store_, this);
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
    // When no row is selected, this sends -1.
    connect(MenuAction(menu_, Ui("移除")), &QAction::triggered, this, [this] { emit removeRequested(SelectedRow()); });
    connect(MenuAction(menu_, Ui("全部移除")), &QAction::triggered, this, &RecordsWindow::removeAllRequested);
    connect(MenuAction(menu_, Ui("手动添加")), &QAction::triggered, this, &RecordsWindow::AddByHand);
    connect(MenuAction(menu_, Ui("外部播放器播放")), &QAction::triggered, this, &RecordsWindow::PlayInOutsidePlayer);
}

RecordsWindow::~RecordsWindow() = default;

void RecordsWindow::OnCreated() {
    if (!player_) return;
    // For a player at (100, 50), 992 x 665, this window goes to (100, 715) with its own width and
    // a height of 665.
    const QRect player = OuterGeometry(player_);
    SetOuterGeometry(
        this, {player.left(), player.top() + player.height(), OuterGeometry(this).width(), player.height()});
}

int RecordsWindow::SelectedRow() const {
    const QModelIndexList rows = recordList_->selectionModel()->selectedRows();
    // When several rows are selected, only the first in the selection model's list counts.
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void RecordsWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the widget, its model and the store link alive for the next show.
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
    // A cancel emits an empty string rather than no signal, so the receiver always gets to answer.
    emit addByHandRequested(ok ? ToGbk(text) : std::string());
}

void RecordsWindow::RefuseTypedRecord() { ShowMessage(this, Ui("请输入正确的文本")); }

void RecordsWindow::PlaySelected() {
    // EntryAt is asked even for -1. A row with no entry, or with an empty name, does nothing.
    std::optional<RecordEntry> entry = store_.EntryAt(SelectedRow());
    if (!entry || entry->name.empty()) return;
    emit playRequested(entry->playAddress);
}

// The same rows as a double-click, and like it this records nothing: the
// entry is a record already.
void RecordsWindow::PlayInOutsidePlayer() {
    const std::optional<RecordEntry> entry = store_.EntryAt(SelectedRow());
    if (!entry || entry->name.empty()) return;
    emit outsidePlayerRequested(entry->playAddress);
}

}  // namespace xinglan
