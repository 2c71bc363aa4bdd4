// Code-page conversions between UTF-8 and GBK through ICU.

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>
#include <vector>

#include "text/gbk_codec.h"
#include "text/text.h"

namespace xinglan {
namespace {

constexpr const char* kGbkName = "windows-936";

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenGbk() {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(kGbkName, &err));
    if (U_FAILURE(err)) return nullptr;
    return c;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Builds the decode table from one pass of ICU over every byte pair, using the
// source offsets ICU reports to tell a real pair mapping from a substitution.
gbk::Table BuildTable() {
    gbk::Table t{};
    for (int b = 0; b < 0x80; ++b) t.singles[b] = static_cast<char16_t>(b);
    Converter conv = OpenGbk();
    if (!conv) return t;

    auto decode = [&](const std::vector<char>& src, std::vector<UChar>& out, std::vector<int32_t>& offsets) {
        out.assign(src.size() + 16, 0);
        offsets.assign(out.size(), -1);
        ucnv_reset(conv.get());
        UErrorCode err = U_ZERO_ERROR;
        UChar* target = out.data();
        const char* source = src.data();
        ucnv_toUnicode(conv.get(), &target, out.data() + out.size(), &source, src.data() + src.size(),
                       offsets.data(), true, &err);
        out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(target - out.data()) : 0);
    };

    std::vector<UChar> out;
    std::vector<int32_t> offsets;
    for (int b = 0x80; b < 0x100; ++b) {
        if (b >= 0x81 && b <= 0xFE) continue;
        decode({static_cast<char>(b)}, out, offsets);
        if (out.size() == 1 && out[0] != 0xFFFD && out[0] != 0x1A) t.singles[b] = out[0];
    }

    std::vector<char> pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            pairs.push_back(static_cast<char>(lead));
            pairs.push_back(static_cast<char>(trail));
        }
    decode(pairs, out, offsets);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int32_t off = offsets[i];
        if (off < 0 || off % 2 != 0) continue;
        const bool alone =
            (i + 1 == out.size() || offsets[i + 1] >= off + 2) && (i == 0 || offsets[i - 1] < off);
        const UChar u = out[i];
        if (!alone || u == 0xFFFD || u == 0x1A || U16_IS_SURROGATE(u)) continue;
        const int lead = static_cast<unsigned char>(pairs[off]);
        const int trail = static_cast<unsigned char>(pairs[off + 1]);
        if (trail == 0x7F) continue;
        t.pairs[(lead - 0x81) * 191 + (trail - 0x40)] = u;
    }
    return t;
}

// The composite check: a base character followed by combining marks becomes
// its precomposed form where one exists. Only such runs are normalised, so
// characters with singleton decompositions (the CJK compatibility ideographs
// GBK maps) keep their identity and GBK text survives a round trip.
void ComposeMarks(std::vector<UChar>& wide, int32_t& wideLen) {
    auto isMark = [&](int32_t i) { return wide[i] >= 0x300 && u_getCombiningClass(wide[i]) != 0; };
    int32_t first = 0;
    while (first < wideLen && !isMark(first)) ++first;
    if (first == wideLen) return;

    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err)) return;
    std::vector<UChar> out(wide.begin(), wide.begin() + first);
    out.reserve(static_cast<std::size_t>(wideLen) + 8);
    int32_t i = first;
    while (i < wideLen) {
        if (!isMark(i)) {
            out.push_back(wide[i++]);
            continue;
        }
        // The run: the base before the marks (already copied) and the marks.
        int32_t runStart = i;
        if (!out.empty() && !U16_IS_SURROGATE(out.back())) {
            runStart = i - 1;
            out.pop_back();
        }
        int32_t runEnd = i;
        while (runEnd < wideLen && isMark(runEnd)) ++runEnd;
        std::vector<UChar> run(static_cast<std::size_t>(runEnd - runStart) * 3 + 4);
        UErrorCode nerr = U_ZERO_ERROR;
        const int32_t n = unorm2_normalize(nfc, wide.data() + runStart, runEnd - runStart, run.data(),
                                           static_cast<int32_t>(run.size()), &nerr);
        if (U_SUCCESS(nerr))
            out.insert(out.end(), run.begin(), run.begin() + n);
        else
            out.insert(out.end(), wide.begin() + runStart, wide.begin() + runEnd);
        i = runEnd;
    }
    wideLen = static_cast<int32_t>(out.size());
    out.push_back(0);
    wide.swap(out);
}

}  // namespace

namespace gbk {
const Table& GetTable() {
    static const Table table = BuildTable();
    return table;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty() || text.size() < from.size()) return;
    std::string out;
    bool changed = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, from.size(), from) == 0) {
            out.append(to);
            i += from.size();
            changed = true;
            continue;
        }
        const std::size_t n = (IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.append(text, i, n);
        i += n;
    }
    if (changed) text.swap(out);
}
}  // namespace gbk

std::string Utf8ToGbk(std::string_view utf8) {
    if (const auto nul = utf8.find('\0'); nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    if (IsAscii(utf8)) return std::string(utf8);

    // UTF-8 to UTF-16, invalid sequences as U+FFFD. Buffers are left
    // uninitialised: on a page of a megabyte or more, clearing them costs
    // more than the conversion.
    const std::unique_ptr<UChar[]> wideBuffer(new UChar[utf8.size() + 1]);
    int32_t wideLen = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wideBuffer.get(), static_cast<int32_t>(utf8.size() + 1), &wideLen, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return {};
    const UChar* wide = wideBuffer.get();

    // Text already in NFC holds nothing to compose.
    std::vector<UChar> composed;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    if (U_SUCCESS(err) && unorm2_spanQuickCheckYes(nfc, wide, wideLen, &err) < wideLen && U_SUCCESS(err)) {
        composed.assign(wide, wide + wideLen);
        ComposeMarks(composed, wideLen);
        wide = composed.data();
    }

    Converter conv = OpenGbk();
    if (!conv) return {};
    err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    const int32_t capacity = wideLen * 2 + 8;
    const std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(capacity)]);
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.get(), out.get(), capacity, wide, wideLen, &err);
    if (U_FAILURE(err)) return {};
    std::string_view gbk(out.get(), static_cast<std::size_t>(n));
    if (const auto nul = gbk.find('\0'); nul != std::string_view::npos) gbk = gbk.substr(0, nul);
    return std::string(gbk);
}

std::string GbkToUtf8(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    const std::unique_ptr<char[]> buffer(new char[gbk::MaxWidened(text.size())]);
    const std::size_t n =
        gbk::Widen(text, buffer.get(), [](std::size_t, std::size_t, std::size_t, std::size_t) {});
    return std::string(buffer.get(), n);
}

std::string Gbk(std::string_view utf8Literal) { return Utf8ToGbk(utf8Literal); }

}  // namespace xinglan
