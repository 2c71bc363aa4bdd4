#pragma once
// A film's play addresses: the film page's ready addresses, its torrent
// pages, and the record name a link carries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/sites.h"

namespace xinglan {

// One play or download address of a film.
struct PlayAddress {
    std::string link;

    bool operator==(const PlayAddress&) const = default;
};

// The pieces between successive "###" markers anywhere in the page, trimmed
// of half- and full-width spaces, in page order; stops at the first empty one.
std::vector<std::string> SplitAddresses(std::string_view pageText);

// The address list as the film page's script gives it, top row first: the
// pieces in reverse page order above the script's first address, empty rows
// removed, and a row running past the script's end cut back to its address.
std::vector<std::string> ScriptAddressRows(std::string_view pageText);

// Inserts the page's torrent-page addresses (prefix + cid + "/" + mc) at the
// top of `rows` (top row first), the page's last cid on top. A cid without an
// mc at the same position is inserted bare.
void AddBtPageAddresses(std::string_view pageText, std::string_view btPagePrefix,
                        std::vector<std::string>& rows);

// What the Library window's address list shows for a film page, in order:
// the ready rows (top first); then, unless they are all, a status row for
// `statusMs` that gives way to the torrent-page rows, put above whatever
// stands.
struct AddressListPlan {
    std::vector<std::string> readyRows;    // ScriptAddressRows of the page
    const char* status = nullptr;          // UTF-8; none when the ready rows are all
    int statusMs = 0;
    std::vector<std::string> torrentRows;  // top first; only with a status
};
// Ready rows alone, unless there are none or `bothResources` asks for the
// torrent pages too.
AddressListPlan PlanAddressList(std::string_view pageText, std::string_view btPagePrefix, bool bothResources);

// The row of the address that follows `link` in its film's order, given the
// address list's rows top first: the row above it (the list shows the page's
// addresses last on top), when that holds an address of the same kind (a
// torrent page follows a torrent page, a ready address a ready address).
// Rows that hold no address (a status row) are given empty. None when `link`
// is not listed or is the last.
std::optional<std::size_t> NextAddressRow(const std::vector<std::string>& rows, std::string_view link,
                                          std::string_view btPagePrefix);

// The ten title tags, in the order they are tried.
std::vector<std::string> TitleTags(const Sites& sites);

// The record name of a link: the text after its title tag up to the file
// extension (empty when the extension does not follow the tag), or none when
// the link carries no tag.
std::optional<std::string> CleanTitle(std::string_view link, const std::vector<std::string>& tags);

}  // namespace xinglan
