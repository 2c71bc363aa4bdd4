#pragma once
// The Records window: pre-saved films and play records, docked at the
// Player window's left. It shows the program's record store and emits what
// the user asks of it; the records flow (ui/records_flow.h) changes the
// store, which loads and saves.

#include <QPointer>
#include <QWidget>
#include <string>

#include "ui/controls.h"

class QMenu;
class QTableView;

namespace xinglan {

class PlayerWindow;
class RecordStore;
class RecordsModel;

class RecordsWindow : public QWidget {
    Q_OBJECT
public:
    // Shows `records`; placed by `player`, the Player window while it exists.
    RecordsWindow(RecordStore& records, const QPointer<PlayerWindow>& player);
    ~RecordsWindow() override;
    // Placed below the Player window, as tall as it.
    void OnCreated();

    // The window's controls, for tests; others go through the signals.
    RecordsModel* records() const { return records_; }
    QTableView* recordList() const { return recordList_; }
    Hyperlink* leaveLink() const { return leaveLink_; }
    QMenu* menu() const { return menu_; }

    // The selected row, -1 when none is.
    int SelectedRow() const;
    // "请输入正确的文本": what was typed for "手动添加" makes no record.
    void RefuseTypedRecord();

signals:
    // A record's address, to play in the player browser or the outside player.
    void playRequested(const std::string& playAddress);
    void outsidePlayerRequested(const std::string& playAddress);
    // "移除" of a row (-1: none selected), "全部移除".
    void removeRequested(int row);
    void removeAllRequested();
    // "手动添加": the text typed (GBK), empty when the box was cancelled.
    void addByHandRequested(const std::string& typed);

protected:
    // The frame's close box only hides the window: the list must live on.
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenMenu(const QPoint& viewportPos);
    void AddByHand();
    void PlaySelected();
    void PlayInOutsidePlayer();

    RecordStore& store_;
    const QPointer<PlayerWindow>& player_;
    RecordsModel* records_;     // the rows of 超级列表框1, a view of the store
    QTableView* recordList_;    // 超级列表框1
    Hyperlink* leaveLink_;      // 超级链接框1
    QMenu* menu_;               // 菜单
};

}  // namespace xinglan
