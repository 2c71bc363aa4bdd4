/*
 * Makes the record store lazily for path and turns on its delayed save after changes when it is
 * created.
 */
#include "ui/records_home.h"

#include "records/record_store.h"

namespace xinglan {

RecordsHome::RecordsHome() = default;

RecordsHome::~RecordsHome() = default;

RecordStore& RecordsHome::Records() {
    if (!store) {
        store = std::make_unique<RecordStore>(path);
        store->SaveSoonAfterChanges(kRecordsSaveDelay);
    }
    return *store;
}

}  // namespace xinglan
