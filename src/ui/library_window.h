#pragma once
// The Library window: the film catalogue browser.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_source.h"
#include "catalogue/line_switch.h"
#include "platform/generation.h"
#include "platform/wait.h"
#include "ui/controls.h"
#include "ui/library_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace xinglan {

class SharedText;
class FilmListModel;

class LibraryWindow : public QWidget, public LibrarySessionView {
    Q_OBJECT
public:
    // Lists the build's catalogue of `sites` and the resource sites `session`
    // holds; the session outlives the window.
    LibraryWindow(const Sites& sites, LibrarySession& session);
    ~LibraryWindow() override;
    // Up before its first listing arrives.
    static constexpr bool kShownBeforeCreated = true;


    // The created event: lists page 1 of the first category.
    void OnCreated();

    // Category browsing.
    void OpenLibrary();
    void SelectCategory();
    void PreviousPage();
    void NextPage();
    void ToggleHarvest();
    // Keyword search.
    void SearchKeyword();
    // Play addresses of the film row clicked last.
    void ShowPlayAddresses();
    void PreSaveAddress();
    void PreSaveAllAddresses();
    void PlaySelectedAddress();
    void OpenTorrentSearch();
    void PlayInOutsidePlayer();

    // The address the film's page lists after `link`: the row above it, as
    // the list shows the page's last address on top. None when `link` is not
    // listed or nothing above it is an address of the same kind (a torrent
    // page follows only a torrent page).
    std::optional<std::string> NextPlayAddressAfter(const std::string& link) const;
    // The film whose addresses the list shows, as its intro and outro marks
    // know it (its detail address); empty before any.
    const std::string& AddressListFilm() const { return addressListFilm_; }
    // Plays `link` as a double-click on its row does.
    void PlayAddress(const std::string& link);

    // The name a played or saved address is recorded under when its row
    // gives one (a resource site's episode); none: cut from the link.
    std::optional<std::string> RecordNameOf(const std::string& link) const;

    // The source chosen in "资源站": 0 the build's catalogue, then the
    // resource sites, then every site.
    void ChooseSource(int index);
    // "测速": every site's first class page, its time shown in "资源站".
    void TimeSources();
    // Resource sites joined the sites in force: "资源站" lists them too, the
    // choice staying on the source it was on.
    void SourcesAdded();
    // The lines of the listed film whose episode `link` is, and its place
    // among them (the address list's rows grouped by line, top first).
    std::optional<FilmLines> FilmLinesOf(const std::string& link) const;

    const LibraryState& state() const;
    bool HarvestRunning() const;
    bool HarvestEnded() const;
    bool SearchingEverySource() const;
    bool TimingSources() const;
    // A listing of the film list (with the presses queued behind it) or of
    // the address list is still on its way.
    bool FilmListBusy() const { return filmListQueue_.Busy(); }
    bool AddressListBusy() const { return addressesBusy_; }

signals:
    // What the person asked for; the window itself does none of it.
    void playRequested(const std::string& link);
    void addRecordsRequested(const std::vector<std::string>& links);
    void outsidePlayerRequested(const std::string& link);
    void torrentSearchRequested();
    void repairRequested();
    // "测速" was pressed.
    void sourcesTimingRequested();

protected:
    // What the session's work brought.
    void FilmListEmptied() override;
    void ClassesListed(const std::vector<SourceClass>& classes) override;
    void PageListed(ListedPage page) override;
    void FilmListFailed(const std::string& message) override;
    void AddressesListed(FilmAddresses addresses) override;
    void AddressesFailed(const std::string& message) override;
    void HarvestBatch(std::vector<ListedFilm> rows) override;
    void HarvestFinished(HarvestEnd end) override;
    void SourceAnswered(SourceSearchAnswer answer) override;
    void EverySourceSearched(const std::string& status) override;
    void SourceTimed(std::size_t index, const std::string& caption) override;

    // Closing stops the harvest that fills the list.
    void closeEvent(QCloseEvent* event) override;

private:
    // Found by their names (unique in the window) where tests must reach them.
    QTabBar* categoryTabs;         // 高级选择夹1
    QTableView* filmList;          // 超级列表框1
    FilmListModel* films_;  // its rows, and the page they come from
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
    QAction* outsidePlayerAction;  // 外部播放器播放
    QComboBox* sourceCombo;        // 资源站
    QPushButton* speedButton;      // 测速
    QLabel* statusLabel;           // 状态

    void SelectCategoryNow();
    void PreviousPageNow();
    void NextPageNow();
    void BindEvents();
    // Starts the whole-region harvest of the current tab.
    void HarvestRegion();
    // Empties the film list; what it held is let go of off the UI thread.
    void ClearFilmList();
    // Inserts `count` rows at the top in turns of the event loop, then calls
    // `done`; a newer ticket ends it between turns.
    void AddRowsOnTop(QTreeWidget* list, const Generation& generation, Generation::Ticket ticket,
                      std::size_t count, std::function<QTreeWidgetItem*(std::size_t)> makeRow,
                      std::function<void()> done);
    // Lists the sources of the sites in force in "资源站".
    void FillSources();
    // Makes the tabs these classes.
    void ShowClasses(const std::vector<SourceClass>& classes);
    // The address list's rows, top first.
    std::vector<AddressRow> AddressRows() const;
    // The selected row of the address list when it holds an address, or null.
    QTreeWidgetItem* SelectedAddressRow() const;

    const Sites& sites_;
    // The sources, the browsing state and the work behind both lists.
    LibrarySession& session_;
    // The region combo's text for the harvest.
    std::shared_ptr<SharedText> harvestRegion_;
    // Paging and searching wait for the site; a press meanwhile waits its
    // turn, so the page number and the list move together. A tab pick takes
    // over at once.
    HandlerQueue filmListQueue_;
    std::string addressListFilm_;
    bool addressesBusy_ = false;
};

}  // namespace xinglan
