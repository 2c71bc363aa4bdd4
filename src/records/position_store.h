#pragma once
// Where each link's film was left, kept for the next run in positions.txt
// beside the records file (its lines as records/positions.h reads them).
// Read once when made; each change is written off the owner's thread
// (KeptFile). Intro and outro marks would be a store like this one beside
// it, on a KeptFile of their own.

#include <filesystem>
#include <optional>
#include <string_view>

#include "records/kept_file.h"
#include "records/positions.h"

namespace xinglan {

class PositionStore {
public:
    // The file beside `recordsFile`; with an empty path nothing is kept.
    static std::filesystem::path FileBeside(const std::filesystem::path& recordsFile);

    explicit PositionStore(std::filesystem::path file);

    std::optional<double> Find(std::string_view link) const { return positions_.Find(link); }
    void Remember(std::string_view link, double seconds);
    void Forget(std::string_view link);
    // Returns once every change so far is written.
    void Flush() { file_.Flush(); }
    const KeptFile& File() const { return file_; }

private:
    Positions positions_;
    KeptFile file_;
};

}  // namespace xinglan
