/*
 * Presents the record store as a flat two-column Qt table. The store's change notices become Qt's
 * begin/end row calls, so attached views follow each insertion, removal or reset. The model
 * registers as the store's observer when constructed and unregisters when destroyed.
 */
#include "ui/records_model.h"

#include "platform/qt_text.h"
#include "ui/shown_text.h"

namespace xinglan {

RecordsModel::RecordsModel(RecordStore& store, QObject* parent) : QAbstractTableModel(parent), store_(store) {
    store_.SetObserver(this);
}

RecordsModel::~RecordsModel() { store_.SetObserver(nullptr); }

// Only the invisible root has rows, and a valid parent has no children, as a flat table requires.
int RecordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : store_.Count(); }

int RecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // Rows at or past the store's count give an empty variant.
    if (!index.isValid() || index.row() >= store_.Count()) return {};
    const RecordView row = store_.At(index.row());
    // Display and tooltip get the same converted text: column 0 is the name, any other column the
    // address.
    return ShownText(index.column() == 0 ? row.name : row.playAddress);
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return Ui("名称");
    if (section == 1) return Ui("播放地址");
    return {};
}

// Qt requires each begin call to come before the change and the matching end call in RowsChanged
// after it. An insertion is always at row 0.
void RecordsModel::RowsChanging(Change change, int row) {
    switch (change) {
        case Change::kInsertedAtTop:
            beginInsertRows({}, 0, 0);
            break;
        case Change::kRemoved:
            beginRemoveRows({}, row, row);
            break;
        case Change::kReset:
            beginResetModel();
            break;
    }
}

void RecordsModel::RowsChanged(Change change, int) {
    switch (change) {
        case Change::kInsertedAtTop:
            endInsertRows();
            break;
        case Change::kRemoved:
            endRemoveRows();
            break;
        case Change::kReset:
            endResetModel();
            break;
    }
}

}  // namespace xinglan
