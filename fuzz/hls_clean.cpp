// The playlist cleaning on any bytes, address and rule: no crash, no hang
// past the matcher's limits, nothing negative removed, and without an
// address or a rule a playlist from which nothing was removed comes back
// as it was.
#include <cstdlib>

#include "fuzz_input.h"
#include "playback/hls_clean.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto in = xinglan::fuzz::SplitInput(data, size, 4);
    const std::string& playlist = in[0];
    const xinglan::CleanedPlaylist plain = xinglan::CleanPlaylist(playlist, "");
    if (plain.removedSeconds < 0 || plain.removedGroups < 0) std::abort();
    if (plain.removedGroups == 0 && plain.text != playlist) std::abort();
    if (plain.text.size() > playlist.size()) std::abort();
    xinglan::AdRule rule;
    if (!in[2].empty()) rule.regexes.push_back(in[2]);
    if (!in[3].empty()) rule.durations.push_back(in[3]);
    const xinglan::CleanedPlaylist ruled = xinglan::CleanPlaylist(playlist, in[1], {rule});
    if (ruled.removedSeconds < 0 || ruled.removedGroups < 0) std::abort();
    (void)xinglan::AdSkipNote(ruled.removedSeconds);
    return 0;
}
