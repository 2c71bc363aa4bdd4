#pragma once
// Where the records live: their file, the one store of them, and where they
// go when the file cannot be written at close.

#include <filesystem>
#include <memory>

namespace xinglan {

class RecordStore;

struct RecordsHome {
    std::filesystem::path path;
    // The records, made on first use (Records()) for `path`.
    std::unique_ptr<RecordStore> store;
    // Where the records go when they cannot be saved at close; empty: the
    // user's home folder.
    std::filesystem::path fallbackFolder;

    RecordsHome();
    ~RecordsHome();
    RecordsHome(const RecordsHome&) = delete;
    RecordsHome& operator=(const RecordsHome&) = delete;
    // The records, made on first use; each change is saved soon after it.
    RecordStore& Records();
};

}  // namespace xinglan
