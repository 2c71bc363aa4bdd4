/*
 * Reads video-site API answers into a MacCmsPage of classes and films with GBK texts, builds the
 * API's request addresses and decodes play lines. ReadMacCms picks JSON (simdjson) or an rss
 * document (pugixml) by the first non-space byte. Each reader fills fields through one GbkTexts,
 * calls its Convert only after every field exists, and clamps the paging numbers with
 * SettleNumbers. Picture addresses are resolved against the page address last. Lists are capped at
 * kMacCmsMaxClasses and kMacCmsMaxFilms, and whole answers at kMacCmsMaxBytes.
 */
#include "catalogue/maccms.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <pugixml.hpp>

#include "text/text.h"

namespace xinglan {
namespace {

// The same four bytes IsSpace tests, used to find the body's first meaningful byte.
constexpr std::string_view kSpaces = " \t\r\n";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A loop of its own: find_first_not_of searches the set once per byte.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // `prefix` must already be lower case: only the bytes of `s` are folded.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && StartsWithNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::int64_t Clamp(std::int64_t v, std::int64_t low, std::int64_t high) {
    return std::min(std::max(v, low), high);
}

std::optional<std::int64_t> FromDouble(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    // Doubles beyond 9e18 either way are pinned there, just inside the int64 range, so the cast
    // cannot overflow; NaN and infinity give nothing.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(d, -kLimit, kLimit));
}

// "3", " 3 ", "3.0", "1e12": a number given as text.
std::optional<std::int64_t> NumberOfText(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    std::int64_t whole = 0;
    // Integer text is tried first so that large integers keep every digit; "3.0" and "1e12" fall
    // through to the double parse.
    if (const auto r = std::from_chars(text.data(), end, whole); r.ec == std::errc() && r.ptr == end)
        return whole;
    double d = 0;
    // The double parse takes what the integer parse rejects by form or size: "1e12" gives
    // 1000000000000, and twenty nines are pinned at 9e18 by FromDouble.
    if (const auto r = std::from_chars(text.data(), end, d); r.ec == std::errc() && r.ptr == end)
        return FromDouble(d);
    // Digits too many for a 64-bit number.
    if (std::all_of(text.begin() + (text.front() == '-' ? 1 : 0), text.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        return text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                   : std::numeric_limits<std::int64_t>::max();
    return std::nullopt;
}

std::string IntegerText(std::int64_t v) { return std::to_string(v); }

// Texts of an answer go GBK as they are read. A text of characters GBK maps
// one by one (nearly every text of a real answer) goes straight through the
// character table into its field; any other (invalid UTF-8, marks to
// compose, characters GBK lacks) waits for one conversion of all such texts,
// as a converter per text costs more than the parse itself. A field given a
// waiting text must not move until Convert().
class GbkTexts {
public:
    // `alreadyGbk`: the answer's texts are GBK and are taken as they are.
    explicit GbkTexts(bool alreadyGbk) : alreadyGbk_(alreadyGbk) {}

    // The field takes the text (what it held is dropped).
    void Add(std::string_view text, std::string* field) {
        // Cleared first because TryAppend appends; a waiting text is written over the field later
        // in any case.
        field->clear();
        if (!TryAppend(text, *field)) Wait(text, field);
    }
    // A text made here (pieces joined), kept until Convert() if it waits.
    void AddOwned(std::string text, std::string* field) {
        field->clear();
        // owned_ is a deque, so adding a text never moves the earlier ones and the views held in
        // items_ stay valid until Convert.
        if (!TryAppend(text, *field)) Wait(owned_.emplace_back(std::move(text)), field);
    }
    // The text appended to the field when it goes through the table (or is
    // GBK already); false leaves the field as it was.
    bool TryAppend(std::string_view text, std::string& field) const {
        if (!alreadyGbk_) return AppendPlainUtf8ToGbk(field, text);
        // GBK text is cut at its first NUL byte.
        field.append(text.substr(0, text.find('\0')));
        return true;
    }

    void Convert() {
        if (items_.empty()) return;
        std::string joined;
        // size_ counts each waiting text plus one byte for its separator, so the join never
        // reallocates.
        joined.reserve(size_);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // kSeparator goes between texts, not after the last.
            if (i) joined += kSeparator;
            joined.append(items_[i].text);
        }
        // One conversion covers every waiting text; it is accepted only when the join holds
        // exactly one separator fewer than there are texts and the same count of pieces comes
        // back.
        if (joined.find('\0') == std::string::npos && Separators(joined) + 1 == items_.size() &&
            Split(Utf8ToGbk(joined)))
            return;
        // A text held the separator or a NUL (which ends a conversion), or
        // the conversion merged two: convert them one by one.
        for (const Item& item : items_) *item.field = Utf8ToGbk(item.text);
    }

private:
    void Wait(std::string_view text, std::string* field) {
        items_.push_back({text, field});
        // Only the view and the field pointer are stored: the text's buffer and the field must
        // both outlive Convert.
        size_ += text.size() + 1;
    }

    static constexpr char kSeparator = '\x01';  // a control byte texts hardly hold

    static std::size_t Separators(std::string_view text) {
        std::size_t count = 0;
        // Counts separator bytes with memchr; a clean join of N texts holds N-1 of them.
        for (const char *at = text.data(), *end = at + text.size();;) {
            const void* found = std::memchr(at, kSeparator, static_cast<std::size_t>(end - at));
            if (!found) return count;
            ++count;
            at = static_cast<const char*>(found) + 1;
        }
    }

    // Example: three waiting texts need exactly three pieces back; two pieces break the loop early
    // and four run it past the last item, and both return false so the caller converts each text
    // alone.
    bool Split(const std::string& gbk) {
        const char* at = gbk.data();
        const char* const end = at + gbk.size();
        std::size_t i = 0;
        for (; i < items_.size(); ++i) {
            const void* found = std::memchr(at, kSeparator, static_cast<std::size_t>(end - at));
            const char* stop = found ? static_cast<const char*>(found) : end;
            items_[i].field->assign(at, stop);
            if (!found) break;
            at = stop + 1;
        }
        return i + 1 == items_.size();
    }

    struct Item {
        std::string_view text;
        std::string* field;
    };
    bool alreadyGbk_;
    std::vector<Item> items_;
    std::deque<std::string> owned_;
    std::size_t size_ = 0;
};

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
    const std::string schemeColon = scheme + ":";
    for (MacCmsFilm& film : page.films) {
        std::string& picture = film.picture;
        const std::string_view pic = Trim(picture);
        // Spaces are trimmed first so that a leading space does not hide a "//" or "/" prefix.
        if (pic.size() != picture.size()) picture = std::string(pic);
        // In place: a page's pictures are most of its allocations otherwise.
        if (picture.starts_with("//")) {
            picture.insert(0, schemeColon);
        } else if (picture.starts_with("/") && !origin.empty()) {
            // A root-relative picture needs an origin; with no absolute page address it stays as
            // it is.
            picture.insert(0, origin);
        }
    }
}

void SettleNumbers(MacCmsPage& page, std::optional<std::int64_t> pageNo, std::optional<std::int64_t> count,
                   std::optional<std::int64_t> limit, std::optional<std::int64_t> total) {
    // Missing values fall back and every value is pinned to a range: no page gives 1, no limit
    // gives 20, and no total gives the number of films read.
    page.page = Clamp(pageNo.value_or(1), 1, kMacCmsMaxPageCount);
    page.pageCount = Clamp(count.value_or(1), 1, kMacCmsMaxPageCount);
    page.limit = Clamp(limit.value_or(20), 1, static_cast<std::int64_t>(kMacCmsMaxFilms));
    constexpr std::int64_t kMaxTotal = 1'000'000'000'000'000;
    page.total = Clamp(total.value_or(static_cast<std::int64_t>(page.films.size())), 0, kMaxTotal);
}

// ---- JSON ----

using simdjson::dom::element;
using simdjson::dom::element_type;

// Numbers given as strings go through NumberOfText, so "20" reads as 20; any other type gives
// nothing.
std::optional<std::int64_t> NumberOf(element e) {
    switch (e.type()) {
        case element_type::INT64:
            return e.get_int64().value_unsafe();
        case element_type::UINT64:
            // Unsigned values past the int64 maximum are pinned to it rather than wrapping.
            return static_cast<std::int64_t>(std::min<std::uint64_t>(
                e.get_uint64().value_unsafe(), std::numeric_limits<std::int64_t>::max()));
        case element_type::DOUBLE:
            return FromDouble(e.get_double().value_unsafe());
        case element_type::STRING:
            return NumberOfText(e.get_string().value_unsafe());
        default:
            return std::nullopt;
    }
}

// A field as text: a string GBK; numbers as the site
// meant them ("3.0" as 3).
void TextOf(element e, std::string& out, GbkTexts& texts) {
    switch (e.type()) {
        case element_type::STRING:
            texts.Add(e.get_string().value_unsafe(), &out);
            return;
        case element_type::INT64:
        case element_type::UINT64:
            // NumberOf always returns a value for these two types, so the dereference holds.
            out = IntegerText(*NumberOf(e));
            return;
        case element_type::DOUBLE: {
            const double d = e.get_double().value_unsafe();
            // A non-finite double leaves the field as it was.
            if (!std::isfinite(d)) return;
            // Whole values print without a fraction: 3.0 gives "3", while 2.5 gives "2.500000"
            // through std::to_string.
            out = std::trunc(d) == d && std::abs(d) < 9.0e18 ? IntegerText(static_cast<std::int64_t>(d))
                                                             : std::to_string(d);
            return;
        }
        default:
            return;
    }
}

void ReadJsonFilm(simdjson::dom::object object, MacCmsFilm& film, GbkTexts& texts) {
    // A key given twice counts once, the first time.
    unsigned seen = 0;
    for (const auto field : object) {
        const std::string_view key = field.key;
        // Keys with neither prefix are skipped before the chain of compares.
        if (!key.starts_with("vod_") && !key.starts_with("type_")) continue;
        std::string* target = nullptr;
        unsigned bit = 0;
        if (key == "vod_id")
            target = &film.id, bit = 1;
        else if (key == "vod_name")
            target = &film.name, bit = 2;
        else if (key == "vod_area")
            target = &film.area, bit = 4;
        else if (key == "vod_actor")
            target = &film.actor, bit = 8;
        else if (key == "vod_pic")
            target = &film.picture, bit = 16;
        else if (key == "vod_remarks")
            target = &film.remarks, bit = 32;
        else if (key == "type_id")
            target = &film.classId, bit = 64;
        else if (key == "vod_play_from")
            target = &film.playFrom, bit = 128;
        else if (key == "vod_play_url")
            target = &film.playUrl, bit = 256;
        if (!target || (seen & bit)) continue;
        seen |= bit;
        TextOf(field.value, *target, texts);
    }
}

// A parser kept by the thread for answers of ordinary size; a larger one
// gets a parser of its own that goes with it.
constexpr std::size_t kKeptParserBytes = std::size_t{1} << 20;

simdjson::error_code Parse(simdjson::dom::parser& parser, std::size_t capacity, std::string_view bytes,
                           element& root) {
    // A parser is reallocated only when its depth limit differs or it is too small, so repeated
    // calls reuse the kept parser's buffers.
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
    // A code field is optional, but when present it must read as the number 1.
    if (!object["code"].get(value)) {
        const auto code = NumberOf(value);
        if (!code || *code != 1) return std::nullopt;
    }
    simdjson::dom::array list;
    simdjson::dom::array classes;
    const bool hasList = !object["list"].get(list);
    const bool hasClasses = !object["class"].get(classes);
    // An object with neither a list nor a class array is not taken as an answer.
    if (!hasList && !hasClasses) return std::nullopt;

    MacCmsPage page;
    GbkTexts texts(false);
    // Reserved whole: a text that waits holds its field until the conversion.
    if (hasClasses) {
        // The capacity doubles as the cap: the loop stops once it is full, so the vector never
        // reallocates and the field pointers held by texts stay valid.
        page.classes.reserve(std::min<std::size_t>(classes.size(), kMacCmsMaxClasses));
        for (const element item : classes) {
            if (page.classes.size() >= page.classes.capacity()) break;
            simdjson::dom::object c;
            // Entries that are not objects are skipped without taking a slot.
            if (item.get(c)) continue;
            MacCmsClass& added = page.classes.emplace_back();
            bool id = false, name = false;
            for (const auto field : c) {
                // The first type_id and the first type_name win, as keys do in ReadJsonFilm.
                if (field.key == "type_id" && !id)
                    TextOf(field.value, added.id, texts), id = true;
                else if (field.key == "type_name" && !name)
                    TextOf(field.value, added.name, texts), name = true;
            }
        }
    }
    if (hasList) {
        page.films.reserve(std::min<std::size_t>(list.size(), kMacCmsMaxFilms));
        for (const element item : list) {
            if (page.films.size() >= page.films.capacity()) break;
            simdjson::dom::object f;
            if (item.get(f)) continue;
            ReadJsonFilm(f, page.films.emplace_back(), texts);
        }
    }
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        element e;
        if (object[key].get(e)) return std::nullopt;
        return NumberOf(e);
    };
    // Missing or malformed numbers come through as nullopt and take SettleNumbers' defaults.
    SettleNumbers(page, number("page"), number("pagecount"), number("limit"), number("total"));
    // Converted last, once every class and film is in place.
    texts.Convert();
    return page;
}

