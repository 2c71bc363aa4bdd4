/*
 * Finds the Torrent window's controls by the object names the window gives them and its menu's
 * actions by their text, so a test uses the same widgets a user clicks. The field names say each
 * control's role, while the object names are the window's own. A control or action that is not
 * found leaves its pointer null, as does a null window.
 */
#pragma once
// The Torrent window's controls, found by their names as a person's tools
// would find them.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/torrent_window.h"

namespace xinglan::test {

struct TorrentControls {
    // The menu is found before its two actions, since both are looked up in it; this order follows
    // the declaration order of the fields.
    explicit TorrentControls(QWidget* window)
        : searchButton(Named<QPushButton>(window, "按钮1")),
          keywordEdit(Named<QLineEdit>(window, "编辑框1")),
          engine1Box(Named<QCheckBox>(window, "选择框2")),
          engine2Box(Named<QCheckBox>(window, "选择框1")),
          fetchAllBox(Named<QCheckBox>(window, "选择框3")),
          fetchByPageBox(Named<QCheckBox>(window, "选择框4")),
          hitList(Named<QTreeWidget>(window, "超级列表框1")),
          prevPageButton(Named<QPushButton>(window, "按钮3")),
          statusLabel(Named<QLabel>(window, "标签2")),
          nextPageButton(Named<QPushButton>(window, "按钮2")),
          menu(Named<QMenu>(window, "菜单")),
          copyHashAction(Action(menu, "复制哈希值")),
          thunderAction(Action(menu, "迅雷下载")) {}

    QPushButton* searchButton;
    QLineEdit* keywordEdit;
    QCheckBox* engine1Box;
    QCheckBox* engine2Box;
    QCheckBox* fetchAllBox;
    QCheckBox* fetchByPageBox;
    QTreeWidget* hitList;
    QPushButton* prevPageButton;
    QLabel* statusLabel;
    QPushButton* nextPageButton;
    QMenu* menu;
    QAction* copyHashAction;
    QAction* thunderAction;

private:
    template <typename T>
    static T* Named(QWidget* window, const char* name) {
        return window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }
    static QAction* Action(QMenu* menu, const char* text) {
        if (!menu) return nullptr;
        // The first action whose text equals the UTF-8 text wins; null when none does.
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(text)) return action;
        return nullptr;
    }
};

// Built afresh on each call, so a test always gets the children the window holds at that moment.
inline TorrentControls Controls(QWidget* window) { return TorrentControls(window); }

}  // namespace xinglan::test
