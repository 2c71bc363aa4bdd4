#pragma once
// The Torrent window: search of the two torrent engines and, when the sites
// name one, a Torznab indexer. It shows what the session's search reports
// and emits what the person asked of a hit.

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

struct Sites;

class TorrentWindow : public QWidget, public TorrentSearchView {
    Q_OBJECT
public:
    // Searches the engines of `sites` through `session`, which outlives the window.
    TorrentWindow(const Sites& sites, TorrentSearchSession& session);
    ~TorrentWindow() override;

    // What the search reports, shown.
    void Reported(const TorrentSearchEvent& event) override;
    void SearchStopped() override;
    QWidget* DialogParent() override { return this; }

signals:
    // A hit, by its hash text (engine 1: its page's address), name and the
    // indexer's magnet link ("" when none); `bareHash` when the engine the
    // window searches now lists info hashes (engine 2, the indexer).
    void playRequested(const std::string& hashText, const std::string& magnet, bool bareHash);
    void hashCopyRequested(const std::string& hashText, bool bareHash);
    void thunderDownloadRequested(const std::string& hashText, const std::string& name, const std::string& magnet,
                                  bool bareHash);

private:
    // Event handlers.
    void OnEngineBoxClicked(QCheckBox* ticked);
    void OnModeBoxClicked(bool pageMode);
    void OnSearchClicked();
    void OnPageClicked(bool forwards);
    void OnCopyHash();          // CopyInfoHash
    void OnThunderDownload();   // 迅雷下载
    void OnHitDoubleClicked();  // PlayHit

    // Ends the search and any page step.
    void StopSearch();
    // The engine whose box is ticked ("2号搜索" first).
    TorrentEngine ChosenEngine() const;
    bool BareHash() const { return ChosenEngine() != TorrentEngine::Engine1; }
    std::string Keyword() const;
    void ListHits(const std::vector<TorrentHit>& hits);
    // Off while a page step runs.
    void EnablePageButtons(bool enabled);
    // The row the user picked, or null.
    QTreeWidgetItem* SelectedRow() const;

    const Sites& sites_;
    TorrentSearchSession& session_;
    QPushButton* searchButton_;    // 按钮1
    QLineEdit* keywordEdit_;       // 编辑框1
    QCheckBox* engine1Box_;        // 选择框2
    QCheckBox* engine2Box_;        // 选择框1
    QCheckBox* torznabBox_ = nullptr;  // 选择框5, only when the sites name an indexer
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