std::optional<MacCmsPage> ReadJson(std::string_view body) {
    // One parser per thread, sized for 1 MiB, is reused across calls; a larger body gets a parser
    // that lasts for that call only.
    thread_local simdjson::dom::parser kept(kKeptParserBytes);
    const auto read =
        [](std::string_view bytes) -> std::pair<simdjson::error_code, std::optional<MacCmsPage>> {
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
    // Only a UTF-8 error leads to a retry: the body is taken as GBK, converted to UTF-8 and parsed
    // once more, and any other error gives nothing.
    auto [error, page] = read(body);
    // A site that answers in GBK: its bytes are rarely UTF-8.
    if (error == simdjson::UTF8_ERROR) page = read(GbkToUtf8(body)).second;
    return page;
}

// ---- XML ----

// The encoding the declaration names is one of the GBK family.
bool LabelledGbk(std::string_view body) {
    // Looks only inside the declaration before "?>", at the first quote after "encoding";
    // encoding="GB2312" matches by prefix, ignoring case.
    if (!body.starts_with("<?xml")) return false;
    const std::string_view prolog = body.substr(0, std::min(body.find("?>"), body.size()));
    const std::size_t at = prolog.find("encoding");
    if (at == std::string_view::npos) return false;
    std::size_t q = prolog.find_first_of("\"'", at);
    if (q == std::string_view::npos) return false;
    const std::string_view name = prolog.substr(q + 1);
    return StartsWithNoCase(name, "gbk") || StartsWithNoCase(name, "gb2312") ||
           StartsWithNoCase(name, "gb18030") || StartsWithNoCase(name, "cp936");
}

bool IsTextNode(pugi::xml_node n) {
    const pugi::xml_node_type type = n.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// The node's text: its text and CDATA pieces, joined when there are several.
void NodeText(pugi::xml_node node, std::string* field, GbkTexts& texts) {
    const pugi::xml_node first = node.first_child();
    if (!first) return;
    if (IsTextNode(first) && !first.next_sibling()) {
        // A single text child is passed as a view into the document, which must stay alive until
        // Convert.
        texts.Add(Trim(first.value()), field);
        return;
    }
    std::string joined;
    for (pugi::xml_node child = first; child; child = child.next_sibling())
        if (IsTextNode(child)) joined += child.value();
    // Mixed content is joined into an owned string; child elements between the text pieces add
    // nothing.
    texts.AddOwned(std::string(Trim(joined)), field);
}

// Inline: a library call per element name costs more than the compare.
bool Named(pugi::xml_node n, std::string_view name) {
    // Compares the NUL-terminated element name byte by byte: "i" fails at the second byte against
    // "id", and "idx" fails the final NUL check.
    const char* at = n.name();
    for (const char c : name)
        if (*at++ != c) return false;
    return *at == '\0';
}

// A film's lines as pieces of text, gathered before anything is written so
// that each field is allocated once. Kept by the reader for every film.
struct LinePieces {
    // Views into the document's values, cleared for each film so that the vectors' capacity is
    // reused.
    std::vector<std::string_view> from, urls;

    // Every <dd> under the <dl> from `dl` on, as JSON answers give them:
    // play-from names and address groups, "$$$" between lines.
    void Gather(pugi::xml_node dl) {
        from.clear();
        urls.clear();
        for (; dl; dl = dl.next_sibling("dl")) {
            for (pugi::xml_node dd = dl.child("dd"); dd; dd = dd.next_sibling("dd")) {
                pugi::xml_attribute flag = dd.attribute("flag");
                if (!flag) flag = dd.attribute("from");
                // The separator goes in before every dd after the first, in both lists, so names
                // and address groups stay paired line by line.
                if (!from.empty()) {
                    from.push_back("$$$");
                    urls.push_back("$$$");
                }
                // A dd without a flag attribute falls back to its from attribute; pugixml gives an
                // empty value when neither exists, so the name is empty.
                from.push_back(Trim(flag.value()));
                // Several text pieces of one dd are concatenated with nothing between them.
                for (pugi::xml_node piece = dd.first_child(); piece; piece = piece.next_sibling())
                    if (IsTextNode(piece)) urls.push_back(piece.value());
            }
        }
    }

    static std::size_t Size(const std::vector<std::string_view>& pieces) {
        std::size_t size = 0;
        for (const std::string_view piece : pieces) size += piece.size();
        return size;
    }
    // Stops at the first piece the table cannot take and leaves the field partly written; AddOwned
    // clears it afterwards.
    static bool Append(const std::vector<std::string_view>& pieces, std::string& field, const GbkTexts& texts) {
        field.reserve(Size(pieces));
        for (const std::string_view piece : pieces)
            if (!texts.TryAppend(piece, field)) return false;
        return true;
    }
    static std::string Joined(const std::vector<std::string_view>& pieces) {
        std::string joined;
        joined.reserve(Size(pieces));
        for (const std::string_view piece : pieces) joined += piece;
        return joined;
    }
};

void ReadXmlFilm(pugi::xml_node video, MacCmsFilm& film, GbkTexts& texts, LinePieces& lines) {
    unsigned seen = 0;
    // Only the first dl child is kept; Gather then walks on through its later dl siblings.
    pugi::xml_node dl;
    for (pugi::xml_node child = video.first_child(); child; child = child.next_sibling()) {
        std::string* target = nullptr;
        unsigned bit = 0;
        if (Named(child, "id"))
            target = &film.id, bit = 1;
        else if (Named(child, "name"))
            target = &film.name, bit = 2;
        else if (Named(child, "area"))
            target = &film.area, bit = 4;
        else if (Named(child, "actor"))
            target = &film.actor, bit = 8;
        else if (Named(child, "pic"))
            target = &film.picture, bit = 16;
        else if (Named(child, "note"))
            target = &film.remarks, bit = 32;
        else if (Named(child, "tid"))
            target = &film.classId, bit = 64;
        else if (!dl && Named(child, "dl"))
            dl = child;
        if (!target || (seen & bit)) continue;
        seen |= bit;
        NodeText(child, target, texts);
    }
    if (!dl) return;
    lines.Gather(dl);
    // Each piece straight into the fields; when one cannot go through the
    // table, both fields are joined first and wait for the conversion.
    if (LinePieces::Append(lines.from, film.playFrom, texts) && LinePieces::Append(lines.urls, film.playUrl, texts))
        return;
    // Reached even when playFrom went through and only playUrl failed, so both fields are redone
    // together.
    texts.AddOwned(LinePieces::Joined(lines.from), &film.playFrom);
    texts.AddOwned(LinePieces::Joined(lines.urls), &film.playUrl);
}

std::optional<MacCmsPage> ReadXml(std::string_view body) {
    // The label only decides whether texts are taken as they are; the bytes are handed to pugixml
    // as UTF-8 in either case.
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
    GbkTexts texts(gbk);
    // Reserved whole: a text that waits holds its field until the conversion.
    std::size_t count = 0;
    // Counted first and capped at kMacCmsMaxClasses, so the reserve is exact and the fill loop
    // cannot outgrow it.
    for (pugi::xml_node ty = classes.child("ty"); ty && count < kMacCmsMaxClasses; ty = ty.next_sibling("ty"))
        ++count;
    page.classes.reserve(count);
    for (pugi::xml_node ty = classes.child("ty"); ty && page.classes.size() < count;
         ty = ty.next_sibling("ty")) {
        MacCmsClass& added = page.classes.emplace_back();
        // Class ids are taken from the id attribute as they are, without going through texts.
        added.id = Trim(ty.attribute("id").value());
        NodeText(ty, &added.name, texts);
    }
    count = 0;
    for (pugi::xml_node v = list.child("video"); v && count < kMacCmsMaxFilms; v = v.next_sibling("video"))
        ++count;
    page.films.reserve(count);
    // One LinePieces serves every film, so its vectors grow once.
    LinePieces lines;
    for (pugi::xml_node video = list.child("video"); video && page.films.size() < count;
         video = video.next_sibling("video"))
        ReadXmlFilm(video, page.films.emplace_back(), texts, lines);
    const auto number = [&](const char* name) -> std::optional<std::int64_t> {
        const pugi::xml_attribute a = list.attribute(name);
        if (!a) return std::nullopt;
        return NumberOfText(a.value());
    };
    // XML gives the limit and total under pagesize and recordcount.
    SettleNumbers(page, number("page"), number("pagecount"), number("pagesize"), number("recordcount"));
    texts.Convert();
    return page;
}

std::string QueryValue(std::string_view gbk) {
    return PercentEncode(gbk, /*keepUnreserved=*/true, /*utf8=*/true);
}

// The API address with the request's own parameters in place of any it had.
std::string WithQuery(std::string_view api, std::string_view ours) {
    // A fragment is dropped first; the caller's own parameters always go last.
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
            // Parameters this code sets itself, h, and empty ones from "&&" are dropped:
            // "api.php?ac=x&key=1" with "ac=list" gives "api.php?key=1&ac=list".
            if (param.empty() || name == "ac" || name == "t" || name == "pg" || name == "wd" ||
                name == "ids" || name == "h")
                continue;
            out += param;
            out += '&';
        }
    }
    out += ours;
    return out;
}

