/*
 * Lists films as three stacked runs: the rows put on top (stored in reverse so each new one is
 * appended), the revealed tail of a shared page, and rows appended below. Row maps a view row to
 * one of these runs without copying, and data converts only the cell asked for through ShownText.
 * ShowMore, PutOnTop and Append each announce exactly the rows they add. Clear resets the view
 * when anything is held, and ShowPage resets it only when part of the old page was shown.
 */
#include "ui/film_list_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/qt_text.h"
#include "ui/shown_text.h"

namespace xinglan {

FilmListModel::FilmListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FilmListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(onTop_.size() + pageShown_ + below_.size());
}

int FilmListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Without the source column the count stops at kSourceColumn, which is five columns.
    return sourceColumn_ ? kColumnCount : kSourceColumn;
}

const ListedFilm* FilmListModel::Row(int row) const {
    if (row < 0) return nullptr;
    const auto r = static_cast<std::size_t>(row);
    // Example: with onTop_ = {a, b, c}, view row 0 is c, the last element.
    if (r < onTop_.size()) return &onTop_[onTop_.size() - 1 - r];
    const std::size_t inPage = r - onTop_.size();
    if (inPage >= pageShown_) {
        const std::size_t inBelow = inPage - pageShown_;
        return inBelow < below_.size() ? &below_[inBelow] : nullptr;
    }
    const std::vector<ListedFilm>& rows = page_->rows();
    // The shown page rows are the last pageShown_ of the page's vector: with 10 rows and 3 shown,
    // the three view rows after the on-top rows map to page indexes 7, 8 and 9.
    return &rows[rows.size() - pageShown_ + inPage];
}

QVariant FilmListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const ListedFilm* row = index.isValid() ? Row(index.row()) : nullptr;
    if (!row) return {};
    switch (index.column()) {
        case kSerialColumn:
            return ShownText(row->serial);
        case kTitleColumn:
            return ShownText(row->film.title);
        case kRegionColumn:
            return ShownText(row->film.region);
        case kActorsColumn:
            return ShownText(row->film.actors);
        case kAddressColumn:
            return ShownText(row->film.pageAddress);
        case kSourceColumn:
            return sourceColumn_ ? ShownText(row->source) : QVariant();
        default:
            return {};
    }
}

QVariant FilmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kCaptions[kColumnCount] = {"序号", "名称", "地区", "主演", "地址", "资源站"};
    // The section is checked against the current column count, so the 资源站 caption is returned only
    // while that column exists.
    return section >= 0 && section < columnCount() ? Ui(kCaptions[section]) : QVariant();
}

FilmListModel::Leftovers FilmListModel::Clear() {
    // An empty list stays as it is drawn.
    if (!page_ && onTop_.empty() && below_.empty()) return {};
    beginResetModel();
    // The held data go to the caller instead of being destroyed here; the list is empty and
    // nothing of a page is shown afterwards.
    Leftovers old{std::exchange(page_, nullptr), std::exchange(onTop_, {}), std::exchange(below_, {})};
    pageShown_ = 0;
    endResetModel();
    return old;
}

void FilmListModel::ShowPage(std::shared_ptr<const LibraryPage> page) {
    // Nothing of the new page shows yet: only a page shown before is news to the view.
    const bool shownBefore = pageShown_ > 0;
    if (shownBefore) beginResetModel();
    page_ = std::move(page);
    pageShown_ = 0;
    if (shownBefore) endResetModel();
}

std::size_t FilmListModel::PageRowsHidden() const { return page_ ? page_->rows().size() - pageShown_ : 0; }

void FilmListModel::ShowMore(std::size_t count) {
    // Newly revealed rows come from earlier in the page's vector, so they enter at the top of the
    // page run, just below the on-top rows: with 3 on top, showing 5 more inserts view rows 3 to
    // 7.
    count = std::min(count, PageRowsHidden());
    if (count == 0) return;
    const int first = static_cast<int>(onTop_.size());
    beginInsertRows({}, first, first + static_cast<int>(count) - 1);
    pageShown_ += count;
    endInsertRows();
}

void FilmListModel::PutOnTop(std::vector<ListedFilm> rows) {
    if (rows.empty()) return;
    beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    // Appended in reverse so rows[0] ends up as the last element, which Row shows as view row 0.
    onTop_.insert(onTop_.end(), std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
    endInsertRows();
}

}  // namespace xinglan

namespace xinglan {

void FilmListModel::Append(std::vector<ListedFilm> rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (ListedFilm& row : rows) {
        // The serial counts every row already listed plus those pushed so far, so with 4 rows
        // listed the first appended row becomes "5" and the next "6".
        row.serial = std::to_string(below_.size() + onTop_.size() + pageShown_ + 1);
        below_.push_back(std::move(row));
    }
    endInsertRows();
}

void FilmListModel::ShowSourceColumn(bool shown) {
    // A repeated call with the same value announces nothing to the view.
    if (shown == sourceColumn_) return;
    if (shown) {
        beginInsertColumns({}, kSourceColumn, kSourceColumn);
        sourceColumn_ = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, kSourceColumn, kSourceColumn);
        sourceColumn_ = false;
        endRemoveColumns();
    }
}

}  // namespace xinglan
