#include "playback/torrent_file.h"

#include <fstream>
#include <iterator>
#include <libtorrent/error_code.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>
#include <system_error>
#include <vector>

namespace xinglan {
namespace {

// Whole file, or nothing when it cannot be read or exceeds `limit` bytes.
std::vector<char> ReadSmallFile(const std::filesystem::path& file, std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::vector<char> bytes;
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > limit) return {};
    }
    if (in.bad()) return {};
    return bytes;
}

std::string Hex(const lt::sha1_hash& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (const char c : digest) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

lt::load_torrent_limits TorrentFileLimits() {
    // libtorrent's defaults (10 MB, 3 million tokens) turn away many a large
    // multi-file torrent; only the hash is wanted here, so memory is the
    // limit: a file of up to 512 MB.
    lt::load_torrent_limits limits;
    limits.max_buffer_size = 512 * 1024 * 1024;
    limits.max_pieces = limits.max_buffer_size / 20;
    limits.max_decode_tokens = 50'000'000;
    return limits;
}

}  // namespace

std::string TorrentInfoHash(const std::filesystem::path& file) {
    try {
        const lt::load_torrent_limits limits = TorrentFileLimits();
        const std::vector<char> bytes = ReadSmallFile(file, static_cast<std::size_t>(limits.max_buffer_size));
        if (bytes.empty()) return {};
        const lt::torrent_info info(
            lt::span<char const>(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())), limits,
            lt::from_span);
        // The v1 form of the hash, taken from the info value exactly as the
        // file stores it, so v2-only torrents get one too.
        const lt::span<char const> section = info.info_section();
        if (section.empty()) return {};
        return Hex(lt::hasher(section).final());
    } catch (...) {
        return {};
    }
}

std::string MagnetLinkFromTorrentFile(const std::filesystem::path& file) {
    return std::string(kMagnetPrefix) + TorrentInfoHash(file);
}

}  // namespace xinglan
