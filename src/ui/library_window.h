#pragma once
// The Library window: the film catalogue browser.

#include <QWidget>

#include "ui/controls.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace xinglan {

struct AppContext;

class LibraryWindow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryWindow(AppContext& ctx);
    ~LibraryWindow() override;

    QTabBar* categoryTabs;         // 高级选择夹1
    QTreeWidget* filmList;         // 超级列表框1
    Hyperlink* repairLink;         // 超级链接框1
    QLineEdit* keywordEdit;        // 编辑框2
    QPushButton* searchButton;     // 按钮1
    QCheckBox* harvestBox;         // 选择框1
    QComboBox* regionCombo;        // 组合框1
    QPushButton* prevPageButton;   // 按钮2
    QPushButton* nextPageButton;   // 按钮3
    QCheckBox* filmBox;            // 选择框3
    QCheckBox* qvodBox;            // 选择框4
    QCheckBox* baiduBox;           // 选择框5
    QCheckBox* qvod2Box;           // 选择框6
    QCheckBox* qvod3Box;           // 选择框7
    QCheckBox* baidu2Box;          // 选择框8
    QCheckBox* bothResourcesBox;   // 选择框2
    QTreeWidget* addressList;      // 超级列表框2
    QMenu* menu;                   // 菜单
    QAction* addToPresavedAction;  // 加入预存
    QAction* addAllAction;         // 添加全部
    QAction* torrentSearchAction;  // 种子搜索

private:
    AppContext& ctx_;
};

}  // namespace xinglan
