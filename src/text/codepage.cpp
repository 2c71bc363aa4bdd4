// Code-page conversions between UTF-8 and GBK through ICU.

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What the converter gives for each BMP character it maps both ways, taken
// from it once: GBK is stateless, so a text of such characters converts
// character by character. Only characters that need no composing (NFC quick
// check yes, no combining class) are kept, as a text of those is already NFC.
// Everything else goes the converter's own way.
struct EncodeTable {
    // One byte when below 0x100, else lead << 8 | trail; 0: not kept (no
    // kept character gives 0).
    std::uint16_t bytes[0x10000];
};

std::unique_ptr<EncodeTable> BuildEncodeTable() {
    auto t = std::make_unique<EncodeTable>();
    std::memset(t.get(), 0, sizeof(EncodeTable));
    Converter conv = OpenGbk();
    if (!conv) return t;

    UErrorCode err = U_ZERO_ERROR;
    const std::unique_ptr<USet, decltype(&uset_close)> both(uset_openEmpty(), &uset_close);
    ucnv_getUnicodeSet(conv.get(), both.get(), UCNV_ROUNDTRIP_SET, &err);
    if (U_FAILURE(err)) return t;
    std::vector<UChar> chars;
    for (int32_t item = 0; item < uset_getItemCount(both.get()); ++item) {
        UChar32 first = 0, last = 0;
        err = U_ZERO_ERROR;
        if (uset_getItem(both.get(), item, &first, &last, nullptr, 0, &err) != 0) continue;  // a string
        for (UChar32 c = std::max<UChar32>(first, 1); c <= std::min<UChar32>(last, 0xFFFF); ++c)
            if (!U_IS_SURROGATE(c) && u_getCombiningClass(c) == 0 &&
                u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES)
                chars.push_back(static_cast<UChar>(c));
    }

    std::vector<char> out(chars.size() * 4);
    std::vector<int32_t> offsets(out.size(), -1);
    char* target = out.data();
    const UChar* source = chars.data();
    err = U_ZERO_ERROR;
    ucnv_fromUnicode(conv.get(), &target, out.data() + out.size(), &source, chars.data() + chars.size(),
                     offsets.data(), true, &err);
    if (U_FAILURE(err)) return t;
    std::vector<std::uint8_t> length(chars.size(), 0);
    std::vector<std::uint16_t> value(chars.size(), 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(target - out.data()); ++i) {
        const int32_t at = offsets[i];
        if (at < 0 || static_cast<std::size_t>(at) >= chars.size()) continue;
        value[at] = static_cast<std::uint16_t>(value[at] << 8 | static_cast<unsigned char>(out[i]));
        ++length[at];
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Kept: one byte that is no lead, or a lead and a trail byte.
        const std::uint16_t v = value[i];
        const bool kept = (length[i] == 1 && v != 0 && !gbk::IsLead(v)) ||
                          (length[i] == 2 && gbk::IsLead(v >> 8) && (v & 0xFF) != 0);
        if (!kept) continue;
        t->bytes[chars[i]] = v;
    }
    return t;
}

const EncodeTable& GetEncodeTable() {
    static const std::unique_ptr<EncodeTable> table = BuildEncodeTable();
    return *table;
}

// How many bytes from p the run of ASCII other than NUL takes, up to n
// (16 or 8), reading n bytes.
inline int AsciiHead(const unsigned char* p, int n) {
#if defined(__SSE2__)
    if (n == 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(v)) |
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        return stop ? std::countr_zero(stop) : 16;
    }
#endif
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    // The lowest flagged byte is a true one: a zero byte's borrow only
    // flags bytes above it.
    const std::uint64_t stop = (w | ((w - kLow) & ~w)) & kHigh;
    if (!stop) return 8;
    if (std::endian::native == std::endian::little) return std::countr_zero(stop) / 8;
    for (int i = 0; i < 8; ++i)
        if (p[i] == 0 || p[i] >= 0x80) return i;
    return 8;
}

// Copies blocks of N bytes while ASCII other than NUL, then the head of the
// block that ends it; true when another byte stopped it. `o` must have room
// for a whole block wherever `p` has one.
template <int N>
bool CopyAscii(const unsigned char*& p, const unsigned char* end, char*& o) {
    while (end - p >= N) {
        std::memcpy(o, p, N);
        const int ascii = AsciiHead(p, N);
        p += ascii;
        o += ascii;
        if (ascii < N) return true;
    }
    return false;
}

