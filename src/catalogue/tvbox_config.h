#pragma once
// A shared TVBox-style configuration: JSON as people publish it (comments,
// trailing commas, "./" addresses, sometimes base64 after a "**" marker). Only
// what the program can use without running anything is taken: MacCMS
// resource sites, parse pages, advertisement rules and advertisement hosts.
// Nothing in the file is ever executed; entries that would need that are
// counted and skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

struct TvboxSite {
    std::string name;     // GBK
    std::string api;      // absolute http(s) address of its MacCMS API
    bool xml = false;     // type 0: the API answers XML; type 1: JSON
    bool searchable = true;
};

struct TvboxParse {
    enum class Kind {
        Page,  // type 0: a web page; the film's link goes at the end of the address
        Json,  // type 1: answers JSON whose "url" (at the root or under "data") is the film's address
    };
    std::string name;     // GBK; the Core window's caption
    std::string address;  // absolute http(s)
    Kind kind = Kind::Page;
};

// The fields of an advertisement rule of the playlist cleaning, which the
// caller turns into its AdRule.
struct TvboxAdRule {
    std::vector<std::string> hosts;
    std::vector<std::string> regexes;    // GBK
    std::vector<std::string> durations;  // entries that are numbers: duration prefixes
};

struct TvboxConfig {
    std::vector<TvboxSite> sites;
    std::vector<TvboxParse> parses;  // in order, at most five
    std::vector<TvboxAdRule> rules;
    std::vector<std::string> adHosts;  // lower case

    // What was skipped, and why.
    int sitesRunningCode = 0;    // type 3: code in jars or scripts
    int sitesOtherProgram = 0;   // type 4 and other types: another program's remote API
    int sitesBadAddress = 0;     // type 0 or 1 without a usable http(s) address
    int parsesSkipped = 0;       // other types, no usable address, or beyond the fifth
    int rulesWithScript = 0;
};

struct TvboxReading {
    enum class Outcome { Read, Encrypted, Unreadable };
    Outcome outcome = Outcome::Unreadable;
    TvboxConfig config;
};

// `body` is the file's bytes; `address` the file's own address or path,
// against which "./" and "../" addresses are read.
TvboxReading ReadTvboxConfig(std::string_view body, std::string_view address);

// The file's text without comments and trailing commas: JSON a strict
// parser takes. Strings are left as they stand ("https://" stays).
std::string StripJsonComments(std::string_view text);

// What `xinglan --sites` says about a configuration (UTF-8, like the rest of
// its output): one line per kind of thing skipped, e.g.
// "3 个站点需要运行代码，已跳过"; nothing when everything was taken.
std::vector<std::string> TvboxNotes(const TvboxReading& reading);

// A type 1 parse's answer: the film's address ("url" at the root or under
// "data"), with the headers it asks for. Nothing: no usable http(s) address.
struct ParseAnswer {
    std::string url;
    std::string referer;
    std::string userAgent;
};
std::optional<ParseAnswer> ReadParseAnswer(std::string_view body);

}  // namespace xinglan
