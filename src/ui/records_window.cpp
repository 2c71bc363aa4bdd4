#include "ui/records_window.h"

#include <QMenu>
#include <QTreeWidget>

#include "app/app_context.h"
#include "platform/qt_text.h"

namespace xinglan {

RecordsWindow::RecordsWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(Ui("电影预存+播放记录"));
    SetOuterGeometry(this, {50, 50, 134, 520});

    // The address column is there for the handlers to read; at width 0 only
    // the names show.
    recordList =
        MakeListView(this, "超级列表框1", {0, 0, 128, 464}, {{Ui("名称"), 240}, {Ui("播放地址"), 0}});
    leaveLink = MakeHyperlink(this, "超级链接框1", {8, 464, 112, 24}, Ui("退出"));
    menu = MakePopupMenu(this, "菜单", {Ui("移除"), Ui("全部移除"), Ui("手动添加")});
    removeAction = MenuAction(menu, Ui("移除"));
    removeAllAction = MenuAction(menu, Ui("全部移除"));
    addByHandAction = MenuAction(menu, Ui("手动添加"));

    // Event bindings.
}

RecordsWindow::~RecordsWindow() = default;

}  // namespace xinglan
