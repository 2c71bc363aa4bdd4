/*
 * Groups an address list's rows into play lines and picks where playback moves when a line dies.
 * LinesOfRows rebuilds the lines and the place of the playing link; NextLine then searches the
 * lines after that place.
 */
#include "catalogue/line_switch.h"

#include <algorithm>
#include <string>

namespace xinglan {

std::optional<LinePlace> NextLine(const std::vector<PlayLine>& lines, LinePlace dead) {
    if (dead.line >= lines.size() || dead.episode >= lines[dead.line].episodes.size()) return std::nullopt;
    const std::string& name = lines[dead.line].episodes[dead.episode].name;
    for (std::size_t next = dead.line + 1; next < lines.size(); ++next) {
        const std::vector<PlayEpisode>& episodes = lines[next].episodes;
        for (std::size_t i = 0; i < episodes.size(); ++i)
            if (episodes[i].name == name) return LinePlace{next, i};
        // The position fallback applies only when no episode of this line has the name, so a later
        // line shorter than the dead episode's index is skipped: a dead episode 5 passes over a
        // line of 3.
        if (dead.episode < episodes.size()) return LinePlace{next, dead.episode};
    }
    return std::nullopt;
}

std::optional<FilmLines> LinesOfRows(const std::vector<AddressRow>& rows, std::string_view link) {
    FilmLines out;
    bool found = false;
    for (const AddressRow& row : rows) {
        if (row.group.empty() || row.link.empty()) continue;
        auto line = std::find_if(out.lines.begin(), out.lines.end(),
                                 [&](const PlayLine& l) { return l.name == row.group; });
        if (line == out.lines.end()) line = out.lines.insert(out.lines.end(), PlayLine{row.group, {}, false});
        std::string name = row.shown;
        // The line's name and one space are cut from the shown text: group "A" with shown "A 01"
        // gives "01".
        if (name.starts_with(row.group + ' ')) name.erase(0, row.group.size() + 1);
        if (!found && row.link == link) {
            out.place = {static_cast<std::size_t>(line - out.lines.begin()), line->episodes.size()};
            found = true;
        }
        line->episodes.push_back({std::move(name), row.link});
        // Set again from each row in turn, so whether a line is direct follows its last row only.
        line->direct = IsDirectMediaLink(row.link);
    }
    if (!found) return std::nullopt;
    return out;
}

}  // namespace xinglan
