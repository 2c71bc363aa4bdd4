/*
 * Builds the address list the Library window shows for a film page and reads record names from
 * links. The script's pieces between "###" markers become ready rows, with the last piece on top
 * and the script's first address at the bottom. PlanAddressList adds torrent-page rows, built from
 * the page's cid and mc values, when there are no ready rows or both kinds are asked for.
 * NextAddressRow walks that top-first order upward. TitleTags builds the bracketed tags that
 * CleanTitle looks for in a link to cut out its name.
 */
#include <algorithm>

#include "catalogue/play_addresses.h"
#include "catalogue/gbk_scan.h"
#include "text/text.h"

namespace xinglan {
namespace {

// The text between two of these markers is one listed address.
constexpr std::string_view kSeparator = "###";
// The closing text of the script variable; a row that runs into it is cut back by CutAtScriptEnd.
constexpr std::string_view kScriptEnd = "\";</script>";
constexpr std::size_t npos = std::string_view::npos;

bool Contains(std::string_view text, std::string_view part, bool caseSensitive) {
    return gbk::Find(text, part, 0, caseSensitive) != npos;
}

// A listed address that ran on past the end of the script variable: keep the
// part before the end marker, taken from the last line that holds one.
std::string CutAtScriptEnd(std::string_view row) {
    std::string_view cut;
    std::size_t lineStart = 0;
    // The bound is <= so that the text after the last CRLF is also checked. Each line holding the
    // marker overwrites cut, so the last such line decides the result.
    while (lineStart <= row.size()) {
        std::size_t lineEnd = row.find("\r\n", lineStart);
        if (lineEnd == npos) lineEnd = row.size();
        const std::string_view line = row.substr(lineStart, lineEnd - lineStart);
        const std::size_t marker = gbk::Find(line, kScriptEnd, 0, /*caseSensitive=*/false);
        if (marker != npos) cut = line.substr(0, marker);
        lineStart = lineEnd + 2;
    }
    return std::string(cut);
}

}  // namespace

std::vector<std::string> SplitAddresses(std::string_view pageText) {
    std::vector<std::string> pieces;
    // Each closing marker also opens the next piece, so "###a###b###" gives "a" then "b". A
    // trailing marker with no partner ends the loop.
    std::size_t open = gbk::Find(pageText, kSeparator);
    while (open != npos) {
        const std::size_t start = open + kSeparator.size();
        // A marker that begins right where the piece begins is not a closing one.
        const std::size_t close = gbk::Find(pageText, kSeparator, start + 1);
        if (close == npos) break;
        const std::string_view piece = gbk::TrimSpaces(pageText.substr(start, close - start));
        // An empty piece ends the list even when more markers follow it.
        if (piece.empty()) break;
        pieces.emplace_back(piece);
        open = close;
    }
    return pieces;
}

std::vector<std::string> ScriptAddressRows(std::string_view pageText) {
    std::vector<std::string> rows = SplitAddresses(pageText);
    // Reversed so that the page's last piece becomes the top row.
    std::reverse(rows.begin(), rows.end());
    // The script's first address, between the variable's opening and the first marker, goes at the
    // bottom; an empty result is removed by the erase below.
    rows.push_back(TextBetween(pageText, "GvodUrls = \"", kSeparator));
    std::erase_if(rows, [](const std::string& row) { return row.empty(); });
    for (std::string& row : rows) {
        if (Contains(row, kScriptEnd, /*caseSensitive=*/false)) row = CutAtScriptEnd(row);
    }
    return rows;
}

void AddBtPageAddresses(std::string_view pageText, std::string_view btPagePrefix,
                        std::vector<std::string>& rows) {
    std::vector<std::string> cids;
    std::vector<std::string> mcs;
    // cids and mcs are paired by position. Example: cids {a, b} and mcs {1} give prefix+"a/1" and
    // a bare "b"; after the reversed insert, rows start with "b", then prefix+"a/1".
    AllTextBetween(pageText, "value=\"cid=", "&mc=", cids);
    AllTextBetween(pageText, "&mc=", "\"/><a", mcs);
    std::vector<std::string> added;
    added.reserve(cids.size());
    for (std::size_t k = 0; k < cids.size(); ++k) {
        if (k < mcs.size()) {
            added.push_back(std::string(btPagePrefix) + cids[k] + "/" + mcs[k]);
        } else {
            added.push_back(cids[k]);
        }
    }
    // Each was inserted at the top in page order, so the last one is on top.
    rows.insert(rows.begin(), added.rbegin(), added.rend());
}

AddressListPlan PlanAddressList(std::string_view pageText, std::string_view btPagePrefix, bool bothResources) {
    AddressListPlan plan;
    plan.readyRows = ScriptAddressRows(pageText);
    // With ready rows and no request for both kinds, the plan ends here with no status and no
    // torrent rows.
    if (!plan.readyRows.empty() && !bothResources) return plan;
    if (plan.readyRows.empty()) {
        plan.status = "未获取到现成迅雷下载资源，正在为您解析其播放地址，请稍稍等待一会。";
        plan.statusMs = 300;
    } else {
        plan.status = "正在为您获取另一种资源。";
        plan.statusMs = 500;
    }
    AddBtPageAddresses(pageText, btPagePrefix, plan.torrentRows);
    return plan;
}

std::optional<std::size_t> NextAddressRow(const std::vector<std::string>& rows, std::string_view link,
                                          std::string_view btPagePrefix) {
    // Status rows are given as empty strings, so an empty link is rejected before it could match
    // one.
    if (link.empty()) return std::nullopt;
    const auto at = std::find(rows.begin(), rows.end(), link);
    if (at == rows.end() || at == rows.begin()) return std::nullopt;
    const std::string& next = *(at - 1);
    const auto torrentPage = [&](std::string_view row) {
        return !btPagePrefix.empty() && row.find(btPagePrefix) != npos;
    };
    // The kind is decided by whether the row holds btPagePrefix; with an empty prefix, every row
    // counts as a ready address. Example: rows {X2, X1} top first and link X1 give row 0.
    if (next.empty() || torrentPage(next) != torrentPage(link)) return std::nullopt;
    return static_cast<std::size_t>(at - rows.begin() - 1);
}

std::vector<std::string> TitleTags(const Sites& sites) {
    // Label of each tag and the domain it names: 0 is the catalogue's own
    // domain, 1 to 9 are the profile's D1..D9.
    static const std::array<std::pair<const char*, int>, 10> kTags = {{
        {"迅雷下载", 1},
        {"迅雷下载", 0},
        {"迅播影院", 2},
        {"久久影视", 3},
        {"迅雷下载", 4},
        {"爱迅播", 5},
        {"潇湘电影", 6},
        {"久久爱影院", 7},
        {"迅播影院", 8},
        {"迅雷下载", 9},
    }};
    std::vector<std::string> tags;
    for (const auto& [label, domainIndex] : kTags) {
        const std::size_t d = static_cast<std::size_t>(domainIndex);
        // Index 0 reads the catalogue domain, and 1 to 9 read tagDomains[d-1].
        const std::string& domain = d == 0                         ? sites.catalogueDomain
                                    : d <= sites.tagDomains.size() ? sites.tagDomains[d - 1]
                                                                   : std::string();
        // A profile that names fewer domains simply has fewer tags.
        if (domain.empty()) continue;
        tags.push_back("[" + Gbk(label) + domain + "]");
    }
    return tags;
}

std::optional<std::string> CleanTitle(std::string_view link, const std::vector<std::string>& tags) {
    // Tags are tried in list order and matched case-sensitively; the first one the link holds is
    // used.
    const auto tag = std::find_if(tags.begin(), tags.end(), [&](const std::string& t) {
        return Contains(link, t, /*caseSensitive=*/true);
    });
    if (tag == tags.end()) return std::nullopt;
    // The extension is ".rmvb" if the link holds it anywhere, else ".mkv", else ".mp4", which is
    // assumed even when the link holds none.
    const std::string_view extension = Contains(link, ".rmvb", true)  ? ".rmvb"
                                       : Contains(link, ".mkv", true) ? ".mkv"
                                                                      : ".mp4";
    return TextBetween(link, *tag, extension);
}

}  // namespace xinglan
