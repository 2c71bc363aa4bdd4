#pragma once
// The sites' own files in the data folder: the signed site table last
// accepted and the address in use of each mirrored site. Each file is
// replaced whole and durably (files/durable_file.h), as the records are,
// and never on the UI thread: the table is kept by the version check's
// work, the mirrors' choices by a writer thread of this store that takes
// the latest choices, so a request that moved to a mirror does not wait
// for the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/sites.h"

namespace xinglan {

// The files the sites in force come from; an empty path is no file.
struct SiteFiles {
    std::filesystem::path userFile;     // the user's sites file
    std::filesystem::path tableFile;    // the signed table last accepted
    std::filesystem::path mirrorsFile;  // the address in use of each mirrored site
};

// The kept table's text; nothing when there is none.
std::optional<std::string> ReadKeptSiteTable(const std::filesystem::path& tableFile);
// Keeps `text` as the table, durably, before it returns (the caller is off
// the UI thread); false when it cannot.
bool KeepSiteTable(const std::filesystem::path& tableFile, std::string_view text);
// Removes the kept table (one this build no longer takes).
void DropKeptSiteTable(const std::filesystem::path& tableFile);

// Registers the mirrored sites of `sites` with the net layer, each starting
// at the address kept in `mirrorsFile`, and keeps there each address that
// comes into use. A site not mirrored now keeps its line for when it is
// again.
void UseMirrors(const Sites& sites, const std::filesystem::path& mirrorsFile);

// Returns once every choice made so far is in the mirrors' file.
void FlushMirrorChoices();

}  // namespace xinglan
