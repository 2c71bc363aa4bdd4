// RegexMatcher: ECMAScript-style patterns on PCRE2 (8-bit, UTF mode, JIT).
//
// GBK subject and pattern are widened to UTF-8 once. Group texts are cut from
// the kept GBK subject through a sparse map from UTF-8 offsets back to GBK
// offsets, so no group is ever converted back and the bytes come out exactly
// as they were in the subject.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/gbk_codec.h"
#include "text/text.h"

namespace xinglan {
namespace {

// Bounds that keep every pattern from running away on any input: the match
// limit stops catastrophic backtracking, the depth and heap limits bound the
// interpreter, the JIT stack bounds the compiled matcher.
constexpr uint32_t kMatchLimit = 50'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
constexpr std::size_t kJitStackMax = 16 * 1024 * 1024;

// ECMAScript's \s beyond ASCII whitespace, in PCRE2 class syntax with \uhhhh.
constexpr std::string_view kJsSpaceExtra =
    "\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
// Everything ECMAScript's \S matches, for use inside a class. The last range
// is written as literal UTF-8 (U+10000 to U+10FFFF).
constexpr std::string_view kJsNonSpaceRanges =
    "\\x00-\\x08\\x0e-\\x1f\\x21-\\u009f\\u00a1-\\u167f\\u1681-\\u1fff\\u200b-\\u2027\\u202a-\\u202e"
    "\\u2030-\\u205e\\u2060-\\u2fff\\u3001-\\ufefe\\uff00-\\uffff\xF0\x90\x80\x80-\xF4\x8F\xBF\xBF";

bool HasNamedGroup(std::string_view p) {
    for (std::size_t i = 0; i + 3 < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
            continue;
        }
        if (p[i] == '(' && p[i + 1] == '?' && p[i + 2] == '<' && p[i + 3] != '=' && p[i + 3] != '!')
            return true;
    }
    return false;
}

// Whether the class opening at `open` (the '[') names \s among its members.
bool ClassHasSpace(std::string_view p, std::size_t open) {
    std::size_t i = open + 1;
    if (i < p.size() && p[i] == '^') ++i;
    for (bool first = true; i < p.size(); ++i, first = false) {
        if (p[i] == ']' && !first) return false;
        if (p[i] == ']' && first) return false;  // "[]" / "[^]"
        if (p[i] == '\\' && i + 1 < p.size()) {
            if (p[i + 1] == 's') return true;
            ++i;
        }
    }
    return false;
}

// Rewrites an ECMAScript pattern (without the "u" flag) into PCRE2 syntax with
// the same meaning. Options ALT_BSUX and ALLOW_EMPTY_CLASS already give
// \xhh, \uhhhh, "[]" and "[^]" their ECMAScript sense; this handles \s, \S,
// \v, identity escapes of letters, and a "[" inside a class. False for a
// pattern that ends in a lone backslash, which ECMAScript rejects.
bool TranslatePattern(std::string_view p, std::string& out) {
    const bool named = HasNamedGroup(p);
    out.clear();
    out.reserve(p.size() + 16);
    bool inClass = false;
    bool classHasSpace = false;
    std::size_t classBodyStart = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            const char e = p[++i];
            switch (e) {
                case 's':
                    if (inClass) {
                        out += "\\s";
                        out += kJsSpaceExtra;
                    } else {
                        out += "[\\s";
                        out += kJsSpaceExtra;
                        out += ']';
                    }
                    continue;
                case 'S':
                    if (inClass) {
                        if (classHasSpace)
                            out += "\\S";  // the class already holds every character
                        else
                            out += kJsNonSpaceRanges;
                    } else {
                        out += "[^\\s";
                        out += kJsSpaceExtra;
                        out += ']';
                    }
                    continue;
                case 'v':
                    out += "\\x0b";
                    continue;
                case 'k':
                    if (named) break;
                    out += 'k';
                    continue;
                default:
                    break;
            }
            const bool letter = (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
            const std::string_view meaningful = inClass ? "bcdDfnrsStvwWxu" : "bBcdDfnrsStvwWxuk";
            if (letter && meaningful.find(e) == std::string_view::npos) {
                out += e;  // an identity escape: the letter itself
            } else {
                out += '\\';
                out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == ']' && i >= classBodyStart) {
                inClass = false;
            } else if (c == '[') {
                out += "\\[";  // no POSIX classes in ECMAScript
                continue;
            }
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
            classHasSpace = ClassHasSpace(p, i);
            out += c;
            if (i + 1 < p.size() && p[i + 1] == '^') {
                out += '^';
                ++i;
            }
            classBodyStart = i + 1;  // "]" right here closes an empty class
            continue;
        }
        out += c;
    }
    return true;
}

// Maps UTF-8 offsets of the widened subject back to GBK offsets. An anchor is
// kept every kStride UTF-8 bytes; a lookup walks forward from the nearest
// one, so the map costs a few bytes per stride and a lookup a few steps.
class OffsetMap {
public:
    static constexpr std::size_t kStride = 64;

