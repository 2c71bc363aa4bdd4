#pragma once
// The text toolkit. Every text is GBK bytes in a std::string; positions are
// 1-based and, like lengths, count bytes. "Without regard to case" means
// ASCII letters only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

// The program's own Chinese texts are written in UTF-8 source; this turns
// one into GBK once, where it is used.
std::string Gbk(std::string_view utf8Literal);

// The first piece between `left` and `right` at or after `start` (1-based;
// 0 also means the start). "#引号" in a marker stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, int start = 1,
                        bool caseSensitive = false);

// Every piece between the markers, in text order; `out` is replaced.
// Returns the number of pieces.
int AllTextBetween(std::string_view text, std::string_view left, std::string_view right,
                   std::vector<std::string>& out, int maxLength = 0, std::string_view prefix = {},
                   std::string_view suffix = {}, bool keepLeft = false, bool keepRight = false);

// The marker made literal for a regular expression.
std::string EscapeMarker(std::string_view marker);

// One compiled ECMAScript-style pattern and its matches over one subject.
// Works on characters: GBK subject and pattern are widened before matching
// and group texts come back as GBK.
class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // False when the pattern does not compile (and then no matches).
    bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiline = true, bool global = true);
    int MatchCount() const;
    // 1-based match and group numbers (group 0 is the whole match); a group
    // that did not take part, or a number out of range, gives "". The text is
    // the subject's own bytes.
    std::string SubmatchText(int match, int group) const;

private:
    struct Impl;
    Impl* impl_;
};

// UTF-8 to GBK: invalid UTF-8 and characters GBK lacks become "?", a base
// character and its combining marks are composed first, and the result ends
// at the first NUL.
std::string Utf8ToGbk(std::string_view utf8);
// Utf8ToGbk(utf8) appended to `out`, for a text made only of characters that
// convert one by one (valid UTF-8 of the BMP that GBK maps and nothing
// composes with). Any other text leaves `out` as it was and gives false.
// Made for many short texts: a character table, built on the first call,
// takes the place of a converter per text.
bool AppendPlainUtf8ToGbk(std::string& out, std::string_view utf8);
// GBK to UTF-8; bytes that are not GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// Every byte as "%XX" (upper-case hex); with `keepUnreserved`, ASCII letters,
// digits, "-" and "." stay; with `utf8`, the text is first made UTF-8.
std::string PercentEncode(std::string_view text, bool keepUnreserved = false, bool utf8 = false);
// ECMAScript escape() of the text read as UTF-16, an apostrophe counting as
// U+2019; then the optional restorations of brackets, of ":" "," and the
// double quote, and a replacement for "%u".
std::string ScriptEscape(std::string_view text, bool restoreBrackets = false, bool restorePunctuation = false,
                         std::string_view percentUReplacement = {});

// Standard base64, padded, on one line.
std::string Base64Encode(std::string_view bytes);
// "thunder://" + base64 of "AA" + text + "ZZ" (the text's GBK bytes).
std::string ThunderEncode(std::string_view text);
// Standard base64 back to its bytes; padding may be left off. Nothing when
// the text holds anything else.
std::optional<std::string> Base64Decode(std::string_view text);
// The text a thunder link wraps: "thunder://" (any case), then base64 of
// "AA" + text + "ZZ"; one "/" after the base64 is allowed. Nothing when the
// link is not one.
std::optional<std::string> ThunderDecode(std::string_view link);

}  // namespace xinglan
