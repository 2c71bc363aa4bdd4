/*
 * Reads a video-source configuration file into the sites, parse services, ad-cleaning rules and ad
 * hosts this program can use, and counts what it must skip. ReadTvboxConfig unwraps the body (a
 * BOM, leading comments, base64 after a picture, or hex that is reported as encrypted). It then
 * strips comments and stray commas and parses the result with simdjson under size and depth
 * limits. Four independent readers fill the config from the root object. TvboxNotes turns the
 * outcome and skip counters into user messages, and ReadParseAnswer reads a parse service's JSON
 * reply for the play URL and its Referer and User-Agent values.
 */
#include "catalogue/tvbox_config.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "net/address_resolve.h"
#include "text/text.h"

namespace xinglan {
namespace {

using simdjson::dom::element;

// Real files run to a few hundred kilobytes; anything far beyond is not one.
constexpr std::size_t kMostBytes = std::size_t{16} << 20;
// The parser is allocated for this nesting depth, so a deeper document fails to parse.
constexpr std::size_t kMostDepth = 64;
// The most entries looked at in any one array; later ones are ignored and not counted.
constexpr std::size_t kMostEntries = 5000;
// The most parse services kept; further valid ones are counted as skipped.
constexpr std::size_t kMostParses = 5;
// The most regex values read per rule, and the longest one kept, in bytes.
constexpr std::size_t kMostRegexes = 64;
constexpr std::size_t kLongestRegex = 4096;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view WithoutBom(std::string_view s) {
    if (StartsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
    return Trim(s);
}

// Whether the text is a JSON object once the comments above it are passed.
bool OpensAnObject(std::string_view s) {
    s = WithoutBom(s);
    while (true) {
        // A line comment is skipped to its newline, which Trim then removes. An unclosed block
        // comment leaves nothing, so the text does not count as an object.
        if (StartsWith(s, "//")) {
            const auto nl = s.find('\n');
            s = nl == std::string_view::npos ? std::string_view() : Trim(s.substr(nl));
        } else if (StartsWith(s, "/*")) {
            const auto end = s.find("*/");
            s = end == std::string_view::npos ? std::string_view() : Trim(s.substr(end + 2));
        } else {
            return StartsWith(s, "{");
        }
    }
}

bool IsHttp(std::string_view address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// Base64 with line breaks and spaces in it, URL-safe letters allowed.
std::optional<std::string> DecodeBase64Body(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (IsSpace(c)) continue;
        // URL-safe '-' and '_' are mapped back to '+' and '/', and all whitespace is dropped
        // before decoding.
        compact += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    if (compact.empty()) return std::nullopt;
    return Base64Decode(compact);
}

// The JSON text of the file, however it was wrapped.
std::optional<std::string> JsonText(std::string_view body, bool& encrypted) {
    body = WithoutBom(body);
    // Tried in this order: plain JSON, base64 after the last "**", base64 of the whole body, then
    // a hex check that only decides between Encrypted and Unreadable.
    if (OpensAnObject(body)) return std::string(body);
    auto decodedJson = [](std::string_view text) -> std::optional<std::string> {
        auto decoded = DecodeBase64Body(text);
        if (!decoded) return std::nullopt;
        const std::string_view inner = WithoutBom(*decoded);
        if (!OpensAnObject(inner)) return std::nullopt;
        return std::string(inner);
    };
    // Often a picture, then "**", then the base64 of the JSON.
    const auto marker = body.rfind("**");
    if (marker != std::string_view::npos) {
        if (auto json = decodedJson(body.substr(marker + 2))) return json;
        // Once a "**" marker is found, a tail that does not decode to an object marks the body
        // encrypted; the whole-body attempt is then not made.
        encrypted = true;
        return std::nullopt;
    }
    if (auto json = decodedJson(body)) return json;
    // Hex of an encrypted body (such files start "2423", "$#" in hex).
    encrypted = body.size() >= 32 && std::all_of(body.begin(), body.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) || IsSpace(c);
                });
    return std::nullopt;
}

std::optional<std::string_view> StringField(element object, const char* key) {
    std::string_view value;
    // A missing key and a non-string value both give none.
    if (object[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

// Numbers come as numbers, strings or booleans.
std::optional<std::int64_t> NumberField(element object, const char* key) {
    element value;
    if (object[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    std::int64_t n = 0;
    // Tried in this order: signed, unsigned clamped to INT64_MAX, a double within ±1e18 truncated
    // toward zero, a boolean as 1 or 0, then a decimal string.
    if (value.get(n) == simdjson::SUCCESS) return n;
    std::uint64_t u = 0;
    if (value.get(u) == simdjson::SUCCESS) return static_cast<std::int64_t>(std::min<std::uint64_t>(u, INT64_MAX));
    double d = 0;
    if (value.get(d) == simdjson::SUCCESS && d > -1e18 && d < 1e18) return static_cast<std::int64_t>(d);
    bool b = false;
    if (value.get(b) == simdjson::SUCCESS) return b ? 1 : 0;
    std::string_view s;
    if (value.get(s) == simdjson::SUCCESS) {
        s = Trim(s);
        // At most 18 characters keeps the digits below INT64_MAX, so the loop cannot overflow. One
        // leading '-' is allowed, and any other non-digit gives none. Example: " 42 " gives 42,
        // and "4.2" gives none.
        if (s.empty() || s.size() > 18) return std::nullopt;
        std::int64_t parsed = 0;
        for (std::size_t i = s.front() == '-' ? 1 : 0; i < s.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
            parsed = parsed * 10 + (s[i] - '0');
        }
        return s.front() == '-' ? -parsed : parsed;
    }
    return std::nullopt;
}

// An address of the file: "./x" and "../x" are read against the file's own.
std::optional<std::string> UsableAddress(std::string_view value, std::string_view fileAddress) {
    value = Trim(value);
    std::string address;
    // A value with a scheme is kept as given. Only values starting "./", "../" or "/" are
    // resolved, and only when the file's address is known. Whatever results must be http or https
    // and free of control characters.
    if (HasScheme(value)) {
        address = std::string(value);
    } else if (!fileAddress.empty() &&
               (StartsWith(value, "./") || StartsWith(value, "../") || StartsWith(value, "/"))) {
        address = ResolveAddress(Trim(fileAddress), value);
    } else {
        return std::nullopt;
    }
    if (!IsHttp(address)) return std::nullopt;
    if (std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    return address;
}

bool IsDurationText(std::string_view s) {
    s = Trim(s);
    // Example: "5" and "12.5" pass; "12.", ".5" and "1.2.3" fail, the second point falling into
    // the non-digit branch.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    bool point = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return s.back() != '.';
}

// A lone string gives one item, and an array gives its strings up to most, with non-strings
// skipped and not counted. Any other value gives nothing. The views point into the parser's
// document.
std::vector<std::string_view> Strings(element value, std::size_t most) {
    std::vector<std::string_view> out;
    std::string_view one;
    if (value.get(one) == simdjson::SUCCESS) {
        out.push_back(one);
        return out;
    }
    simdjson::dom::array list;
    if (value.get(list) != simdjson::SUCCESS) return out;
    for (element item : list) {
        if (out.size() >= most) break;
        if (item.get(one) == simdjson::SUCCESS) out.push_back(one);
    }
    return out;
}

void ReadSites(element root, std::string_view fileAddress, TvboxConfig& config) {
    simdjson::dom::array sites;
    if (root["sites"].get(sites) != simdjson::SUCCESS) return;
    std::size_t seen = 0;
    for (element site : sites) {
        // seen counts every entry, objects or not, so the cap bounds the whole loop.
        if (++seen > kMostEntries) break;
        if (!site.is_object()) continue;
        const auto type = NumberField(site, "type");
        // Type 3 is counted as needing code. A missing type, or one other than 0 or 1, is counted
        // as another program's. Only types 0 and 1 go on.
        if (type && *type == 3) {
            ++config.sitesRunningCode;
            continue;
        }
        if (!type || (*type != 0 && *type != 1)) {
            ++config.sitesOtherProgram;
            continue;
        }
        const auto api = StringField(site, "api");
        const auto address = api ? UsableAddress(*api, fileAddress) : std::nullopt;
        if (!address) {
            ++config.sitesBadAddress;
            continue;
        }
        TvboxSite out;
        auto name = StringField(site, "name");
        // The name falls back to key when missing or blank, and to the resolved address when key
        // is missing too; it is stored through Utf8ToGbk.
        if (!name || Trim(*name).empty()) name = StringField(site, "key");
        out.name = Utf8ToGbk(Trim(name.value_or(std::string_view(*address))));
        out.api = *address;
        // xml is set for type 0 only. searchable defaults to true, and only an explicit 0 turns it
        // off.
        out.xml = *type == 0;
        const auto searchable = NumberField(site, "searchable");
        out.searchable = !searchable || *searchable != 0;
        config.sites.push_back(std::move(out));
    }
}

void ReadParses(element root, std::string_view fileAddress, TvboxConfig& config) {
    simdjson::dom::array parses;
    if (root["parses"].get(parses) != simdjson::SUCCESS) return;
    std::size_t seen = 0;
    for (element parse : parses) {
        if (++seen > kMostEntries) break;
        if (!parse.is_object()) continue;
        const auto type = NumberField(parse, "type");
        const auto url = StringField(parse, "url");
        const auto address = url ? UsableAddress(*url, fileAddress) : std::nullopt;
        // Unusable entries and valid ones past kMostParses share one counter.
        if (!type || (*type != 0 && *type != 1) || !address || config.parses.size() >= kMostParses) {
            ++config.parsesSkipped;
            continue;
        }
        TvboxParse out;
        out.name = Utf8ToGbk(Trim(StringField(parse, "name").value_or("")));
        out.address = *address;
        // Type 0 becomes a Page parse and type 1 a Json parse.
        out.kind = *type == 0 ? TvboxParse::Kind::Page : TvboxParse::Kind::Json;
        config.parses.push_back(std::move(out));
    }
}

void ReadRules(element root, TvboxConfig& config) {
    simdjson::dom::array rules;
    if (root["rules"].get(rules) != simdjson::SUCCESS) return;
    std::size_t seen = 0;
    for (element rule : rules) {
        if (++seen > kMostEntries) break;
        if (!rule.is_object()) continue;
        // Any rule with a script key, whatever its value, is counted and dropped.
        if (rule["script"].error() == simdjson::SUCCESS) {
            ++config.rulesWithScript;
            continue;
        }
        TvboxAdRule out;
        // Both "hosts" and "host" are read, lowercased and appended; duplicates are kept.
        for (const char* key : {"hosts", "host"}) {
            element hosts;
            if (rule[key].get(hosts) != simdjson::SUCCESS) continue;
            for (std::string_view h : Strings(hosts, kMostEntries)) {
                h = Trim(h);
                if (h.empty()) continue;
                std::string host(h);
                std::transform(host.begin(), host.end(), host.begin(),
                               [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
                out.hosts.push_back(std::move(host));
            }
        }
        element regex;
        if (rule["regex"].get(regex) == simdjson::SUCCESS) {
            for (std::string_view r : Strings(regex, kMostRegexes)) {
                if (r.empty() || r.size() > kLongestRegex) continue;
                // A value that is a plain number is a duration and is kept trimmed; any other
                // value is kept as a regex through Utf8ToGbk. Empty or overlong values are dropped
                // before this.
                if (IsDurationText(r)) {
                    out.durations.emplace_back(Trim(r));
                } else {
                    out.regexes.push_back(Utf8ToGbk(r));
                }
            }
        }
        // Rules that only find the film on a page are not the cleaning's.
        if (out.regexes.empty() && out.durations.empty()) continue;
        config.rules.push_back(std::move(out));
    }
}

void ReadAdHosts(element root, TvboxConfig& config) {
    element ads;
    if (root["ads"].get(ads) != simdjson::SUCCESS) return;
    for (std::string_view h : Strings(ads, kMostEntries)) {
        h = Trim(h);
        if (h.empty()) continue;
        std::string host(h);
        std::transform(host.begin(), host.end(), host.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // Hosts are kept once each after lowercasing; the linear search is bounded by
        // kMostEntries.
        if (std::find(config.adHosts.begin(), config.adHosts.end(), host) == config.adHosts.end())
            config.adHosts.push_back(std::move(host));
    }
}

bool Parse(simdjson::dom::parser& parser, const std::string& json, element& root) {
    // The size is checked again because the text reaching here has been decoded or stripped.
    if (json.size() > kMostBytes) return false;
    if (parser.allocate(json.size() + 64, kMostDepth) != simdjson::SUCCESS) return false;
    const simdjson::padded_string padded(json);
    // The parser's document outlives the padded copy: its strings are its own.
    return parser.parse(padded).get(root) == simdjson::SUCCESS && root.is_object();
}

}  // namespace

std::string StripJsonComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    constexpr std::size_t kNone = std::string::npos;
    std::size_t pendingComma = kNone;  // where a comma sits that nothing but space has followed yet
    bool afterOpen = false;            // only space since a '[' or '{'
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = i++;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            out.append(text.substr(start, std::min(i, text.size() - 1) - start + 1));
            pendingComma = kNone;
            afterOpen = false;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const auto end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
            out += ' ';
            continue;
        }
        if (IsSpace(c)) {
            out += c;
            continue;
        }
        if (c == ',') {
            // A comma after another, or straight after an opening bracket,
            // is what a commented-out entry leaves.
            if (pendingComma != kNone || afterOpen) continue;
            pendingComma = out.size();
            out += c;
            continue;
        }
        // A comma followed only by whitespace up to a closing bracket is trailing; it is blanked
        // in place.
        if ((c == '}' || c == ']') && pendingComma != kNone) out[pendingComma] = ' ';
        pendingComma = kNone;
        afterOpen = c == '[' || c == '{';
        out += c;
    }
    return out;
}

TvboxReading ReadTvboxConfig(std::string_view body, std::string_view address) {
    TvboxReading reading;
    // An oversized body returns the reading with its default outcome and an empty config.
    if (body.size() > kMostBytes) return reading;
    bool encrypted = false;
    const auto json = JsonText(body, encrypted);
    if (!json) {
        reading.outcome = encrypted ? TvboxReading::Outcome::Encrypted : TvboxReading::Outcome::Unreadable;
        return reading;
    }
    simdjson::dom::parser parser;
    element root;
    // A parse failure also keeps the default outcome; Read is set only once the root object is in
    // hand.
    if (!Parse(parser, StripJsonComments(*json), root)) return reading;
    reading.outcome = TvboxReading::Outcome::Read;
    ReadSites(root, address, reading.config);
    ReadParses(root, address, reading.config);
    ReadRules(root, reading.config);
    ReadAdHosts(root, reading.config);
    return reading;
}

std::vector<std::string> TvboxNotes(const TvboxReading& reading) {
    std::vector<std::string> notes;
    // Encrypted or Unreadable gives that single note. Otherwise each nonzero skip counter gives
    // one note of its count and reason, and a read with nothing skipped gives none.
    if (reading.outcome == TvboxReading::Outcome::Encrypted) {
        notes.emplace_back("配置文件已加密，已跳过");
        return notes;
    }
    if (reading.outcome == TvboxReading::Outcome::Unreadable) {
        notes.emplace_back("配置文件无法读取，已跳过");
        return notes;
    }
    const TvboxConfig& c = reading.config;
    auto add = [&](int n, const char* what) {
        if (n > 0) notes.push_back(std::to_string(n) + what);
    };
    add(c.sitesRunningCode, " 个站点需要运行代码，已跳过");
    add(c.sitesOtherProgram, " 个站点使用其他程序的接口，已跳过");
    add(c.sitesBadAddress, " 个站点没有可用的地址，已跳过");
    add(c.parsesSkipped, " 个解析无法使用或超过五个，已跳过");
    add(c.rulesWithScript, " 条规则带有脚本，已忽略");
    return notes;
}

std::optional<ParseAnswer> ReadParseAnswer(std::string_view body) {
    body = WithoutBom(body);
    // Only a body starting with '{' after the BOM and whitespace is parsed; comments are not
    // stripped here.
    if (!StartsWith(body, "{")) return std::nullopt;
    simdjson::dom::parser parser;
    element root;
    if (!Parse(parser, std::string(body), root)) return std::nullopt;
    std::vector<element> places{root};
    element data;
    // The url is looked for at the root first, then in a "data" object; the first usable one wins.
    if (root["data"].get(data) == simdjson::SUCCESS && data.is_object()) places.push_back(data);
    // A value holding a control character comes back empty, so a later header of the same name can
    // still fill the field.
    auto headerText = [](std::string_view value) {
        value = Trim(value);
        const bool clean = std::none_of(value.begin(), value.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        return clean ? std::string(value) : std::string();
    };
    for (element at : places) {
        const auto url = StringField(at, "url");
        if (!url) continue;
        std::string address(Trim(*url));
        // A protocol-relative "//host/x" is taken as https.
        if (StartsWith(address, "//")) address = "https:" + address;
        if (!IsHttp(address) || headerText(address).empty()) continue;
        ParseAnswer answer;
        answer.url = std::move(address);
        // Headers are read from the url's own object first and then the root, under either key.
        // Names match case-insensitively, and the first clean value for each field wins.
        for (element headers : {at, root}) {
            for (const char* key : {"header", "headers"}) {
                simdjson::dom::object h;
                if (headers[key].get(h) != simdjson::SUCCESS) continue;
                for (auto field : h) {
                    std::string_view value;
                    if (field.value.get(value) != simdjson::SUCCESS) continue;
                    std::string name(field.key);
                    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
                        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    });
                    if (name == "referer" && answer.referer.empty()) answer.referer = headerText(value);
                    if (name == "user-agent" && answer.userAgent.empty()) answer.userAgent = headerText(value);
                }
            }
        }
        return answer;
    }
    return std::nullopt;
}

}  // namespace xinglan
