/*
 * Builds the address of one page of a Torznab search and reads an indexer's XML answer into hits,
 * an error code or nothing. ReadTorznabPage parses the answer with pugixml, checks the root
 * element, takes the total from the response element and hands each item to ReadItem. ReadItem
 * gathers texts as views into the parsed document and copies them out as strings before it
 * returns. Count, NormalHash and HumanSize bound every number kept, and every hash comes out as
 * upper-case hex or empty.
 */
#include "torrent/torznab.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

#include "text/text.h"

namespace xinglan {
namespace {

// Longest texts kept from an answer, in UTF-8 bytes.
constexpr std::size_t kMaxTitleBytes = 1024;
constexpr std::size_t kMaxMagnetBytes = 8192;
constexpr std::size_t kMaxSizeTextBytes = 32;
// Beyond these a total or a size is no count anybody means.
constexpr long long kMaxTotal = 1'000'000'000'000LL;
// Count's digit loop refuses to go past this whatever its max, so value * 10 + digit never
// overflows a long long.
constexpr long long kMaxBytes = 1'000'000'000'000'000'000LL;

// Only ASCII letters are mapped, and no locale is consulted, so every GBK or UTF-8 byte comes back
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), what)) return i;
    return std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Cut at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view Bounded(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Steps back over continuation bytes at the cut so the lead byte goes too: with limit 4 and
    // "ab" followed by a three-byte character at 2..4, text[4] and text[3] are continuations, end
    // stops at 2 and "ab" is returned.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Whole digits only, at most `max`; nullopt otherwise.
std::optional<long long> Count(std::string_view text, long long max = kMaxTotal) {
    text = Trimmed(text);
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (kMaxBytes - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

bool IsHex40(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (Lower(c) >= 'a' && Lower(c) <= 'f'))) return false;
    return true;
}

// A 40-digit hex hash or a 32-letter base32 one, as upper-case hex.
std::string NormalHash(std::string_view text) {
    text = Trimmed(text);
    if (IsHex40(text)) {
        std::string out(text);
        for (char& c : out) c = Upper(c);
        return out;
    }
    // 32 base32 letters carry 160 bits, the same 20 bytes a 40-digit hex hash holds; any other
    // length, or a letter outside A-Z and 2-7, gives "".
    if (text.size() != 32) return {};
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const char u = Upper(c);
        unsigned v;
        if (u >= 'A' && u <= 'Z')
            v = static_cast<unsigned>(u - 'A');
        else if (u >= '2' && u <= '7')
            v = static_cast<unsigned>(u - '2' + 26);
        else
            return {};
        // New bits enter at the low end; whenever eight or more wait, the top eight leave as one
        // byte, so after 32 letters bits is back at 0 and bytes holds 20.
        buffer = (buffer << 5) | v;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool IsAttrElement(const pugi::xml_node& node) {
    const char* name = node.name();
    return std::strcmp(name, "torznab:attr") == 0 || std::strcmp(name, "newznab:attr") == 0;
}

struct ItemFields {
    std::string_view infohash, magnet, size, seeders;
};

TorrentHit ReadItem(const pugi::xml_node& item) {
    ItemFields f;
    std::string_view link, sizeElement, enclosureLength;
    // Elements match by their full prefixed name, so torznab:attr and newznab:attr read alike
    // whatever namespace was declared; only the first of each kind counts.
    for (const pugi::xml_node& child : item.children()) {
        if (IsAttrElement(child)) {
            const std::string_view name = child.attribute("name").value();
            const std::string_view value = child.attribute("value").value();
            // The first of each counts, as the indexer listed them.
            if (name == "infohash" && f.infohash.empty()) f.infohash = value;
            if (name == "magneturl" && f.magnet.empty()) f.magnet = value;
            if (name == "size" && f.size.empty()) f.size = value;
            if (name == "seeders" && f.seeders.empty()) f.seeders = value;
        } else if (std::strcmp(child.name(), "link") == 0 && link.empty()) {
            link = child.text().get();
        } else if (std::strcmp(child.name(), "size") == 0 && sizeElement.empty()) {
            sizeElement = child.text().get();
        } else if (std::strcmp(child.name(), "enclosure") == 0 && enclosureLength.empty()) {
            enclosureLength = child.attribute("length").value();
        }
    }
    // Some indexers give the magnet link only as the item's link.
    std::string_view magnet = Trimmed(f.magnet);
    // The magneturl attribute wins, and the item's link is tried only when that attribute is no
    // magnet link; a magnet longer than kMaxMagnetBytes is dropped, not cut.
    if (!StartsWithNoCase(magnet, "magnet:")) magnet = Trimmed(link);
    if (!StartsWithNoCase(magnet, "magnet:") || magnet.size() > kMaxMagnetBytes) magnet = {};

    TorrentHit hit;
    // The views gathered above point into the parsed document, so each field is copied into the
    // hit here; the title is first cut on a character boundary.
    hit.name = Utf8ToGbk(Bounded(Trimmed(item.child("title").text().get()), kMaxTitleBytes));
    hit.hashText = NormalHash(f.infohash);
    // A hash from the infohash attribute comes first; failing that, the magnet's xt parameter is
    // used, and if both fail hashText stays empty.
    if (hit.hashText.empty()) hit.hashText = MagnetInfoHash(magnet);
    hit.magnet = Utf8ToGbk(magnet);
    // The size attribute comes first, then a size element, then the enclosure's length; HumanSize
    // trims whichever is chosen.
    std::string_view size = !Trimmed(f.size).empty() ? f.size : !Trimmed(sizeElement).empty() ? sizeElement : enclosureLength;
    hit.size = HumanSize(size);
    if (const std::optional<long long> seeders = Count(f.seeders)) hit.seeders = std::to_string(*seeders);
    return hit;
}

}  // namespace

std::string TorznabSearchAddress(std::string_view endpoint, std::string_view key, std::string_view keyword,
                                 long long offset, int limit) {
    std::string address(endpoint);
    // An endpoint that already carries a query gets its parameters after '&' rather than a second
    // '?'.
    address += address.find('?') == std::string::npos ? '?' : '&';
    address += "t=search&q=" + PercentEncode(keyword, /*keepUnreserved=*/true, /*utf8=*/true);
    address += "&apikey=" + PercentEncode(key, /*keepUnreserved=*/true, /*utf8=*/true);
    address += "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
    return address;
}

TorznabPage ReadTorznabPage(std::string_view answer) {
    TorznabPage page;
    // An oversized answer is never parsed and keeps the default kind, NotTorznab.
    if (answer.size() > kTorznabMaxAnswerBytes) return page;
    pugi::xml_document doc;
    // No DOCTYPE is read, so no entity of the answer's is ever expanded; a
    // cut-off answer keeps what came before the cut.
    doc.load_buffer(answer.data(), answer.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "error") == 0) {
        page.kind = TorznabPage::Kind::IndexerError;
        const std::optional<long long> code = Count(root.attribute("code").value());
        // A code that is missing, is not a whole number or is 100000 and above becomes 0.
        page.errorCode = code && *code < 100000 ? static_cast<int>(*code) : 0;
        return page;
    }
    if (std::strcmp(root.name(), "rss") != 0) return page;
    const pugi::xml_node channel = root.child("channel");
    if (!channel) return page;
    page.kind = TorznabPage::Kind::Hits;
    for (const pugi::xml_node& child : channel.children()) {
        const char* name = child.name();
        if (std::strcmp(name, "torznab:response") == 0 || std::strcmp(name, "newznab:response") == 0) {
            // The first response element whose total reads as a count sets it.
            if (!page.total) page.total = Count(child.attribute("total").value());
        } else if (std::strcmp(name, "item") == 0 && page.hits.size() < kTorznabMaxPageHits) {
            page.hits.push_back(ReadItem(child));
        }
    }
    return page;
}

