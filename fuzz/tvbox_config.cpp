// The shared configuration's reader on any bytes and file address: no
// crash, at most five parses, only http(s) addresses kept, and the
// comment pass never adds bytes.
#include <cctype>
#include <cstdlib>

#include "catalogue/tvbox_config.h"
#include "fuzz_input.h"

namespace {

bool Http(std::string a) {
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto in = xinglan::fuzz::SplitInput(data, size, 2);
    if (xinglan::StripJsonComments(in[0]).size() > in[0].size()) std::abort();
    const xinglan::TvboxReading r = xinglan::ReadTvboxConfig(in[0], in[1]);
    if (r.config.parses.size() > 5) std::abort();
    for (const auto& s : r.config.sites)
        if (!Http(s.api)) std::abort();
    for (const auto& p : r.config.parses)
        if (!Http(p.address)) std::abort();
    (void)xinglan::TvboxNotes(r);
    if (auto answer = xinglan::ReadParseAnswer(in[0]); answer && answer->url.empty()) std::abort();
    return 0;
}
