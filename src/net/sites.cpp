/*
 * Holds the site settings. ParseSitesFile checks a sites file line by line, SetSite applies a key
 * and value to a Sites value, SiteValue reads one back, and DescribeSites lists them all with
 * where each came from. An address key takes a list separated by blanks: the first address fills
 * the field, and a list of two or more is also kept in sites.mirrors under the key. SetSite
 * records each key's SiteSource, dropping it for build values. DefaultSites builds the build-time
 * values once through the same SetSite.
 */
#include "net/sites.h"

#include <xinglan/site_profile.h>

#include <algorithm>

#include "net/transfer.h"
#include "text/text.h"

namespace xinglan {
namespace {

// Also trims carriage returns, so a file with CRLF line ends reads the same as one with LF.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Runs of spaces or tabs give no empty items: "a  b" gives {"a", "b"}.
std::vector<std::string> SplitSpaces(std::string_view value) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t end = std::min(value.find_first_of(" \t", at), value.size());
        if (end > at) items.emplace_back(value.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

// The field a site key sets; null for the keys that are not one string.
std::string* Field(Sites& s, std::string_view key) {
    if (key == "notice") return &s.noticePage;
    if (key == "catalogue") return &s.catalogueBase;
    if (key == "catalogue.domain") return &s.catalogueDomain;
    if (key == "core3.operator") return &s.core3Operator;
    if (key == "forum") return &s.forumPage;
    if (key == "filehost") return &s.fileHostPage;
    if (key == "btpage") return &s.btPagePrefix;
    if (key == "engine1") return &s.engine1Search;
    if (key == "engine2") return &s.engine2Site;
    if (key == "torznab") return &s.torznab;
    if (key == "torznab.key") return &s.torznabKey;
    if (key == "torznab.name") return &s.torznabName;
    if (key == "tvbox") return &s.tvbox;
    // "core1" to "core5" map to index 0 to 4 of corePages; any other digit falls through to null.
    if (key.size() == 5 && key.starts_with("core") && key[4] >= '1' && key[4] <= '5')
        return &s.corePages[static_cast<std::size_t>(key[4] - '1')];
    // Ten characters ending in ".name": "core3.name" maps to coreNames[2].
    if (key.size() == 10 && key.starts_with("core") && key.ends_with(".name") && key[4] >= '1' &&
        key[4] <= '5')
        return &s.coreNames[static_cast<std::size_t>(key[4] - '1')];
    return nullptr;
}

constexpr std::string_view kSourcePrefix = "source.";

bool IsSourceKey(std::string_view key) { return key.starts_with(kSourcePrefix); }

// Keys whose value is a list of http(s) addresses, mirrors after the first.
bool IsAddressKey(std::string_view key) {
    // Every resource site key is an address key; of the rest, all but the listed plain-value keys
    // and the ".name" keys are.
    if (IsSourceKey(key)) return true;
    return key != "catalogue.domain" && key != "tagdomains" && key != "torznab.key" && key != "tvbox" &&
           !key.ends_with(".name");
}

// Written out as this whatever it is, so that not even its length shows.
constexpr std::string_view kMaskedKey = "********";

bool IsHttpAddress(std::string_view address) {
    // Only the first eight characters are lowered, enough to test both scheme prefixes regardless
    // of case; the whole address must still parse.
    std::string lower(address.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
    return net_detail::ParseAddress(address).has_value();
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += sep;
        out += item;
    }
    return out;
}

}  // namespace

// No trimming; empty pieces are dropped, so "a;;b;" gives {"a", "b"}. The loop runs while start is
// at most the size so that a last piece without a trailing semicolon is taken.
std::vector<std::string> SplitProfileList(const std::string& value) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (start <= value.size()) {
        auto end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) items.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

const std::vector<std::string>& SiteKeys() {
    // clang-format off
    static const std::vector<std::string> keys = {
        "notice", "catalogue", "catalogue.domain",
        "core1", "core2", "core3", "core4", "core5",
        "core1.name", "core2.name", "core3.name", "core4.name", "core5.name",
        "core3.operator", "forum", "filehost", "btpage", "engine1", "engine2", "tagdomains",
        "torznab", "torznab.key", "torznab.name", "tvbox"};
    // clang-format on
    return keys;
}

// Returns why a line cannot be used, as UTF-8 text for the user, or nothing when it can. A
// "source." key needs a name without blanks; any other key must be one of SiteKeys.
std::optional<std::string> SiteLineProblem(std::string_view key, std::string_view value) {
    const auto& keys = SiteKeys();
    if (IsSourceKey(key)) {
        const std::string_view name = key.substr(kSourcePrefix.size());
        if (name.empty()) return std::string("资源站没有名称");
        if (name.find_first_of(" \t") != std::string_view::npos) return std::string("资源站名称含有空格");
    } else if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        return "未知的键 " + GbkToUtf8(key);
    }
    if (TrimSpaces(value).empty()) return std::string("没有值");
    // A shared configuration is an address or a file of this computer.
    if (key == "tvbox" && TrimSpaces(value).find("://") != std::string_view::npos &&
        !IsHttpAddress(TrimSpaces(value)))
        return "不是 http 或 https 地址：" + GbkToUtf8(TrimSpaces(value));
    // Plain-value keys stop here; for an address key each blank-separated item must be an http or
    // https address that ParseAddress accepts.
    if (!IsAddressKey(key)) return std::nullopt;
    for (const std::string& address : SplitSpaces(value)) {
        if (!IsHttpAddress(address)) return "不是 http 或 https 地址：" + GbkToUtf8(address);
    }
    return std::nullopt;
}

// An unknown key or an empty address list returns early and leaves sources untouched.
void SetSite(Sites& sites, const std::string& key, std::string_view value, SiteSource source) {
    value = TrimSpaces(value);
    if (IsSourceKey(key)) {
        const std::vector<std::string> addresses = SplitSpaces(value);
        if (addresses.empty()) return;
        const std::string name = key.substr(kSourcePrefix.size());
        auto& list = sites.resourceSites;
        auto site = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.name == name; });
        // A new resource site is appended, so sites keep the order they were first set in; a later
        // line with the same name updates it in place.
        if (site == list.end()) site = list.insert(list.end(), Sites::ResourceSite{name, {}, true});
        site->address = addresses.front();
        // A single address erases an earlier mirror list for the key, so a later line can turn
        // mirroring off.
        if (addresses.size() > 1) {
            sites.mirrors[key] = addresses;
        } else {
            sites.mirrors.erase(key);
        }
    } else if (key == "tagdomains") {
        sites.tagDomains = SplitProfileList(std::string(value));
    } else if (std::string* field = Field(sites, key)) {
        // Address keys keep only the first address in the field; other string keys keep the whole
        // trimmed value, inner blanks included.
        if (IsAddressKey(key)) {
            const std::vector<std::string> addresses = SplitSpaces(value);
            if (addresses.empty()) return;
            *field = addresses.front();
            if (addresses.size() > 1) {
                sites.mirrors[key] = addresses;
            } else {
                sites.mirrors.erase(key);
            }
        } else {
            *field = std::string(value);
        }
    } else {
        return;
    }
    // A build value clears any recorded source, so DescribeSites reports it as coming from the
    // build.
    if (source.kind == SiteSource::Kind::Build) {
        sites.sources.erase(key);
    } else {
        sites.sources[key] = source;
    }
}

