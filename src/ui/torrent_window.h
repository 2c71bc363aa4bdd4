#pragma once
// The Torrent window: search of the two torrent engines.

#include <QWidget>
#include <functional>
#include <string>

#include <string>
#include <vector>

#include "torrent/torrent_search.h"
#include "ui/controls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace xinglan {

struct AppContext;

class TorrentWindow : public QWidget {
    Q_OBJECT
public:
    explicit TorrentWindow(AppContext& ctx);
    ~TorrentWindow() override;

    QPushButton* searchButton;    // 按钮1
    QLineEdit* keywordEdit;       // 编辑框1
    QCheckBox* engine1Box;        // 选择框2
    QCheckBox* engine2Box;        // 选择框1
    QCheckBox* fetchAllBox;       // 选择框3
    QCheckBox* fetchByPageBox;    // 选择框4
    QTreeWidget* hitList;         // 超级列表框1
    QLabel* adviceLabel;          // 标签1
    QPushButton* prevPageButton;  // 按钮3
    QLabel* statusLabel;          // 标签2
    QPushButton* nextPageButton;  // 按钮2
    QMenu* menu;                  // 菜单
    QAction* copyHashAction;      // 复制哈希值
    QAction* thunderAction;       // 迅雷下载

    // What a search reports, shown; the keyword box as GBK.
    std::string Keyword() const;
    void ClearHits();
    // Above the rows already listed, in the given order.
    void AddHits(const std::vector<TorrentHit>& hits);
    void SetStatus(const std::string& gbk);
    void SetPageButtonsEnabled(bool enabled);

private:
    // Event handlers.
    void OnEngineBoxClicked(QCheckBox* ticked, QCheckBox* other);
    void OnModeBoxClicked(bool pageMode);
    void OnSearchClicked();
    void OnPageClicked(bool forwards);
    void OnCopyHash();          // CopyInfoHash
    void OnThunderDownload();   // 迅雷下载
    void OnHitDoubleClicked();  // PlayHit
    // The selected hit's info hash, read on the worker of hash copies, then
    // `use` on the UI thread with the hash and the hit's name; a newer use
    // supersedes one still waiting for its hit page.
    void ResolveSelectedHash(
        std::function<void(QWidget* window, const std::string& hash, const std::string& name)> use);

    // Ends the search workers of both slots; a page step they cut short
    // cannot enable the page buttons again, so this does.
    void StopSearchWorkers();
    // The row the user picked, or null.
    QTreeWidgetItem* SelectedRow() const;

    AppContext& ctx_;
};

}  // namespace xinglan
