// RegexMatcher: ECMAScript-style patterns on PCRE2 (8-bit, JIT).
//
// Matching works on characters. In general the GBK subject and pattern are
// widened to UTF-8 once and matched in UTF mode; match offsets are mapped
// back to the kept GBK subject, so group texts are its own bytes and nothing
// is converted back. Patterns whose matches provably fall on the same
// characters either way (see PatternForGbkBytes) run on the GBK bytes as they
// are, which is what most of the program's patterns do.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/gbk_codec.h"
#include "text/regex_detail.h"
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

// Maps UTF-8 offsets of the widened subject back to GBK offsets. Only runs of
// non-ASCII characters of one shape (UTF-8 and GBK length) are recorded; in
// between, both texts advance byte for byte.
class OffsetMap {
public:
    void Add(std::size_t u, std::size_t g, std::size_t ulen, std::size_t glen) {
        if (!runs_.empty()) {
            Run& r = runs_.back();
            if (r.ulen == ulen && r.glen == glen && r.u0 + r.count * ulen == u) {
                ++r.count;
                return;
            }
        }
        runs_.push_back({u, g, 1, static_cast<std::uint8_t>(ulen), static_cast<std::uint8_t>(glen)});
    }

    // `u` is a character boundary. `hint` carries the run of the previous
    // lookup, so lookups in text order cost a step or two.
    std::size_t ToGbk(std::size_t u, std::size_t& hint) const {
        if (runs_.empty() || u < runs_[0].u0) return u;
        if (hint >= runs_.size() || runs_[hint].u0 > u) {
            const auto after = std::upper_bound(runs_.begin(), runs_.end(), u,
                                                [](std::size_t v, const Run& r) { return v < r.u0; });
            hint = static_cast<std::size_t>(after - runs_.begin()) - 1;
        } else {
            while (hint + 1 < runs_.size() && runs_[hint + 1].u0 <= u) ++hint;
        }
        const Run& r = runs_[hint];
        const std::size_t uEnd = r.u0 + r.count * r.ulen;
        if (u < uEnd) return r.g0 + (u - r.u0) / r.ulen * r.glen;
        return r.g0 + r.count * r.glen + (u - uEnd);
    }

private:
    struct Run {
        std::size_t u0, g0, count;
        std::uint8_t ulen, glen;
    };
    std::vector<Run> runs_;
};

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

namespace detail {

// True when matching the pattern on the GBK bytes gives exactly the matches
// and groups that matching on characters gives. The argument: a byte below
// 0x40 is never part of a double-byte character, so a match that starts with
// such a byte starts on a character boundary; literals matched from a
// boundary end on one; and a run of "." or "[\s\S]" that ends where a literal
// starting with such a byte begins also ends on a boundary, having taken
// whole characters (CR and LF are single bytes, so "." excludes the same
// text either way). Without case, a literal must not hold a character that
// has case or whose second byte is an ASCII letter, since the bytes engine
// folds ASCII letters only.
bool PatternForGbkBytes(std::string_view pattern, bool caseSensitive, std::string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    const std::size_t n = pattern.size();
    bool seenLiteral = false;  // the match start is fixed by the first literal
    bool pendingRun = false;   // a run waits for a literal that ends it on a boundary
    int depth = 0;
    auto literal = [&](unsigned char first) {
        if ((!seenLiteral || pendingRun) && first >= 0x40) return false;
        seenLiteral = true;
        pendingRun = false;
        return true;
    };
    auto quantifierAt = [&](std::size_t i) {
        return i < n && (p[i] == '*' || p[i] == '+' || p[i] == '?' || p[i] == '{');
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c == '(') {
            if (i + 1 < n && p[i + 1] == '?') {
                if (i + 2 >= n || p[i + 2] != ':') return false;
                out += "(?:";
                i += 3;
            } else {
                out += '(';
                ++i;
            }
            ++depth;
            continue;
        }
        if (c == ')') {
            if (--depth < 0 || quantifierAt(i + 1)) return false;
            out += ')';
            ++i;
            continue;
        }
        // A run: "." or "[\s\S]" (either order), then "*" or "*?".
        std::size_t runLength = 0;
        if (c == '.') {
            runLength = 1;
        } else if (pattern.substr(i, 6) == "[\\s\\S]" || pattern.substr(i, 6) == "[\\S\\s]") {
            runLength = 6;
        }
        if (runLength) {
            if (!seenLiteral || pendingRun) return false;
            out.append(pattern.substr(i, runLength));
            i += runLength;
            if (i >= n || p[i] != '*') return false;
            out += '*';
            ++i;
            if (i < n && p[i] == '?') {
                out += '?';
                ++i;
            }
            if (quantifierAt(i)) return false;
            pendingRun = true;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= n) return false;
            const unsigned char e = p[i + 1];
            unsigned char byte;
            if (e == 'n') {
                byte = '\n';
            } else if (e == 'r') {
                byte = '\r';
            } else if (e == 't') {
                byte = '\t';
            } else if (e < 0x80 && !IsAsciiLetter(e) && !(e >= '0' && e <= '9')) {
                byte = e;
            } else {
                return false;
            }
            if (!literal(byte)) return false;
            out.append(pattern.substr(i, 2));
            i += 2;
            if (quantifierAt(i)) return false;
            continue;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}' || c == '|' || c == '^' || c == '$' || c == '*' ||
            c == '+' || c == '?')
            return false;
        if (c < 0x80) {
            if (!literal(c)) return false;
            out += static_cast<char>(c);
            ++i;
        } else {
            if (!gbk::IsLead(c) || i + 1 >= n || !gbk::IsTrail(p[i + 1])) return false;
            if (!caseSensitive) {
                const gbk::Char ch = gbk::DecodeAt(p + i, p + n);
                if (IsAsciiLetter(p[i + 1]) || ch.unit == 0xFFFD ||
                    u_hasBinaryProperty(ch.unit, UCHAR_CHANGES_WHEN_CASEMAPPED) ||
                    u_hasBinaryProperty(ch.unit, UCHAR_CHANGES_WHEN_CASEFOLDED))
                    return false;
            }
            if (!literal(c)) return false;
            // The second byte may be an ASCII sign that the engine would read
            // as syntax ("\", "|", "["...): write it escaped.
            out += static_cast<char>(c);
            if (p[i + 1] < 0x80 && !IsAsciiLetter(p[i + 1])) out += '\\';
            out += static_cast<char>(p[i + 1]);
            i += 2;
        }
        if (quantifierAt(i)) return false;
    }
    return depth == 0 && seenLiteral;
}

}  // namespace detail