    void Build(std::string_view gbk, std::string& utf8) {
        gbk_ = gbk;
        anchors_.clear();
        const auto* begin = reinterpret_cast<const unsigned char*>(gbk.data());
        const auto* end = begin + gbk.size();
        identity_ = true;
        for (const auto* q = begin; q < end; ++q)
            if (*q >= 0x80) {
                identity_ = false;
                break;
            }
        if (identity_) {
            utf8.assign(gbk);
            return;
        }
        utf8.resize(gbk.size() * 3 + 4);
        anchors_.reserve(gbk.size() * 3 / kStride + 2);
        char* const outBegin = utf8.data();
        char* out = outBegin;
        std::size_t nextAnchorAt = 0;
        for (const auto* p = begin; p < end;) {
            const std::size_t u = static_cast<std::size_t>(out - outBegin);
            if (*p < 0x80) {
                if (u >= nextAnchorAt) {
                    anchors_.push_back({static_cast<uint32_t>(u), static_cast<uint32_t>(p - begin)});
                    nextAnchorAt += kStride;
                }
                *out++ = static_cast<char>(*p++);
                continue;
            }
            const gbk::Char c = gbk::DecodeAt(p, end);
            const std::size_t len = static_cast<std::size_t>(gbk::Utf8Length(c.unit));
            while (nextAnchorAt < u + len) {
                anchors_.push_back({static_cast<uint32_t>(u), static_cast<uint32_t>(p - begin)});
                nextAnchorAt += kStride;
            }
            out = gbk::AppendUtf8(c.unit, out);
            p += c.length;
        }
        utf8.resize(static_cast<std::size_t>(out - outBegin));
        utf8Size_ = utf8.size();
    }

    // `u` is a character boundary of the widened text.
    std::size_t ToGbk(std::size_t u) const {
        if (identity_) return u;
        if (u >= utf8Size_) return gbk_.size();
        const Anchor& a = anchors_[u / kStride];
        std::size_t at = a.utf8;
        std::size_t g = a.gbk;
        const auto* begin = reinterpret_cast<const unsigned char*>(gbk_.data());
        const auto* end = begin + gbk_.size();
        while (at < u) {
            const unsigned char b = begin[g];
            if (b < 0x80) {
                ++at;
                ++g;
                continue;
            }
            const gbk::Char c = gbk::DecodeAt(begin + g, end);
            at += static_cast<std::size_t>(gbk::Utf8Length(c.unit));
            g += c.length;
        }
        return g;
    }

private:
    struct Anchor {
        uint32_t utf8;
        uint32_t gbk;
    };
    std::string_view gbk_;
    std::vector<Anchor> anchors_;
    std::size_t utf8Size_ = 0;
    bool identity_ = true;
};

}  // namespace

struct RegexMatcher::Impl {
    std::string subject;  // GBK copy the group texts are cut from
    OffsetMap map;
    int groups = 0;                    // capture groups of the pattern
    std::vector<std::size_t> offsets;  // per match: (groups + 1) start/end pairs, UTF-8 offsets

    void Clear() {
        subject.clear();
        map = OffsetMap();
        groups = 0;
        offsets.clear();
    }
};

RegexMatcher::RegexMatcher() : impl_(new Impl) {}
RegexMatcher::~RegexMatcher() { delete impl_; }

bool RegexMatcher::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                           bool multiline, bool global) {
    Impl& m = *impl_;
    m.Clear();

    std::string widePattern;
    gbk::AppendWidened(pattern, widePattern);
    std::string translated;
    if (!TranslatePattern(widePattern, translated)) return false;

    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(cctx, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
    uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                     options, &errorCode, &errorOffset, cctx);
    pcre2_compile_context_free(cctx);
    if (!code) return false;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable

    uint32_t captureCount = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
    m.groups = static_cast<int>(captureCount);
    m.subject.assign(subject);
    std::string wide;
    m.map.Build(m.subject, wide);

    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* mctx = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mctx, kMatchLimit);
    pcre2_set_depth_limit(mctx, kDepthLimit);
    pcre2_set_heap_limit(mctx, kHeapLimitKiB);
    pcre2_jit_stack* jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (jitStack) pcre2_jit_stack_assign(mctx, nullptr, jitStack);

    const auto* subj = reinterpret_cast<PCRE2_SPTR>(wide.data());
    const std::size_t len = wide.size();
    const std::size_t pairs = captureCount + 1;
    std::size_t start = 0;
    while (start <= len) {
        const int rc = pcre2_match(code, subj, len, start, PCRE2_NO_UTF_CHECK, md, mctx);
        if (rc < 0) break;  // no more matches, or a limit was reached: the list so far stands
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        for (std::size_t k = 0; k < pairs * 2; ++k) m.offsets.push_back(ov[k]);
        if (!global) break;
        const std::size_t end = ov[1];
        if (end > ov[0]) {
            start = end;
        } else {
            // An empty match: go on one character later, as ECMAScript does.
            if (end >= len) break;
            start = end + 1;
            while (start < len && (wide[start] & 0xC0) == 0x80) ++start;
        }
    }

    if (jitStack) pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(mctx);
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    return true;
}

int RegexMatcher::MatchCount() const {
    const std::size_t per = static_cast<std::size_t>(impl_->groups + 1) * 2;
    return static_cast<int>(impl_->offsets.size() / per);
}

std::string RegexMatcher::SubmatchText(int match, int group) const {
    const Impl& m = *impl_;
    if (match < 1 || match > MatchCount() || group < 0 || group > m.groups) return {};
    const std::size_t per = static_cast<std::size_t>(m.groups + 1) * 2;
    const std::size_t at = static_cast<std::size_t>(match - 1) * per + static_cast<std::size_t>(group) * 2;
    const std::size_t s = m.offsets[at];
    const std::size_t e = m.offsets[at + 1];
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) return {};
    const std::size_t gs = m.map.ToGbk(s);
    const std::size_t ge = m.map.ToGbk(e);
    return m.subject.substr(gs, ge - gs);
}

}  // namespace xinglan
