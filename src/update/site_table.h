#pragma once
// The site table the maintainers sign, carried on the notice page:
//   <p>站点表：</p><p>key = value</p>…<p>站点表结束</p>
//   <p>站点表序号：N</p><p>站点表签名：BASE64</p>
// The update key signs "xinglan-sites-v1" LF N LF, then each line as it
// stands between <p> and </p> (GBK) followed by LF, in the page's order. A
// table that verifies and whose serial is above the last one accepted is
// kept in the data folder (net/site_store.h), in the page's own markup, and
// replaces the build's sites (the user's sites file stays above it). The
// build's profile names the serial its own sites already hold: a table at
// or below it is never taken, even on a fresh data folder, and a kept one
// below it no longer counts. Anything else is ignored without a word.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/site_store.h"
#include "net/sites.h"

namespace xinglan {

struct SiteTable {
    std::uint64_t serial = 0;
    std::string serialText;          // as the page gives it
    std::vector<std::string> lines;  // GBK, as between <p> and </p>
    std::string signature;           // base64
};

// The table a page (GBK) carries; nothing when it carries none or an
// incomplete one. The signature is not checked here.
std::optional<SiteTable> ParseSiteTable(std::string_view gbkPage);

// The bytes the signature covers.
std::string SiteTableMessage(std::string_view serialText, const std::vector<std::string>& lines);

bool VerifySiteTable(const SiteTable& table, std::string_view publicKeyBase64);

// The table in the page's markup, as it is kept.
std::string SiteTableMarkup(const SiteTable& table);

// The table kept at `file`, verified again; nothing when there is none, it
// does not verify or its serial is below `minSerial`.
std::optional<SiteTable> LoadSiteTable(const std::filesystem::path& file, std::string_view publicKeyBase64,
                                       std::uint64_t minSerial = 0);

// Takes the table of a notice page: kept at `file` and returned when it
// verifies and its serial is above both the kept one's and `minSerial` (the
// build's, counted as accepted); nothing otherwise. A kept table below
// `minSerial` is removed. Writes the file: never on the UI thread.
std::optional<SiteTable> AcceptSiteTable(std::string_view gbkPage, std::string_view publicKeyBase64,
                                         const std::filesystem::path& file, std::uint64_t minSerial = 0);

// Sets the sites the table's lines name ("&amp;" read as "&", as the page
// writes it); lines this build cannot use are passed over.
void ApplySiteTable(Sites& sites, const SiteTable& table);

struct SitesInForce {
    Sites sites;
    std::vector<SiteLineFault> faults;  // of the user's file
};

// `build`, then the kept table (verified with the build's key, not below
// the build's serial), then the user's file.
SitesInForce SitesInForceOf(const Sites& build, const SiteFiles& files);

}  // namespace xinglan
