// A torrent file chosen by the user: any bytes give a magnet link or the bare
// prefix, never a crash or an escaping exception.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "playback/torrent_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/xinglan-fuzz-" + std::to_string(getpid()) + ".torrent";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string link = xinglan::MagnetLinkFromTorrentFile(path);
    if (link.rfind("magnet:?xt=urn:btih:", 0) != 0) std::abort();
    const std::size_t hash = link.size() - 20;
    if (hash != 0 && hash != 40) std::abort();
    return 0;
}
