#include "ui/records_model.h"

#include "platform/qt_text.h"
#include "ui/shown_text.h"

namespace xinglan {

RecordsModel::RecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : records_.Count();
}

int RecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (!index.isValid() || index.row() >= records_.Count()) return {};
    const RecordView row = records_.At(index.row());
    return ShownText(index.column() == 0 ? row.name : row.playAddress);
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return Ui("名称");
    if (section == 1) return Ui("播放地址");
    return {};
}

bool RecordsModel::AddAtTop(std::string name, std::string playAddress) {
    if (!IsStorableRecord(name, playAddress)) return false;
    beginInsertRows({}, 0, 0);
    records_.AddAtTop(std::move(name), std::move(playAddress));
    endInsertRows();
    return true;
}

bool RecordsModel::Remove(int row) {
    if (row < 0 || row >= records_.Count()) return false;
    beginRemoveRows({}, row, row);
    records_.Remove(row);
    endRemoveRows();
    return true;
}

void RecordsModel::RemoveAll() {
    if (records_.Empty()) return;
    beginResetModel();
    records_.RemoveAll();
    endResetModel();
}

void RecordsModel::AppendFile(std::string bytes) {
    beginResetModel();
    records_.AppendFile(std::move(bytes));
    endResetModel();
}

}  // namespace xinglan
