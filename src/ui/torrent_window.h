#pragma once
// The Torrent window: search of the two torrent engines. It shows what the
// session's search reports and emits what the person asked of a hit.

#include <QWidget>
#include <string>
#include <vector>

#include "torrent/torrent_search.h"
#include "ui/torrent_search_session.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace xinglan {

struct AppContext;

class TorrentWindow : public QWidget, public TorrentSearchView {
    Q_OBJECT
public:
    explicit TorrentWindow(AppContext& ctx);
    ~TorrentWindow() override;

    // What the search reports, shown.
    void Reported(const TorrentSearchEvent& event) override;
    void SearchStopped() override;
    // The keyword box as GBK.
    std::string Keyword() const override;
    QWidget* DialogParent() override { return this; }

signals:
    // A hit, by its hash text (engine 1: its page's address) and name; the
    // engine the window searches now.
    void playRequested(const std::string& hashText, bool engine2);
    void hashCopyRequested(const std::string& hashText, bool engine2);
    void thunderDownloadRequested(const std::string& hashText, const std::string& name, bool engine2);

private:
    // Event handlers.
    void OnEngineBoxClicked(QCheckBox* ticked, QCheckBox* other);
    void OnModeBoxClicked(bool pageMode);
    void OnSearchClicked();
    void OnPageClicked(bool forwards);
    void OnCopyHash();          // CopyInfoHash
    void OnThunderDownload();   // 迅雷下载
    void OnHitDoubleClicked();  // PlayHit

    // Ends the search and any page step.
    void StopSearch();
    void ListHits(const std::vector<TorrentHit>& hits);
    // Off while a page step runs.
    void EnablePageButtons(bool enabled);
    // The row the user picked, or null.
    QTreeWidgetItem* SelectedRow() const;

    AppContext& ctx_;
    QPushButton* searchButton_;    // 按钮1
    QLineEdit* keywordEdit_;       // 编辑框1
    QCheckBox* engine1Box_;        // 选择框2
    QCheckBox* engine2Box_;        // 选择框1
    QCheckBox* fetchAllBox_;       // 选择框3
    QCheckBox* fetchByPageBox_;    // 选择框4
    QTreeWidget* hitList_;         // 超级列表框1
    QLabel* adviceLabel_;          // 标签1
    QPushButton* prevPageButton_;  // 按钮3
    QLabel* statusLabel_;          // 标签2
    QPushButton* nextPageButton_;  // 按钮2
    QMenu* menu_;                  // 菜单
    QAction* copyHashAction_;      // 复制哈希值
    QAction* thunderAction_;       // 迅雷下载
};

}  // namespace xinglan
