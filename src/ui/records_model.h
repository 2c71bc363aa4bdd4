#pragma once
// The records list's rows: a two-column table ("名称", "播放地址") over the
// program's record store; it keeps no copy. Texts stay GBK and are converted
// only for the rows the view shows, so a long list loads as fast as the
// file is read.

#include <QAbstractTableModel>

#include "records/record_store.h"

namespace xinglan {

class RecordsModel : public QAbstractTableModel, private RecordStore::Observer {
    Q_OBJECT
public:
    RecordsModel(RecordStore& store, QObject* parent = nullptr);
    ~RecordsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    RecordStore& store() const { return store_; }

private:
    void RowsChanging(Change change, int row) override;
    void RowsChanged(Change change, int row) override;

    RecordStore& store_;
};

}  // namespace xinglan