std::string MagnetInfoHash(std::string_view magnet) {
    static constexpr std::string_view kTopic = "xt=urn:btih:";
    std::size_t at = FindNoCase(magnet, kTopic);
    // Only a whole parameter counts, not the tail of another one's value.
    while (at != std::string_view::npos && at > 0 && magnet[at - 1] != '?' && magnet[at - 1] != '&') {
        const std::size_t next = FindNoCase(magnet.substr(at + 1), kTopic);
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    if (at == std::string_view::npos) return {};
    std::string_view hash = magnet.substr(at + kTopic.size());
    hash = hash.substr(0, hash.find('&'));
    return NormalHash(hash);
}

std::string HumanSize(std::string_view size) {
    size = Trimmed(size);
    std::string_view whole = size;
    // "1234.0" is a number of bytes too.
    if (const std::size_t dot = whole.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = whole.substr(dot + 1);
        // Only an all-zero fraction is dropped, so "1234.0" reads as 1234 bytes; "1.4 GB" fails
        // Count and is returned as written, cut to kMaxSizeTextBytes.
        if (!fraction.empty() && fraction.find_first_not_of('0') == std::string_view::npos) whole = whole.substr(0, dot);
    }
    const std::optional<long long> bytes = Count(whole, kMaxBytes);
    if (!bytes) return Utf8ToGbk(Bounded(size, kMaxSizeTextBytes));
    if (*bytes < 1024) return std::to_string(*bytes) + " B";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(*bytes) / 1024.0;
    std::size_t unit = 0;
    // 1500000000 bytes gives 1464843.75 KB, then 1430.5 MB, then 1.397 GB, printed as "1.4 GB";
    // anything larger stays in PB.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string TorznabPageCountText(std::optional<long long> total, long long page, std::size_t hits) {
    if (total) {
        // Rounds up, with at least one page: a total of 120 gives (120 + 49) / 50 = 3, and a total
        // of 0 gives 1.
        const long long pages = (*total + kTorznabPageSize - 1) / kTorznabPageSize;
        return std::to_string(pages < 1 ? 1 : pages);
    }
    // Without a total, a full page promises one more: page 2 with 50 hits gives "3", and with 20
    // hits gives "2".
    return std::to_string(hits >= static_cast<std::size_t>(kTorznabPageSize) ? page + 1 : page);
}

std::string TorznabErrorMessage(int code) {
    const char* words;
    switch (code) {
        case 100: words = "索引器拒绝了密钥"; break;
        case 101: words = "索引器已停用这个账户"; break;
        case 102: words = "这个密钥没有搜索的权限"; break;
        case 103:
        case 104:
        case 105:
        case 106:
        case 107: words = "索引器拒绝了注册"; break;
        case 200: words = "索引器说请求缺少参数"; break;
        case 201: words = "索引器说请求的参数不对"; break;
        case 202:
        case 203: words = "索引器不提供搜索"; break;
        case 300: words = "索引器没有这一项"; break;
        case 500: words = "已达到索引器的请求次数上限"; break;
        case 501: words = "已达到索引器的下载次数上限"; break;
        case 910: words = "索引器的接口已关闭"; break;
        default: words = "索引器出错"; break;
    }
    // Unlisted codes get the generic wording; the number follows in full-width parentheses.
    return Gbk(words) + Gbk("（") + std::to_string(code) + Gbk("）");
}

std::string NotTorznabMessage() { return Gbk("索引器没有给出搜索结果"); }

}  // namespace xinglan
