#include "catalogue/maccms.h"

#include <pugixml.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "text/text.h"

namespace xinglan {
namespace {

constexpr std::string_view kSpaces = " \t\r\n";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpaces) - first + 1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && StartsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::int64_t Clamp(std::int64_t v, std::int64_t low, std::int64_t high) { return std::min(std::max(v, low), high); }

std::optional<std::int64_t> FromDouble(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(d, -kLimit, kLimit));
}

// "3", " 3 ", "3.0", "1e12": a number given as text.
std::optional<std::int64_t> NumberOfText(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    std::int64_t whole = 0;
    if (const auto r = std::from_chars(text.data(), end, whole); r.ec == std::errc() && r.ptr == end) return whole;
    double d = 0;
    if (const auto r = std::from_chars(text.data(), end, d); r.ec == std::errc() && r.ptr == end) return FromDouble(d);
    // Digits too many for a 64-bit number.
    if (std::all_of(text.begin() + (text.front() == '-' ? 1 : 0), text.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        return text.front() == '-' ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return std::nullopt;
}

std::string IntegerText(std::int64_t v) { return std::to_string(v); }

// Texts of one answer go GBK in one conversion: one per field costs more than
// the parse itself. The separator is a control byte no field keeps.
constexpr char kSeparator = '\x01';

void ConvertToGbk(MacCmsPage& page) {
    std::vector<std::string*> fields;
    fields.reserve(page.classes.size() * 2 + page.films.size() * 9);
    for (MacCmsClass& c : page.classes) {
        fields.push_back(&c.id);
        fields.push_back(&c.name);
    }
    for (MacCmsFilm& f : page.films) {
        for (std::string* s : {&f.id, &f.name, &f.area, &f.actor, &f.picture, &f.remarks, &f.classId, &f.playFrom,
                               &f.playUrl})
            fields.push_back(s);
    }
    if (fields.empty()) return;
    std::size_t total = fields.size();
    for (const std::string* s : fields) total += s->size();
    std::string joined;
    joined.reserve(total);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) joined += kSeparator;
        std::string_view text = *fields[i];
        if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
        const std::size_t from = joined.size();
        joined.append(text);
        std::replace(joined.begin() + static_cast<std::ptrdiff_t>(from), joined.end(), kSeparator, ' ');
    }
    const std::string gbk = Utf8ToGbk(joined);
    std::size_t at = 0;
    std::size_t pieces = 0;
    for (std::size_t i = 0; i <= gbk.size(); ++i)
        if (i == gbk.size() || gbk[i] == kSeparator) ++pieces;
    if (pieces == fields.size()) {
        for (std::string* field : fields) {
            const std::size_t end = std::min(gbk.find(kSeparator, at), gbk.size());
            field->assign(gbk, at, end - at);
            at = end + 1;
        }
        return;
    }
    // The conversion merged or split a field: convert them one by one.
    for (std::string* field : fields) *field = Utf8ToGbk(*field);
}

std::string Origin(std::string_view address, std::string* scheme) {
    const std::size_t colon = address.find("://");
    if (colon == std::string_view::npos) return {};
    *scheme = std::string(address.substr(0, colon));
    const std::size_t hostEnd = address.find_first_of("/?#", colon + 3);
    return std::string(address.substr(0, hostEnd == std::string_view::npos ? address.size() : hostEnd));
}

void ResolvePictures(MacCmsPage& page, std::string_view pageAddress) {
    std::string scheme = "https";
    const std::string origin = Origin(pageAddress, &scheme);
    for (MacCmsFilm& film : page.films) {
        std::string_view pic = Trim(film.picture);
        if (pic.starts_with("//")) {
            film.picture = scheme + ":" + std::string(pic);
        } else if (pic.starts_with("/") && !origin.empty()) {
            film.picture = origin + std::string(pic);
        } else if (pic.size() != film.picture.size()) {
            film.picture = std::string(pic);
        }
    }
}

void SettleNumbers(MacCmsPage& page, std::optional<std::int64_t> pageNo, std::optional<std::int64_t> count,
                   std::optional<std::int64_t> limit, std::optional<std::int64_t> total) {
    page.page = Clamp(pageNo.value_or(1), 1, kMacCmsMaxPageCount);
    page.pageCount = Clamp(count.value_or(1), 1, kMacCmsMaxPageCount);
    page.limit = Clamp(limit.value_or(20), 1, static_cast<std::int64_t>(kMacCmsMaxFilms));
    constexpr std::int64_t kMaxTotal = 1'000'000'000'000'000;
    page.total = Clamp(total.value_or(static_cast<std::int64_t>(page.films.size())), 0, kMaxTotal);
}

// ---- JSON ----