std::string SiteValue(const Sites& sites, std::string_view key) {
    if (key == "tagdomains") return Join(sites.tagDomains, ";");
    if (const auto m = sites.mirrors.find(std::string(key)); m != sites.mirrors.end())
        return Join(m->second, " ");
    if (IsSourceKey(key)) {
        const std::string_view name = key.substr(kSourcePrefix.size());
        for (const auto& site : sites.resourceSites)
            if (site.name == name) return site.address;
        return {};
    }
    // Field is only read through here; the pointer's target is copied out.
    std::string* field = Field(const_cast<Sites&>(sites), key);
    return field ? *field : std::string();
}

SitesFile ParseSitesFile(std::string_view text) {
    SitesFile file;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Line numbers start at 1 and count blank and comment lines, so each fault names the file's
    // own line.
    int number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = TrimSpaces(text.substr(at, end - at));
        ++number;
        at = end + 1;
        // The loop runs up to at == size so a last line without a newline is read; when the text
        // ends in a newline, the empty piece after it ends the loop.
        if (end == text.size() && line.empty()) break;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            file.faults.push_back({number, "不是“键 = 值”"});
            continue;
        }
        const std::string_view utf8Key = TrimSpaces(line.substr(0, eq));
        const std::string key = Utf8ToGbk(utf8Key);  // a resource site's name may be Chinese
        const std::string_view utf8Value = TrimSpaces(line.substr(eq + 1));
        const std::string value = Utf8ToGbk(utf8Value);
        if (key.empty()) {
            file.faults.push_back({number, "不是“键 = 值”"});
        } else if (GbkToUtf8(key) != utf8Key) {
            file.faults.push_back({number, "键含有无法显示的字符"});
        } else if (GbkToUtf8(value) != utf8Value) {
            file.faults.push_back({number, "值含有无法显示的字符"});
        } else if (auto why = SiteLineProblem(key, value)) {
            file.faults.push_back({number, std::move(*why)});
        } else {
            file.lines.push_back({number, key, value});
        }
    }
    return file;
}

