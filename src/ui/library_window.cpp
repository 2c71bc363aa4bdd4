#include "ui/library_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "app/app_context.h"
#include "app/shell.h"
#include "platform/qt_text.h"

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
    for (const char* tab :
         {"电影", "电视剧", "综艺片", "动作片", "喜剧片", "爱情片", "科幻片", "恐怖片", "剧情片", "战争片",
          "其他片", "国产剧", "港台剧", "欧美剧", "日韩剧", "新马泰", "漫画", "3D电影"})
        categoryTabs->addTab(Ui(tab));

    filmList = MakeListView(
        this, "超级列表框1", {0, 48, 624, 256},
        {{Ui("序号"), 40}, {Ui("名称"), 120}, {Ui("地区"), 80}, {Ui("主演"), 200}, {Ui("地址"), 175}});
    repairLink = MakeHyperlink(this, "超级链接框1", {8, 312, 112, 24}, Ui("启动窗口组件没了"));
    keywordEdit = MakeLineEdit(this, "编辑框2", {128, 312, 88, 24});
    searchButton = MakeButton(this, "按钮1", {216, 312, 56, 24}, Ui("搜索"));
    harvestBox = MakeCheckBox(this, "选择框1", {272, 312, 80, 24}, Ui("获取此地区所有"), false);

    regionCombo = new QComboBox(this);
    regionCombo->setObjectName(Ui("组合框1"));
    regionCombo->setGeometry(352, 312, 56, 20);
    for (const char* region : {"大陆", "台湾", "韩国", "欧美", "日本", "香港", "其他"})
        regionCombo->addItem(Ui(region));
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

    menu = MakePopupMenu(this, "菜单", {Ui("加入预存"), Ui("添加全部"), Ui("种子搜索")});
    addToPresavedAction = MenuAction(menu, Ui("加入预存"));
    addAllAction = MenuAction(menu, Ui("添加全部"));
    torrentSearchAction = MenuAction(menu, Ui("种子搜索"));

    // Event bindings.
    connect(repairLink, &Hyperlink::pressed, this, [this] { RepairPlayerWindow(ctx_); });
}

LibraryWindow::~LibraryWindow() = default;

}  // namespace xinglan
