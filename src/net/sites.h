#pragma once
// The outside sites the program talks to. Only the host parts are
// configuration; they are fixed at build time by the site profile.

#include <array>
#include <string>
#include <vector>

namespace xinglan {

struct Sites {
    std::string catalogueBase;    // scheme and host, no trailing slash
    std::string catalogueDomain;  // as it appears in title tag 2
    std::string btPagePrefix;     // scheme and host with a trailing slash
    std::vector<std::string> tagDomains;   // the nine other title-tag domains D1..D9
    std::array<std::string, 5> corePages;  // core page addresses, row order
    std::string core3Operator;    // scheme and host of the third core's operator
    std::string forumPage;
    std::string fileHostPage;
    std::string engine1Search;    // engine 1's search.php address
    std::string engine2Site;      // engine 2's site address, trailing slash
    std::string noticePage;
    std::string updatePublicKey;  // base64 Ed25519 key; empty refuses every update
};

// The sites of the profile this program was built with.
const Sites& DefaultSites();

// Splits a profile list value at ';' (empty items dropped).
std::vector<std::string> SplitProfileList(const std::string& value);

}  // namespace xinglan
