#pragma once
// The Library window's film list: "序号", "名称", "地区", "主演", "地址" over
// the films of a page and the rows a harvest puts on top. It shares the
// page rather than copying it, keeps texts GBK and converts only the rows the
// view shows, so a page of a hundred thousand films lists in a moment.

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "ui/library_page.h"

namespace xinglan {

class FilmListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kSerialColumn,
        kTitleColumn,
        kRegionColumn,
        kActorsColumn,
        kAddressColumn,
        kSourceColumn,  // only while a resource site is chosen
        kColumnCount
    };

    // What a cleared list held; letting go of a long page takes a while, so
    // the window does it off its thread.
    struct Leftovers {
        std::shared_ptr<const LibraryPage> page;
        std::vector<ListedFilm> rows;
        std::vector<ListedFilm> below;
    };

    explicit FilmListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Empties the list.
    [[nodiscard]] Leftovers Clear();
    // Lists `page` below the rows shown, none of it yet: ShowMore reveals
    // its rows from the bottom up, as if each went on top in turn.
    void ShowPage(std::shared_ptr<const LibraryPage> page);
    void ShowMore(std::size_t count);
    std::size_t PageRowsHidden() const;
    // Puts `rows` above every row shown, rows[0] on top.
    void PutOnTop(std::vector<ListedFilm> rows);
    // Puts `rows` below every row shown, numbered on from the last.
    void Append(std::vector<ListedFilm> rows);
    // The 资源站 column, shown while a resource site is chosen.
    void ShowSourceColumn(bool shown);

    // The row's film, or null.
    const ListedFilm* Row(int row) const;
    // The category or search page listed, or null.
    const LibraryPage* Page() const { return page_.get(); }

private:
    // Rows put on top, the last put first here from the end: bottom up.
    std::vector<ListedFilm> onTop_;
    std::shared_ptr<const LibraryPage> page_;
    std::size_t pageShown_ = 0;
    // Rows put below the page, top first.
    std::vector<ListedFilm> below_;
    bool sourceColumn_ = false;
};

}  // namespace xinglan