bool IsHttpLink(std::string_view link) {
    // A bare scheme with nothing after it is not a link.
    return (StartsWithNoCase(link, "http://") && link.size() > 7) ||
           (StartsWithNoCase(link, "https://") && link.size() > 8);
}

// The next piece of `rest` up to `separator`, which it then skips.
std::string_view NextPiece(std::string_view& rest, std::string_view separator) {
    const std::size_t at = rest.find(separator);
    const std::string_view piece = rest.substr(0, at);
    // With no separator left, the whole rest is the piece and rest becomes empty.
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + separator.size());
    return piece;
}

}  // namespace

std::optional<MacCmsPage> ReadMacCms(std::string_view body) { return ReadMacCms(body, {}); }

std::optional<MacCmsPage> ReadMacCms(std::string_view body, std::string_view pageAddress) {
    if (body.size() > kMacCmsMaxBytes) return std::nullopt;
    // A UTF-8 byte order mark is skipped before the format is chosen.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const std::size_t first = body.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return std::nullopt;
    std::optional<MacCmsPage> page;
    if (body[first] == '{') {
        page = ReadJson(body);
    } else if (body[first] == '<') {
        // The XML reader gets the body from its first '<', so leading spaces do not defeat
        // LabelledGbk's "<?xml" check.
        page = ReadXml(body.substr(first));
    }
    // Pictures are resolved only for a page that was read; an empty page address leaves
    // root-relative pictures as they are.
    if (page) ResolvePictures(*page, pageAddress);
    return page;
}

