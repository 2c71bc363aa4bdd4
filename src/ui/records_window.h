#pragma once
// The Records window: pre-saved films and play records, docked at the
// Player window's left. It shows the program's record store (AppContext::
// Records) and changes it as the user asks; the store loads and saves.

#include <QWidget>
#include <optional>
#include <string>

#include "records/records.h"
#include "ui/controls.h"

class QMenu;
class QTableView;

namespace xinglan {

struct AppContext;
class RecordsModel;

class RecordsWindow : public QWidget {
    Q_OBJECT
public:
    explicit RecordsWindow(AppContext& ctx);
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

signals:
    // A record's address, to play in the player browser or the outside player.
    void playRequested(const std::string& playAddress);
    void outsidePlayerRequested(const std::string& playAddress);

protected:
    // The frame's close box only hides the window: the list must live on.
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenMenu(const QPoint& viewportPos);
    void AddByHand();
    void PlaySelected();
    void PlayInOutsidePlayer();

    AppContext& ctx_;
    RecordsModel* records_;     // the rows of 超级列表框1, a view of the store
    QTableView* recordList_;    // 超级列表框1
    Hyperlink* leaveLink_;      // 超级链接框1
    QMenu* menu_;               // 菜单
};

// The row operations on the records (no window needed). AddRecordAtTop
// refuses, returning false, an entry the records file could not give back:
// a name or address holding "----" or a line break, or a name ending in '-'.
bool AddRecordAtTop(AppContext& ctx, std::string name, std::string playAddress);
bool RemoveRecord(AppContext& ctx, int row);
void RemoveAllRecords(AppContext& ctx);
std::optional<RecordEntry> RecordAtRow(AppContext& ctx, int row);

// Start-up step: the records file into the list.
void LoadRecords(AppContext& ctx);
// First step of the shutdown: the list into the records file. When that
// fails, the list goes to a file in the home folder (see
// SaveRecordsFallback) and, when `tell`, a message box says why and where;
// false when the list could not be kept anywhere.
bool SaveRecords(AppContext& ctx, bool tell = true);

}  // namespace xinglan