namespace {

struct CompiledPattern {
    std::string key;  // the flags, then the pattern as given
    std::unique_ptr<pcre2_code, CodeDeleter> code;  // null when the pattern does not compile
    bool onBytes = false;
    uint32_t captureCount = 0;
};

std::shared_ptr<const CompiledPattern> CompilePattern(std::string key, std::string_view pattern,
                                                      bool caseSensitive, bool multiline) {
    auto entry = std::make_shared<CompiledPattern>();
    entry->key = std::move(key);
    std::string compiled;
    entry->onBytes = detail::PatternForGbkBytes(pattern, caseSensitive, compiled);
    uint32_t options =
        PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    // As in ECMAScript, "^" also matches after a line break that ends the text.
    if (multiline) options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    if (!entry->onBytes) {
        options |= PCRE2_UTF | PCRE2_NO_UTF_CHECK;
        const std::unique_ptr<char[]> wide(new char[gbk::MaxWidened(pattern.size()) + 1]);
        const std::size_t n =
            gbk::Widen(pattern, wide.get(), [](std::size_t, std::size_t, std::size_t, std::size_t) {});
        if (!TranslatePattern(std::string_view(wide.get(), n), compiled)) return entry;
    }

    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(cctx, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    entry->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(compiled.data()), compiled.size(), options,
                                    &errorCode, &errorOffset, cctx));
    pcre2_compile_context_free(cctx);
    if (!entry->code) return entry;
    pcre2_jit_compile(entry->code.get(), PCRE2_JIT_COMPLETE);  // the interpreter serves where JIT is unavailable
    pcre2_pattern_info(entry->code.get(), PCRE2_INFO_CAPTURECOUNT, &entry->captureCount);
    return entry;
}

// The program runs the same few patterns over page after page, and compiling
// one (JIT included) costs more than running it over a page, so each thread
// keeps the ones it used last. Entries are shared, so a callback that runs
// other patterns cannot pull one out from under a running match.
std::shared_ptr<const CompiledPattern> CachedPattern(std::string_view pattern, bool caseSensitive,
                                                     bool multiline) {
    constexpr std::size_t kKept = 16;
    thread_local std::vector<std::shared_ptr<const CompiledPattern>> kept;
    std::string key;
    key.reserve(pattern.size() + 1);
    key += static_cast<char>((caseSensitive ? 1 : 0) | (multiline ? 2 : 0));
    key += pattern;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->key != key) continue;
        std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                    kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return kept.front();
    }
    auto entry = CompilePattern(std::move(key), pattern, caseSensitive, multiline);
    if (kept.size() == kKept) kept.pop_back();
    kept.insert(kept.begin(), entry);
    return entry;
}

}  // namespace