std::string MacCmsClassesAddress(std::string_view api) { return WithQuery(api, "ac=list"); }

std::string MacCmsClassPageAddress(std::string_view api, std::string_view classId, std::int64_t page) {
    // Page numbers below 1 are sent as 1.
    return WithQuery(api, "ac=videolist&t=" + QueryValue(classId) +
                              "&pg=" + std::to_string(std::max<std::int64_t>(page, 1)));
}

std::string MacCmsSearchAddress(std::string_view api, std::string_view keywordGbk, std::int64_t page) {
    return WithQuery(api, "ac=videolist&wd=" + QueryValue(keywordGbk) +
                              "&pg=" + std::to_string(std::max<std::int64_t>(page, 1)));
}

std::string MacCmsDetailAddress(std::string_view api, std::string_view ids) {
    return WithQuery(api, "ac=detail&ids=" + QueryValue(ids));
}

bool IsDirectMediaLink(std::string_view link) {
    // The own player fetches over http(s); other schemes stay with the cores.
    if (!IsHttpLink(link)) return false;
    const std::string_view path = link.substr(0, link.find_first_of("?#"));
    return EndsWithNoCase(path, ".m3u8") || EndsWithNoCase(path, ".mp4") || EndsWithNoCase(path, ".mkv") ||
           EndsWithNoCase(path, ".flv");
}

