// The program's fixed patterns and any fuzzed pattern over any subject:
// the matcher never crashes or runs away, and group texts stay in range.
#include <cstdlib>

#include "catalogue/film_record.h"
#include "fuzz_input.h"
#include "text/text.h"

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
                if (m.SubmatchText(i, g).size() > subject.size() * 2 + 16) std::abort();
            }
        }
    }
    return 0;
}