using simdjson::dom::element;
using simdjson::dom::element_type;

std::optional<std::int64_t> NumberOf(element e) {
    switch (e.type()) {
    case element_type::INT64:
        return e.get_int64().value_unsafe();
    case element_type::UINT64:
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(e.get_uint64().value_unsafe(), std::numeric_limits<std::int64_t>::max()));
    case element_type::DOUBLE:
        return FromDouble(e.get_double().value_unsafe());
    case element_type::STRING:
        return NumberOfText(e.get_string().value_unsafe());
    default:
        return std::nullopt;
    }
}

// A field as text, UTF-8: numbers as the site meant them ("3.0" as 3).
void TextOf(element e, std::string& out) {
    switch (e.type()) {
    case element_type::STRING:
        out.assign(e.get_string().value_unsafe());
        return;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        if (const auto n = NumberOf(e)) {
            if (e.type() != element_type::DOUBLE || std::trunc(e.get_double().value_unsafe()) ==
                                                         e.get_double().value_unsafe()) {
                out = IntegerText(*n);
                return;
            }
            out = std::to_string(e.get_double().value_unsafe());
            return;
        }
        out.clear();
        return;
    default:
        out.clear();
        return;
    }
}

void ReadJsonFilm(simdjson::dom::object object, MacCmsFilm& film) {
    for (const auto field : object) {
        const std::string_view key = field.key;
        std::string* target = nullptr;
        if (key == "vod_id") target = &film.id;
        else if (key == "vod_name") target = &film.name;
        else if (key == "vod_area") target = &film.area;
        else if (key == "vod_actor") target = &film.actor;
        else if (key == "vod_pic") target = &film.picture;
        else if (key == "vod_remarks") target = &film.remarks;
        else if (key == "type_id") target = &film.classId;
        else if (key == "vod_play_from") target = &film.playFrom;
        else if (key == "vod_play_url") target = &film.playUrl;
        if (target && target->empty()) TextOf(field.value, *target);
    }
}

// A parser kept by the thread for answers of ordinary size; a larger one
// gets a parser of its own that goes with it.
constexpr std::size_t kKeptParserBytes = std::size_t{1} << 20;

simdjson::error_code Parse(simdjson::dom::parser& parser, std::size_t capacity, std::string_view bytes,
                           element& root) {
    if (parser.max_depth() != kMacCmsMaxDepth || parser.capacity() < capacity) {
        // Untouched pages of the buffers cost nothing.
        if (const auto error = parser.allocate(capacity, kMacCmsMaxDepth)) return error;
    }
    return parser.parse(bytes.data(), bytes.size()).get(root);
}

std::optional<MacCmsPage> ReadJsonRoot(element root) {
    simdjson::dom::object object;
    if (root.get(object)) return std::nullopt;
    element value;
    if (!object["code"].get(value)) {
        const auto code = NumberOf(value);
        if (!code || *code != 1) return std::nullopt;
    }
    simdjson::dom::array list;
    simdjson::dom::array classes;
    const bool hasList = !object["list"].get(list);
    const bool hasClasses = !object["class"].get(classes);
    if (!hasList && !hasClasses) return std::nullopt;

    MacCmsPage page;
    if (hasClasses) {
        for (const element item : classes) {
            if (page.classes.size() >= kMacCmsMaxClasses) break;
            simdjson::dom::object c;
            if (item.get(c)) continue;
            MacCmsClass& added = page.classes.emplace_back();
            for (const auto field : c) {
                if (field.key == "type_id") TextOf(field.value, added.id);
                else if (field.key == "type_name") TextOf(field.value, added.name);
            }
        }
    }
    if (hasList) {
        page.films.reserve(std::min<std::size_t>(list.size(), kMacCmsMaxFilms));
        for (const element item : list) {
            if (page.films.size() >= kMacCmsMaxFilms) break;
            simdjson::dom::object f;
            if (item.get(f)) continue;
            ReadJsonFilm(f, page.films.emplace_back());
        }
    }
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        element e;
        if (object[key].get(e)) return std::nullopt;
        return NumberOf(e);
    };
    SettleNumbers(page, number("page"), number("pagecount"), number("limit"), number("total"));
    ConvertToGbk(page);
    return page;
}

