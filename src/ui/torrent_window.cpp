#include "ui/torrent_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app_context.h"
#include "platform/qt_text.h"

namespace xinglan {

TorrentWindow::TorrentWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
    setObjectName(QStringLiteral("TorrentWindow"));
    setWindowTitle(Ui("星澜云点播种子搜索"));
    SetOuterGeometry(this, {50, 50, 496, 579});

    searchButton = MakeButton(this, "按钮1", {8, 16, 72, 32}, Ui("搜索"));
    keywordEdit = MakeLineEdit(this, "编辑框1", {88, 16, 392, 32});
    engine1Box = MakeCheckBox(this, "选择框2", {16, 56, 72, 24}, Ui("1号搜索"), true);
    engine2Box = MakeCheckBox(this, "选择框1", {88, 56, 72, 24}, Ui("2号搜索"), false);
    fetchAllBox = MakeCheckBox(this, "选择框3", {328, 56, 72, 24}, Ui("全部获取"), true);
    fetchByPageBox = MakeCheckBox(this, "选择框4", {408, 56, 72, 24}, Ui("页数获取"), false);
    hitList = MakeListView(this, "超级列表框1", {8, 96, 484, 360}, {{Ui("名称"), 300}, {Ui("哈希值"), 180}});
    adviceLabel =
        MakeLabel(this, "标签1", {8, 456, 472, 32},
                  Ui("友情提示：1号搜索资源多速度快，不过资源多数重复，2号搜索资源少速度慢，资源不重复，"
                     "精品。另外一号站点哈希值，在播放或者下载的时候自动转换。"));
    adviceLabel->setWordWrap(true);
    prevPageButton = MakeButton(this, "按钮3", {16, 488, 80, 32}, Ui("上页"));
    statusLabel = MakeLabel(this, "标签2", {112, 488, 272, 32}, QString());
    statusLabel->setAlignment(Qt::AlignCenter);
    nextPageButton = MakeButton(this, "按钮2", {408, 488, 80, 32}, Ui("下页"));
    menu = MakePopupMenu(this, "菜单", {Ui("复制哈希值"), Ui("迅雷下载")});
    copyHashAction = MenuAction(menu, Ui("复制哈希值"));
    thunderAction = MenuAction(menu, Ui("迅雷下载"));

    // Event bindings.
}

TorrentWindow::~TorrentWindow() = default;

}  // namespace xinglan