std::string SitesFileMessage(const std::string& fileName, const std::vector<SiteLineFault>& faults) {
    // Starts with the file name, then one line per fault giving its line number and reason.
    std::string message = fileName;
    for (const SiteLineFault& fault : faults)
        message += "\n站点文件第 " + std::to_string(fault.line) + " 行无法使用：" + fault.why;
    return message;
}

// Lists every fixed key, then one "source." key per resource site, each with its value and where
// it came from; a set torznab.key is masked.
std::string DescribeSites(const Sites& sites, const std::string& userFile) {
    std::vector<std::string> keys = SiteKeys();
    for (const auto& site : sites.resourceSites) keys.push_back(std::string(kSourcePrefix) + site.name);
    std::string out;
    for (const std::string& key : keys) {
        std::string value = GbkToUtf8(SiteValue(sites, key));
        if (key == "torznab.key" && !value.empty()) value = kMaskedKey;
        out += GbkToUtf8(key) + " = " + value + "    ";
        const auto source = sites.sources.find(key);
        if (source == sites.sources.end()) {
            out += "（构建）";
        } else if (source->second.kind == SiteSource::Kind::Table) {
            out += "（签名站点表，序号 " + std::to_string(source->second.number) + "）";
        } else {
            out += "（站点文件 " + userFile + " 第 " + std::to_string(source->second.number) + " 行）";
        }
        out += "\n";
    }
    return out;
}

const Sites& DefaultSites() {
    static const Sites sites = [] {
        Sites s;
        const SiteSource build;
        // Build values go through SetSite, so a default with several addresses is mirrored just as
        // a file line would be.
        SetSite(s, "catalogue", XINGLAN_CATALOGUE_BASE, build);
        // catalogue.domain and tagdomains are assigned directly and record no source.
        s.catalogueDomain = XINGLAN_CATALOGUE_DOMAIN;
        SetSite(s, "btpage", XINGLAN_BT_PAGE_PREFIX, build);
        s.tagDomains = SplitProfileList(XINGLAN_TAG_DOMAINS);
        // Only as many core pages as both lists hold are set; extra entries in the profile list
        // are ignored.
        const auto cores = SplitProfileList(XINGLAN_CORE_PAGES);
        for (std::size_t i = 0; i < s.corePages.size() && i < cores.size(); ++i)
            SetSite(s, "core" + std::to_string(i + 1), cores[i], build);
        SetSite(s, "core3.operator", XINGLAN_CORE3_OPERATOR, build);
        SetSite(s, "forum", XINGLAN_FORUM_PAGE, build);
        SetSite(s, "filehost", XINGLAN_FILE_HOST_PAGE, build);
        SetSite(s, "engine1", XINGLAN_ENGINE1_SEARCH, build);
        SetSite(s, "engine2", XINGLAN_ENGINE2_SITE, build);
        SetSite(s, "notice", XINGLAN_NOTICE_PAGE, build);
        s.updatePublicKey = XINGLAN_UPDATE_PUBLIC_KEY;
        s.siteTableMinSerial = XINGLAN_SITE_TABLE_MIN_SERIAL;
        return s;
    }();
    return sites;
}

}  // namespace xinglan
