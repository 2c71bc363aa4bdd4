// The program's fixed patterns and any fuzzed pattern over any subject:
// the matcher never crashes or runs away, group texts stay in range, and
// matching on the bytes agrees with matching on the characters.
#include <cstdlib>
#include <vector>

#include "catalogue/catalogue.h"
#include "fuzz_input.h"
#include "text/regex_detail.h"
#include "text/text.h"

namespace {

std::vector<std::size_t> AllOffsets(const std::string& pattern, const std::string& subject, bool caseSensitive) {
    std::vector<std::size_t> all;
    const int groups = xinglan::detail::ForEachMatch(pattern, subject, caseSensitive, true, true,
                                                     [&](const std::size_t* o, std::size_t pairs) {
                                                         all.insert(all.end(), o, o + pairs * 2);
                                                     });
    all.push_back(static_cast<std::size_t>(groups));
    return all;
}

// A pattern the matcher runs on the GBK bytes must match as it does on the
// characters; an empty lookahead in front changes no match but keeps the
// matcher on the characters.
void BytesAgreeWithCharacters(const std::string& pattern, const std::string& subject, bool caseSensitive) {
    std::string onBytes;
    if (!xinglan::detail::PatternForGbkBytes(pattern, caseSensitive, onBytes)) return;
    if (AllOffsets(pattern, subject, caseSensitive) != AllOffsets("(?=)" + pattern, subject, caseSensitive))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto in = xinglan::fuzz::SplitInput(data, size, 2);
    const std::string& subject = in[0];
    const std::string patterns[] = {xinglan::ListPagePattern(), in[1],
                                    xinglan::EscapeMarker(in[1]) + "([\\s\\S]*?)" + xinglan::EscapeMarker(in[1])};
    for (const auto& pattern : patterns) {
        xinglan::RegexMatcher m;
        if (!m.Execute(pattern, subject) && m.MatchCount() != 0) std::abort();
        for (int i = 1; i <= m.MatchCount() && i <= 16; ++i) {
            for (int g = 0; g <= 14; ++g) {
                if (m.SubmatchText(i, g).size() > subject.size()) std::abort();
            }
        }
        BytesAgreeWithCharacters(pattern, subject, false);
        BytesAgreeWithCharacters(pattern, subject, true);
    }
    return 0;
}