DirectMediaType DirectMediaTypeOf(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    const std::size_t first = type.find_first_not_of(" \t");
    if (first == std::string_view::npos) return DirectMediaType::None;
    type = type.substr(first, type.find_last_not_of(" \t") + 1 - first);
    // An exact type match that ignores case, after the parameters following ';' and the
    // surrounding spaces are cut.
    const auto is = [type](std::string_view name) { return type.size() == name.size() && StartsWithNoCase(type, name); };
    if (is("application/vnd.apple.mpegurl") || is("application/x-mpegurl")) return DirectMediaType::Playlist;
    // Any video/ subtype counts as a file, but "video/" alone does not.
    if (type.size() > 6 && StartsWithNoCase(type, "video/")) return DirectMediaType::File;
    return DirectMediaType::None;
}

bool MayAnswerDirectMedia(std::string_view link) {
    constexpr std::size_t kLongestAskedLink = 4096;
    // Links already known to be direct, links that are not http(s) and links longer than 4096
    // bytes are not asked.
    if (link.size() > kLongestAskedLink || !IsHttpLink(link) || IsDirectMediaLink(link)) return false;
    const std::string_view path = link.substr(0, link.find_first_of("?#"));
    const std::size_t schemeEnd = path.find("://");
    const std::size_t slash = path.find('/', schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3);
    if (slash == std::string_view::npos) return true;
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // The last path segment decides: no dot or a script extension may answer, while "a.jpg" or
    // "a.html" is not asked.
    if (dot == std::string_view::npos) return true;
    for (const std::string_view script : {".php", ".asp", ".aspx", ".jsp", ".do", ".cgi"})
        if (EndsWithNoCase(last, script)) return true;
    return false;
}

