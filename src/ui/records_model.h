#pragma once
// The records list's rows: a two-column table ("名称", "播放地址") over the
// records themselves. Texts stay GBK and are converted only for the rows
// the view shows, so a long list loads as fast as the file is read.

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "records/records.h"

namespace xinglan {

class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const RecordList& records() const { return records_; }
    std::optional<RecordEntry> EntryAt(int row) const { return records_.EntryAt(row); }

    // False (nothing added) for an entry the records file cannot hold.
    bool AddAtTop(std::string name, std::string playAddress);
    bool Remove(int row);
    void RemoveAll();
    // The rows of a records file's bytes go below those already there.
    void AppendFile(std::string bytes);
    // The load found a file it could not read.
    void LoadedUnreadableFile() { records_.LoadedUnreadableFile(); }

private:
    RecordList records_;
};

}  // namespace xinglan
