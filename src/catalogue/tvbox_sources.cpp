/*
 * Brings a shared configuration into the sites in force. LoadTvboxConfig gets the file's bytes
 * from the net layer or from a local path and hands them to ReadTvboxConfig. AddTvboxConfig merges
 * the result into Sites, and HostRefused checks a host against the configuration's adHosts. Every
 * failure to get the bytes gives a default reading, whose outcome is Unreadable.
 */
#include "catalogue/tvbox_sources.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "net/plain_get.h"

namespace xinglan {

namespace {

bool IsWebAddress(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

}  // namespace

TvboxReading LoadTvboxConfig(std::string_view address) {
    if (address.empty()) return {};
    if (IsWebAddress(address)) {
        FetchResult fetched = PlainGet(address);
        if (!fetched.ok()) return {};
        return ReadTvboxConfig(fetched.body(), address);
    }
    std::ifstream in{std::string(address), std::ios::binary};
    if (!in) return {};
    std::string body;
    char buffer[65536];
    // A short last read fails but still has gcount above zero, so its bytes are appended; the next
    // read gets none and ends the loop. The size is checked after each chunk, so a file over the
    // limit is dropped without being read to its end.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        body.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (body.size() > kMaxTvboxFileBytes) return {};
    }
    return ReadTvboxConfig(body, address);
}

void AddTvboxConfig(Sites& sites, const TvboxConfig& config) {
    for (const TvboxSite& site : config.sites) {
        // The check runs over the vector being appended to, so a name repeated within the
        // configuration is taken only once, at its first entry.
        const bool known = std::any_of(sites.resourceSites.begin(), sites.resourceSites.end(),
                                       [&](const Sites::ResourceSite& s) { return s.name == site.name; });
        if (!known) sites.resourceSites.push_back({site.name, site.api, site.searchable});
    }
    std::size_t row = 0;
    for (const TvboxParse& parse : config.parses) {
        // Rows whose "coreN" source is the user's sites file are passed over; row counts from 0,
        // the key from 1. Parses beyond the last free row are dropped by the break below.
        while (row < sites.corePages.size()) {
            const auto set = sites.sources.find("core" + std::to_string(row + 1));
            if (set == sites.sources.end() || set->second.kind != SiteSource::Kind::UserFile) break;
            ++row;
        }
        if (row >= sites.corePages.size()) break;
        const bool json = parse.kind == TvboxParse::Kind::Json;
        sites.corePages[row] = json ? parse.address : parse.address + "{url}";
        sites.coreAnswersJson[row] = json;
        sites.coreNames[row] = parse.name;
        // The row's page now comes from the configuration, so any mirror of that core is dropped.
        sites.mirrors.erase("core" + std::to_string(row + 1));
        ++row;
    }
}

bool HostRefused(std::string_view host, const std::vector<std::string>& adHosts) {
    const std::string h = Lower(host);
    for (const std::string& ad : adHosts) {
        if (ad.empty()) continue;
        if (h == ad) return true;
        // Only a whole label matches: with "ads.com", "x.ads.com" is refused and "badads.com" is
        // not.
        if (h.size() > ad.size() && h.ends_with(ad) && h[h.size() - ad.size() - 1] == '.') return true;
    }
    return false;
}

}  // namespace xinglan