// Converts text made only of valid one- to three-byte UTF-8 sequences of plain
// characters straight through the table, which is what the converter would
// give, up to the first NUL, writing at most utf8.size() bytes from `o`.
// Returns the end of what it wrote, or nullptr (with `o` onwards
// unspecified) for anything else.
char* EncodePlain(std::string_view utf8, char* o) {
    const std::uint16_t* const table = GetEncodeTable().bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    // The output never runs ahead of the input (one byte stays one, two or
    // three become at most two), so wherever the input has a block or a
    // character left, the output has room for it.
    const auto put = [&](std::uint32_t c) {
        const std::uint16_t v = table[c];
        const bool pair = v >= 0x100;
        o[0] = static_cast<char>(pair ? v >> 8 : v);
        o[1] = static_cast<char>(v);
        o += 1 + pair;
        return v != 0;
    };
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            if (end - p >= 8) {
                if (!CopyAscii<16>(p, end, o)) CopyAscii<8>(p, end, o);
                if (p < end && *p == 0) break;
            } else {
                if (b == 0) break;
                *o++ = static_cast<char>(b);
                ++p;
            }
            continue;
        }
        if ((b & 0xF0u) == 0xE0u) {
            // A run of three-byte characters, as Chinese text mostly is.
            do {
                if (end - p < 3) return nullptr;
                const unsigned c1 = p[1] ^ 0x80u, c2 = p[2] ^ 0x80u;  // below 0x40: continuation bytes
                if ((c1 | c2) >= 0x40u) return nullptr;
                const std::uint32_t c = (*p & 0x0Fu) << 12 | c1 << 6 | c2;
                // Overlong; surrogates have no place in the table.
                if (c < 0x800 || !put(c)) return nullptr;
                p += 3;
            } while (p < end && (*p & 0xF0u) == 0xE0u);
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0u) != 0x80u) return nullptr;
            if (!put((b & 0x1Fu) << 6 | (p[1] & 0x3Fu))) return nullptr;
            p += 2;
        } else {
            return nullptr;  // four-byte characters and invalid bytes
        }
    }
    return o;
}

bool EncodePlain(std::string_view utf8, std::string& out) {
    out.resize(utf8.size());
    char* const end = EncodePlain(utf8, out.data());
    if (!end) return false;
    out.resize(static_cast<std::size_t>(end - out.data()));
    return true;
}

// ICU's own substitution drops default-ignorable characters (U+200B, U+FEFF,
// U+00AD, ...) instead of substituting them; every character GBK lacks
// becomes "?" here.
void SubstituteEveryMissing(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                            UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, err);
}

}  // namespace

namespace gbk {
const Table& GetTable() {
    static const Table table = BuildTable();
    return table;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty() || text.size() < from.size()) return;
    // Most calls find nothing; a byte search settles that without walking
    // the characters.
    if (text.find(from) == std::string::npos) return;
    // A byte below 0x40 is never part of a double-byte character, so where a
    // plain search finds such a first byte, a character starts.
    if (static_cast<unsigned char>(from[0]) < 0x40) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return;
    }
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
        const auto* at = reinterpret_cast<const unsigned char*>(text.data()) + i;
        const std::size_t n = CharLengthAt(at, at + (text.size() - i));
        out.append(text, i, n);
        i += n;
    }
    if (changed) text.swap(out);
}
}  // namespace gbk

std::string Utf8ToGbk(std::string_view utf8) {
    if (const auto nul = utf8.find('\0'); nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    if (IsAscii(utf8)) return std::string(utf8);
    // Building the table costs a few milliseconds once; short texts (the
    // program's captions at start-up) are not worth it.
    constexpr std::size_t kTableFrom = 2048;
    if (std::string fast; utf8.size() >= kTableFrom && EncodePlain(utf8, fast)) return fast;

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
    err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv.get(), SubstituteEveryMissing, nullptr, nullptr, nullptr, &err);
    const int32_t capacity = wideLen * 2 + 8;
    const std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(capacity)]);
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.get(), out.get(), capacity, wide, wideLen, &err);
    if (U_FAILURE(err)) return {};
    std::string_view gbk(out.get(), static_cast<std::size_t>(n));
    if (const auto nul = gbk.find('\0'); nul != std::string_view::npos) gbk = gbk.substr(0, nul);
    return std::string(gbk);
}

bool AppendPlainUtf8ToGbk(std::string& out, std::string_view utf8) {
    const std::size_t old = out.size();
    out.resize(old + utf8.size());
    char* const end = EncodePlain(utf8, out.data() + old);
    out.resize(end ? static_cast<std::size_t>(end - out.data()) : old);
    return end != nullptr;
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
