#include "catalogue/line_switch.h"

namespace xinglan {

std::optional<LinePlace> NextLine(const std::vector<PlayLine>& lines, LinePlace dead) {
    if (dead.line >= lines.size() || dead.episode >= lines[dead.line].episodes.size()) return std::nullopt;
    const std::string& name = lines[dead.line].episodes[dead.episode].name;
    for (std::size_t next = dead.line + 1; next < lines.size(); ++next) {
        const std::vector<PlayEpisode>& episodes = lines[next].episodes;
        for (std::size_t i = 0; i < episodes.size(); ++i)
            if (episodes[i].name == name) return LinePlace{next, i};
        if (dead.episode < episodes.size()) return LinePlace{next, dead.episode};
    }
    return std::nullopt;
}

}  // namespace xinglan
