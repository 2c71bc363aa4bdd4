#pragma once
// The outside sites the program talks to. The build's site profile gives
// every one; at run time a table signed by the maintainers (on the notice
// page) and the user's sites file may replace any of them, the user's file
// above the table above the build. A site's value may list several
// addresses separated by spaces, in order of preference (mirrors, see
// net/mirrors.h); the field then holds the first.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// Where a site's value came from: the build, the signed table (with its
// serial) or the user's file (with the line).
struct SiteSource {
    enum class Kind { Build, Table, UserFile };
    Kind kind = Kind::Build;
    long number = 0;
};

struct Sites {
    std::string catalogueBase;            // scheme and host, no trailing slash
    std::string catalogueDomain;          // as it appears in title tag 2
    std::string btPagePrefix;             // scheme and host with a trailing slash
    std::vector<std::string> tagDomains;  // the nine other title-tag domains D1..D9
    // Core page addresses, row order. One holding "{url}" is an address
    // template: the link goes into the address instead of into the page.
    std::array<std::string, 5> corePages;
    std::array<std::string, 5> coreNames;  // GBK captions; empty: the core table's own
    // A row whose page answers JSON naming the film's address (a shared
    // configuration's parse): the film plays in the program's own player.
    std::array<bool, 5> coreAnswersJson{};
    std::string core3Operator;             // scheme and host of the third core's operator
    std::string forumPage;
    std::string fileHostPage;
    std::string engine1Search;  // engine 1's search.php address
    std::string engine2Site;    // engine 2's site address, trailing slash
    std::string noticePage;
    std::string updatePublicKey;  // base64 Ed25519 key; empty refuses every update
    // The serial of the signed site table the build's sites already hold:
    // counted as accepted, so only a table above it is ever taken.
    std::uint64_t siteTableMinSerial = 0;

    // Resource sites (MacCMS v10 collection API), in the user's order: the
    // sites file's "source.NAME" lines, then a shared configuration's sites.
    // A name's further addresses are mirrors under the key "source.NAME".
    struct ResourceSite {
        std::string name;     // GBK
        std::string address;  // the API address, e.g. .../api.php/provide/vod/
        bool searchable = true;  // false: left out of the search of every site
    };
    std::vector<ResourceSite> resourceSites;
    // A Torznab indexer: its endpoint, its API key (never written out, never
    // shown) and the caption of its engine box (GBK; empty: the default).
    std::string torznab;
    std::string torznabKey;
    std::string torznabName;
    // A shared TVBox-style configuration: an http(s) address or a local path.
    std::string tvbox;

    // Every address of a site that lists more than one, by key, in order.
    std::map<std::string, std::vector<std::string>> mirrors;
    // Keys whose value did not come from the build.
    std::map<std::string, SiteSource> sources;
};

// The sites of the profile this program was built with.
const Sites& DefaultSites();

// Splits a profile list value at ';' (empty items dropped).
std::vector<std::string> SplitProfileList(const std::string& value);

// The keys a sites file or table may set, in the order --sites lists them:
// notice, catalogue, catalogue.domain, core1 .. core5, core1.name ..
// core5.name, core3.operator, forum, filehost, btpage, engine1, engine2,
// tagdomains, torznab, torznab.key, torznab.name, tvbox. Besides these,
// "source.NAME" (NAME any text without spaces) adds the resource site NAME,
// or moves it when the name is already known; --sites lists them last, in
// their order, and never shows torznab.key.
const std::vector<std::string>& SiteKeys();

// Why `key = value` (value GBK) cannot be used, as UTF-8 text; nothing when
// it can. Address keys take http or https addresses separated by spaces.
std::optional<std::string> SiteLineProblem(std::string_view key, std::string_view value);

// Sets `key` to `value` (GBK; checked with SiteLineProblem first) and notes
// where it came from.
void SetSite(Sites& sites, const std::string& key, std::string_view value, SiteSource source);

// The value `key` has now, mirrors included (GBK).
std::string SiteValue(const Sites& sites, std::string_view key);

// One `key = value` line of a sites file or table.
struct SiteLine {
    int line = 0;  // 1-based
    std::string key;
    std::string value;  // GBK
};

struct SiteLineFault {
    int line = 0;
    std::string why;  // UTF-8
};

struct SitesFile {
    std::vector<SiteLine> lines;  // the usable ones, in file order
    std::vector<SiteLineFault> faults;
};

// The user's sites file (UTF-8): `key = value` lines, `#` starting a comment
// line, blank lines ignored. A malformed line, an unknown key or an address
// that is not http or https is a fault and left out; the rest holds.
SitesFile ParseSitesFile(std::string_view utf8);

// The message for a file's faults (UTF-8): the file, then one line
// "站点文件第 N 行无法使用：…" each.
std::string SitesFileMessage(const std::string& fileName, const std::vector<SiteLineFault>& faults);

// What `xinglan --sites` prints (UTF-8): every key with its value and
// where it came from; `userFile` names the user's file.
std::string DescribeSites(const Sites& sites, const std::string& userFile);

}  // namespace xinglan
