/*
 * Reads, checks, stores and applies the signed site table found on a notice page. ParseSiteTable
 * cuts the table out of the page, and VerifySiteTable checks the bytes that SiteTableMessage
 * rebuilds against the update key. SiteTableMarkup writes the table back in the markup that
 * ParseSiteTable reads, and that markup is what gets kept on disk. AcceptSiteTable weighs a page's
 * table against the kept table and the build's serial. SitesInForceOf layers the build's sites,
 * the kept table and the user's file, in that order.
 */
#include "update/site_table.h"

#include "files/durable_file.h"
#include "text/text.h"
#include "update/manifest.h"

namespace xinglan {
namespace {

struct TableMarkers {
    // Built through Gbk so they match the page's GBK bytes directly.
    std::string start = Gbk("<p>站点表：</p>");
    std::string end = Gbk("<p>站点表结束</p>");
    std::string serial = Gbk("<p>站点表序号：");
    std::string signature = Gbk("<p>站点表签名：");
};

const TableMarkers& Markers() {
    // A function-local static, so the conversions run once, on first use.
    static const TableMarkers markers;
    return markers;
}

void SkipSpace(std::string_view& text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
}

// "<p>" + prefix + X + "</p>" at the front of `text`: X, and `text` moves past it.
std::optional<std::string> TakeParagraph(std::string_view& text, std::string_view prefix) {
    SkipSpace(text);
    if (!text.starts_with(prefix)) return std::nullopt;
    // The search starts after the prefix, so a "</p>" inside the prefix is never taken as the
    // close.
    const std::size_t close = text.find("</p>", prefix.size());
    if (close == std::string_view::npos) return std::nullopt;
    std::string inner(text.substr(prefix.size(), close - prefix.size()));
    // The 4 is the length of "</p>".
    text.remove_prefix(close + 4);
    return inner;
}

std::optional<std::uint64_t> ParseSerial(std::string_view text) {
    // At most 18 digits keeps the value below 10^18, so the accumulation cannot wrap a 64-bit
    // value.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}


}  // namespace

std::optional<SiteTable> ParseSiteTable(std::string_view page) {
    const TableMarkers& m = Markers();
    const std::size_t at = page.find(m.start);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = page.substr(at + m.start.size());
    SiteTable table;
    for (;;) {
        SkipSpace(rest);
        // The end marker also starts with "<p>", so it must be tested before a line is taken.
        if (rest.starts_with(m.end)) {
            rest.remove_prefix(m.end.size());
            break;
        }
        auto line = TakeParagraph(rest, "<p>");
        // A "<p>" inside a line means a paragraph was never closed and swallowed the next one, so
        // the whole table is refused.
        if (!line || line->find("<p>") != std::string::npos) return std::nullopt;
        table.lines.push_back(std::move(*line));
    }
    auto serial = TakeParagraph(rest, m.serial);
    // The signature is only looked for after the serial, so the two must appear in that order.
    auto signature = serial ? TakeParagraph(rest, m.signature) : std::nullopt;
    if (!serial || !signature) return std::nullopt;
    const auto number = ParseSerial(*serial);
    if (!number) return std::nullopt;
    table.serial = *number;
    table.serialText = std::move(*serial);
    table.signature = std::move(*signature);
    return table;
}

std::string SiteTableMessage(std::string_view serialText, const std::vector<std::string>& lines) {
    // The serial is signed as written, so "007" and "7" parse to the same number but need
    // different signatures.
    std::string message = "xinglan-sites-v1\n";
    message.append(serialText).append("\n");
    for (const std::string& line : lines) message.append(line).append("\n");
    return message;
}

bool VerifySiteTable(const SiteTable& table, std::string_view publicKeyBase64) {
    return VerifyWithUpdateKey(SiteTableMessage(table.serialText, table.lines), table.signature,
                               publicKeyBase64);
}

std::string SiteTableMarkup(const SiteTable& table) {
    const TableMarkers& m = Markers();
    std::string markup = m.start + "\n";
    // The newlines are skipped by SkipSpace, so this markup parses back into the same table.
    for (const std::string& line : table.lines) markup += "<p>" + line + "</p>\n";
    markup +=
        m.end + "\n" + m.serial + table.serialText + "</p>\n" + m.signature + table.signature + "</p>\n";
    return markup;
}

namespace {

// The kept table, verified, whatever its serial.
std::optional<SiteTable> KeptTable(const std::filesystem::path& file, std::string_view publicKeyBase64) {
    const auto text = ReadKeptSiteTable(file);
    if (!text) return std::nullopt;
    auto table = ParseSiteTable(*text);
    if (!table || !VerifySiteTable(*table, publicKeyBase64)) return std::nullopt;
    return table;
}

}  // namespace

std::optional<SiteTable> LoadSiteTable(const std::filesystem::path& file, std::string_view publicKeyBase64,
                                       std::uint64_t minSerial) {
    auto table = KeptTable(file, publicKeyBase64);
    // A stale kept table is only ignored here; it is removed by AcceptSiteTable.
    if (table && table->serial < minSerial) return std::nullopt;
    return table;
}

std::optional<SiteTable> AcceptSiteTable(std::string_view gbkPage, std::string_view publicKeyBase64,
                                         const std::filesystem::path& file, std::uint64_t minSerial) {
    // A kept table older than the build's sites was replayed onto this data
    // folder or outlived them: it goes.
    auto kept = KeptTable(file, publicKeyBase64);
    // For example, with a kept serial of 3 and a minSerial of 5, the kept file is dropped; a page
    // serial of 5 is then refused, while 6 is kept.
    if (kept && kept->serial < minSerial) {
        DropKeptSiteTable(file);
        kept.reset();
    }
    auto table = ParseSiteTable(gbkPage);
    if (!table || !VerifySiteTable(*table, publicKeyBase64)) return std::nullopt;
    // The build's serial counts as accepted; a kept table that did not
    // verify counts as none: the page's verified one takes its place.
    if (table->serial <= minSerial || (kept && kept->serial >= table->serial)) return std::nullopt;
    // A failed write returns nothing, so the caller never applies a table that was not stored.
    if (!KeepSiteTable(file, SiteTableMarkup(*table))) return std::nullopt;
    return table;
}

void ApplySiteTable(Sites& sites, const SiteTable& table) {
    const SiteSource source{SiteSource::Kind::Table, static_cast<long>(table.serial)};
    for (const std::string& line : table.lines) {
        const std::size_t eq = line.find('=');
        // A line without "=" names no site and is skipped.
        if (eq == std::string::npos) continue;
        std::string_view key(line.data(), eq);
        std::string_view value = std::string_view(line).substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        // The page writes an address's ampersands as "&amp;".
        std::string text(value);
        // Searching from at + 1 decodes once: "&amp;amp;" becomes "&amp;", and "a=1&amp;b=2"
        // becomes "a=1&b=2".
        for (std::size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1))
            text.erase(at + 1, 4);
        // Lines the build cannot use are skipped one by one; the rest of the table still applies.
        if (SiteLineProblem(key, text)) continue;
        SetSite(sites, std::string(key), text, source);
    }
}

SitesInForce SitesInForceOf(const Sites& build, const SiteFiles& files) {
    SitesInForce force{build, {}};
    // The kept table is checked with the build's own key and serial floor, so a table kept under
    // other ones does not count.
    if (const auto table = LoadSiteTable(files.tableFile, build.updatePublicKey, build.siteTableMinSerial))
        ApplySiteTable(force.sites, *table);
    // An empty path or an unreadable file skips this step, and the faults stay empty.
    if (const auto text = files.userFile.empty() ? std::nullopt : ReadWholeFile(files.userFile)) {
        SitesFile user = ParseSitesFile(*text);
        for (const SiteLine& line : user.lines)
            SetSite(force.sites, line.key, line.value, {SiteSource::Kind::UserFile, line.line});
        force.faults = std::move(user.faults);
    }
    return force;
}

}  // namespace xinglan
