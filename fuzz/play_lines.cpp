// A film's play-from names and play addresses, as any site may write them.
#include "catalogue/maccms.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = xinglan::fuzz::SplitInput(data, size, 2);
    for (const auto& line : xinglan::DecodePlayLines(parts[0], parts[1]))
        for (const auto& episode : line.episodes) (void)xinglan::IsDirectMediaLink(episode.link);
    (void)xinglan::MacCmsSearchAddress(parts[1], parts[0], 1);
    return 0;
}