std::optional<MacCmsPage> ReadJson(std::string_view body) {
    thread_local simdjson::dom::parser kept(kKeptParserBytes);
    const auto read = [](std::string_view bytes) -> std::pair<simdjson::error_code, std::optional<MacCmsPage>> {
        element root;
        if (bytes.size() <= kKeptParserBytes) {
            const auto error = Parse(kept, kKeptParserBytes, bytes, root);
            if (error) return {error, std::nullopt};
            return {error, ReadJsonRoot(root)};
        }
        simdjson::dom::parser own(bytes.size());
        const auto error = Parse(own, bytes.size(), bytes, root);
        if (error) return {error, std::nullopt};
        return {error, ReadJsonRoot(root)};
    };
    auto [error, page] = read(body);
    // A site that answers in GBK: its bytes are rarely UTF-8.
    if (error == simdjson::UTF8_ERROR) page = read(GbkToUtf8(body)).second;
    return page;
}

// ---- XML ----

// The encoding the declaration names is one of the GBK family.
bool LabelledGbk(std::string_view body) {
    if (!body.starts_with("<?xml")) return false;
    const std::string_view prolog = body.substr(0, std::min(body.find("?>"), body.size()));
    const std::size_t at = prolog.find("encoding");
    if (at == std::string_view::npos) return false;
    std::size_t q = prolog.find_first_of("\"'", at);
    if (q == std::string_view::npos) return false;
    const std::string_view name = prolog.substr(q + 1);
    return StartsWithNoCase(name, "gbk") || StartsWithNoCase(name, "gb2312") || StartsWithNoCase(name, "gb18030") ||
           StartsWithNoCase(name, "cp936");
}

void NodeText(pugi::xml_node node, std::string& out) {
    out.clear();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    }
    const std::string_view trimmed = Trim(out);
    if (trimmed.size() != out.size()) out = std::string(trimmed);
}

void ReadXmlFilm(pugi::xml_node video, MacCmsFilm& film) {
    std::string piece;
    for (pugi::xml_node child = video.first_child(); child; child = child.next_sibling()) {
        const std::string_view name = child.name();
        std::string* target = nullptr;
        if (name == "id") target = &film.id;
        else if (name == "name") target = &film.name;
        else if (name == "area") target = &film.area;
        else if (name == "actor") target = &film.actor;
        else if (name == "pic") target = &film.picture;
        else if (name == "note") target = &film.remarks;
        else if (name == "tid") target = &film.classId;
        if (target) {
            if (target->empty()) NodeText(child, *target);
            continue;
        }
        if (name != "dl") continue;
        for (pugi::xml_node dd = child.child("dd"); dd; dd = dd.next_sibling("dd")) {
            pugi::xml_attribute from = dd.attribute("flag");
            if (!from) from = dd.attribute("from");
            if (!film.playUrl.empty() || !film.playFrom.empty()) {
                film.playFrom += "$$$";
                film.playUrl += "$$$";
            }
            film.playFrom += Trim(from.value());
            NodeText(dd, piece);
            film.playUrl += piece;
        }
    }
}

std::optional<MacCmsPage> ReadXml(std::string_view body) {
    const bool gbk = LabelledGbk(body);
    pugi::xml_document doc;
    // No DOCTYPE is read and no entity beyond the five of XML exists, so
    // nothing is fetched and nothing expands.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return std::nullopt;
    const pugi::xml_node rss = doc.document_element();
    if (std::string_view(rss.name()) != "rss") return std::nullopt;
    const pugi::xml_node list = rss.child("list");
    const pugi::xml_node classes = rss.child("class");
    if (!list && !classes) return std::nullopt;

    MacCmsPage page;
    for (pugi::xml_node ty = classes.child("ty"); ty && page.classes.size() < kMacCmsMaxClasses;
         ty = ty.next_sibling("ty")) {
        MacCmsClass& added = page.classes.emplace_back();
        added.id = Trim(ty.attribute("id").value());
        NodeText(ty, added.name);
    }
    for (pugi::xml_node video = list.child("video"); video && page.films.size() < kMacCmsMaxFilms;
         video = video.next_sibling("video"))
        ReadXmlFilm(video, page.films.emplace_back());
    const auto number = [&](const char* name) -> std::optional<std::int64_t> {
        const pugi::xml_attribute a = list.attribute(name);
        if (!a) return std::nullopt;
        return NumberOfText(a.value());
    };
    SettleNumbers(page, number("page"), number("pagecount"), number("pagesize"), number("recordcount"));
    if (!gbk) ConvertToGbk(page);
    return page;
}

std::string QueryValue(std::string_view gbk) { return PercentEncode(gbk, /*keepUnreserved=*/true, /*utf8=*/true); }

