#pragma once
// Which line of a film plays when the one playing dies.

#include <cstddef>
#include <optional>
#include <vector>

#include <string_view>

#include "catalogue/catalogue_source.h"
#include "catalogue/maccms.h"

namespace xinglan {

struct LinePlace {
    std::size_t line = 0;
    std::size_t episode = 0;
    bool operator==(const LinePlace&) const = default;
};

// The same episode of the first line after `dead` that has it: the episode
// of the same name, else the one at the same place in the list. Nothing when
// no later line has it (or `dead` is no place of `lines`).
std::optional<LinePlace> NextLine(const std::vector<PlayLine>& lines, LinePlace dead);

// A film's lines as an address list shows them, and the place of one link.
struct FilmLines {
    std::vector<PlayLine> lines;
    LinePlace place;
};

// The rows of a line (AddressRow::group), grouped in the order they come,
// each episode named by its row's text after the line's name. Nothing when
// `link` is on no row of a line.
std::optional<FilmLines> LinesOfRows(const std::vector<AddressRow>& rows, std::string_view link);

}  // namespace xinglan
