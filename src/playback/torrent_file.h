#pragma once
// A torrent file from disk as a magnet link.

#include <filesystem>
#include <string>
#include <string_view>

namespace xinglan {

inline constexpr std::string_view kMagnetPrefix = "magnet:?xt=urn:btih:";

// The info hash of a BitTorrent metainfo file: the SHA-1 of the bencoded
// value of its "info" key as 40 lower-case hex digits (v1, v2 and hybrid
// torrents alike). Empty for a file that cannot be read or is no torrent.
std::string TorrentInfoHash(const std::filesystem::path& file);

// kMagnetPrefix followed by the file's info hash; a damaged or non-torrent
// file gives the bare prefix.
std::string MagnetLinkFromTorrentFile(const std::filesystem::path& file);

}  // namespace xinglan