// The API address with the request's own parameters in place of any it had.
std::string WithQuery(std::string_view api, std::string_view ours) {
    api = Trim(api.substr(0, api.find('#')));
    const std::size_t q = api.find('?');
    std::string out(api.substr(0, q));
    out += '?';
    if (q != std::string_view::npos) {
        std::string_view rest = api.substr(q + 1);
        while (!rest.empty()) {
            const std::size_t amp = std::min(rest.find('&'), rest.size());
            const std::string_view param = rest.substr(0, amp);
            rest.remove_prefix(std::min(amp + 1, rest.size()));
            const std::string_view name = param.substr(0, param.find('='));
            if (param.empty() || name == "ac" || name == "t" || name == "pg" || name == "wd" || name == "ids" ||
                name == "h")
                continue;
            out += param;
            out += '&';
        }
    }
    out += ours;
    return out;
}

bool IsHttpLink(std::string_view link) {
    return (StartsWithNoCase(link, "http://") && link.size() > 7) ||
           (StartsWithNoCase(link, "https://") && link.size() > 8);
}

// The next piece of `rest` up to `separator`, which it then skips.
std::string_view NextPiece(std::string_view& rest, std::string_view separator) {
    const std::size_t at = rest.find(separator);
    const std::string_view piece = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + separator.size());
    return piece;
}

}  // namespace

std::optional<MacCmsPage> ReadMacCms(std::string_view body) { return ReadMacCms(body, {}); }

std::optional<MacCmsPage> ReadMacCms(std::string_view body, std::string_view pageAddress) {
    if (body.size() > kMacCmsMaxBytes) return std::nullopt;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const std::size_t first = body.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return std::nullopt;
    std::optional<MacCmsPage> page;
    if (body[first] == '{') {
        page = ReadJson(body);
    } else if (body[first] == '<') {
        page = ReadXml(body.substr(first));
    }
    if (page) ResolvePictures(*page, pageAddress);
    return page;
}

std::string MacCmsClassesAddress(std::string_view api) { return WithQuery(api, "ac=list"); }

std::string MacCmsClassPageAddress(std::string_view api, std::string_view classId, std::int64_t page) {
    return WithQuery(api, "ac=videolist&t=" + QueryValue(classId) + "&pg=" + std::to_string(std::max<std::int64_t>(page, 1)));
}

std::string MacCmsSearchAddress(std::string_view api, std::string_view keywordGbk, std::int64_t page) {
    return WithQuery(api, "ac=videolist&wd=" + QueryValue(keywordGbk) + "&pg=" + std::to_string(std::max<std::int64_t>(page, 1)));
}

std::string MacCmsDetailAddress(std::string_view api, std::string_view ids) {
    return WithQuery(api, "ac=detail&ids=" + QueryValue(ids));
}

bool IsDirectMediaLink(std::string_view link) {
    const std::string_view path = link.substr(0, link.find_first_of("?#"));
    return EndsWithNoCase(path, ".m3u8") || EndsWithNoCase(path, ".mp4") || EndsWithNoCase(path, ".mkv") ||
           EndsWithNoCase(path, ".flv");
}

std::vector<PlayLine> DecodePlayLines(std::string_view playFromGbk, std::string_view playUrlGbk) {
    static const std::string kLine = Gbk("线路");
    static const std::string kEpisodeLeft = Gbk("第");
    static const std::string kEpisodeRight = Gbk("集");
    std::vector<PlayLine> lines;
    std::size_t episodes = 0;
    std::string_view groups = playUrlGbk;
    std::string_view names = playFromGbk;
    for (std::size_t index = 0; !groups.empty() || index == 0; ++index) {
        if (lines.size() >= kMaxPlayLines || episodes >= kMaxPlayEpisodes) break;
        std::string_view group = NextPiece(groups, "$$$");
        const std::string_view name = Trim(NextPiece(names, "$$$"));
        PlayLine line;
        for (std::size_t n = 1; !group.empty() && episodes < kMaxPlayEpisodes; ++n) {
            const std::string_view piece = Trim(NextPiece(group, "#"));
            const std::size_t dollar = piece.find('$');
            const std::string_view link = Trim(dollar == std::string_view::npos ? piece : piece.substr(dollar + 1));
            if (!IsHttpLink(link)) continue;
            const std::string_view title = dollar == std::string_view::npos ? std::string_view() : Trim(piece.substr(0, dollar));
            line.episodes.push_back(
                {title.empty() ? kEpisodeLeft + std::to_string(n) + kEpisodeRight : std::string(title), std::string(link)});
            ++episodes;
        }
        if (line.episodes.empty()) continue;
        line.name = name.empty() ? kLine + std::to_string(index + 1) : std::string(name);
        line.direct = std::all_of(line.episodes.begin(), line.episodes.end(),
                                  [](const PlayEpisode& e) { return IsDirectMediaLink(e.link); });
        lines.push_back(std::move(line));
    }
    std::stable_partition(lines.begin(), lines.end(), [](const PlayLine& l) { return l.direct; });
    return lines;
}

}  // namespace xinglan
