#pragma once
// The Records window: pre-saved films and play records, docked at the
// Player window's left.

#include <QWidget>

#include "ui/controls.h"

class QMenu;
class QTreeWidget;

namespace xinglan {

struct AppContext;

class RecordsWindow : public QWidget {
    Q_OBJECT
public:
    explicit RecordsWindow(AppContext& ctx);
    ~RecordsWindow() override;

    QTreeWidget* recordList;   // 超级列表框1
    Hyperlink* leaveLink;      // 超级链接框1
    QMenu* menu;               // 菜单
    QAction* removeAction;     // 移除
    QAction* removeAllAction;  // 全部移除
    QAction* addByHandAction;  // 手动添加

private:
    AppContext& ctx_;
};

}  // namespace xinglan
