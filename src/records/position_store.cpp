/*
 * Wraps Positions with a KeptFile. The file is read once, when the store is made, and after a
 * change the whole list is serialized and handed to the file's thread.
 */
#include "records/position_store.h"

#include <utility>

namespace xinglan {

std::filesystem::path PositionStore::FileBeside(const std::filesystem::path& recordsFile) {
    if (recordsFile.empty()) return {};
    return recordsFile.parent_path() / "positions.txt";
}

PositionStore::PositionStore(std::filesystem::path file) : file_(std::move(file)) {
    if (const std::optional<std::string> bytes = file_.Read()) positions_ = Positions::Parse(*bytes);
}

void PositionStore::Remember(std::string_view link, double seconds) {
    positions_.Remember(link, seconds);
    file_.Write(positions_.Serialize());
}

void PositionStore::Forget(std::string_view link) {
    // An unknown link changes nothing, so no write is queued.
    if (!positions_.Find(link)) return;
    positions_.Forget(link);
    file_.Write(positions_.Serialize());
}

}  // namespace xinglan