namespace detail {

int ForEachMatch(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                 bool global,
                 const std::function<void(const std::size_t* offsets, std::size_t pairs)>& onMatch) {
    const std::shared_ptr<const CompiledPattern> compiled = CachedPattern(pattern, caseSensitive, multiline);
    if (!compiled->code) return -1;
    pcre2_code* const code = compiled->code.get();
    const bool onBytes = compiled->onBytes;
    const uint32_t captureCount = compiled->captureCount;

    // The text the engine sees: the GBK bytes themselves, or their UTF-8 form.
    std::unique_ptr<char[]> wideSubject;
    std::string_view text = subject;
    OffsetMap map;
    if (!onBytes) {
        wideSubject.reset(new char[gbk::MaxWidened(subject.size()) + 1]);
        const std::size_t n = gbk::Widen(
            subject, wideSubject.get(),
            [&map](std::size_t u, std::size_t g, std::size_t ul, std::size_t gl) { map.Add(u, g, ul, gl); });
        text = std::string_view(wideSubject.get(), n);
    }

    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
        pcre2_match_data_create_from_pattern(code, nullptr));
    const std::unique_ptr<pcre2_match_context, MatchContextDeleter> mctx(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(mctx.get(), kMatchLimit);
    pcre2_set_depth_limit(mctx.get(), kDepthLimit);
    pcre2_set_heap_limit(mctx.get(), kHeapLimitKiB);
    // One JIT stack per thread, reserved once: making one per call costs a
    // mapping of the stack's address space every time.
    thread_local const std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack(
        pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr));
    if (jitStack) pcre2_jit_stack_assign(mctx.get(), nullptr, jitStack.get());

    const auto* subj = reinterpret_cast<PCRE2_SPTR>(text.data());
    const std::size_t len = text.size();
    const std::size_t pairs = captureCount + 1;
    const uint32_t matchOptions = onBytes ? 0 : PCRE2_NO_UTF_CHECK;
    std::vector<std::size_t> offsets(pairs * 2);
    std::size_t hint = 0;
    std::size_t start = 0;
    while (start <= len) {
        const int rc = pcre2_match(code, subj, len, start, matchOptions, md.get(), mctx.get());
        if (rc < 0) break;  // no more matches, or a limit was reached: the list so far stands
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        std::copy(ov, ov + pairs * 2, offsets.begin());
        if (!onBytes) {
            // Group starts and ends in text order as far as possible, the
            // match end (the furthest) last.
            std::size_t* o = offsets.data();
            o[0] = map.ToGbk(o[0], hint);
            for (std::size_t k = 2; k < pairs * 2; ++k)
                if (o[k] != PCRE2_UNSET) o[k] = map.ToGbk(o[k], hint);
            o[1] = map.ToGbk(o[1], hint);
        }
        onMatch(offsets.data(), pairs);
        if (!global) break;
        const std::size_t end = ov[1];
        if (end > ov[0]) {
            start = end;
        } else {
            // An empty match: go on one character later, as ECMAScript does.
            if (end >= len) break;
            const auto* t = reinterpret_cast<const unsigned char*>(text.data());
            if (onBytes) {
                start = end + ((gbk::IsLead(t[end]) && end + 1 < len && gbk::IsTrail(t[end + 1])) ? 2 : 1);
            } else {
                start = end + 1;
                while (start < len && (t[start] & 0xC0) == 0x80) ++start;
            }
        }
    }
    return static_cast<int>(captureCount);
}

}  // namespace detail

struct RegexMatcher::Impl {
    std::string subject;               // GBK copy the group texts are cut from
    int groups = 0;                    // capture groups of the pattern
    std::vector<std::size_t> offsets;  // per match: (groups + 1) start/end pairs, GBK offsets

    void Clear() {
        subject.clear();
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
    m.subject.assign(subject);
    const int groups = detail::ForEachMatch(pattern, m.subject, caseSensitive, multiline, global,
                                            [&m](const std::size_t* o, std::size_t pairs) {
                                                m.offsets.insert(m.offsets.end(), o, o + pairs * 2);
                                            });
    if (groups < 0) {
        m.Clear();
        return false;
    }
    m.groups = groups;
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
    return m.subject.substr(s, e - s);
}

}  // namespace xinglan