std::vector<PlayLine> DecodePlayLines(std::string_view playFromGbk, std::string_view playUrlGbk) {
    static const std::string kLine = Gbk("线路");
    static const std::string kEpisodeLeft = Gbk("第");
    static const std::string kEpisodeRight = Gbk("集");
    std::vector<PlayLine> lines;
    std::size_t episodes = 0;
    // Names and url groups are split in step at "$$$": the n-th name goes with the n-th group,
    // even when that group yields no line.
    std::string_view groups = playUrlGbk;
    std::string_view names = playFromGbk;
    // index == 0 runs the body once even for an empty url list; the line it builds has no episodes
    // and is dropped.
    for (std::size_t index = 0; !groups.empty() || index == 0; ++index) {
        // Caps on lines and on episodes across all lines bound the work on huge answers.
        if (lines.size() >= kMaxPlayLines || episodes >= kMaxPlayEpisodes) break;
        std::string_view group = NextPiece(groups, "$$$");
        const std::string_view name = Trim(NextPiece(names, "$$$"));
        PlayLine line;
        for (std::size_t n = 1; !group.empty() && episodes < kMaxPlayEpisodes; ++n) {
            const std::string_view piece = Trim(NextPiece(group, "#"));
            const std::size_t dollar = piece.find('$');
            // A piece "title$link" splits at its first '$'; a piece without one is all link.
            const std::string_view link =
                Trim(dollar == std::string_view::npos ? piece : piece.substr(dollar + 1));
            // Pieces that are not http links are skipped, but n still counts them, so default
            // numbers follow the piece's place in the group.
            if (!IsHttpLink(link)) continue;
            const std::string_view title =
                dollar == std::string_view::npos ? std::string_view() : Trim(piece.substr(0, dollar));
            // An untitled episode is named kEpisodeLeft, then its number n, then kEpisodeRight.
            line.episodes.push_back(
                {title.empty() ? kEpisodeLeft + std::to_string(n) + kEpisodeRight : std::string(title),
                 std::string(link)});
            ++episodes;
        }
        if (line.episodes.empty()) continue;
        // An unnamed line is named kLine followed by its 1-based place among the groups, dropped
        // groups included.
        line.name = name.empty() ? kLine + std::to_string(index + 1) : std::string(name);
        line.direct = std::all_of(line.episodes.begin(), line.episodes.end(),
                                  [](const PlayEpisode& e) { return IsDirectMediaLink(e.link); });
        lines.push_back(std::move(line));
    }
    // Direct lines move to the front, and each side keeps its own order.
    std::stable_partition(lines.begin(), lines.end(), [](const PlayLine& l) { return l.direct; });
    return lines;
}

}  // namespace xinglan
