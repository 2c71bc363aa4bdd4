#pragma once
// What the program does with what it sees play: a play left midway resumes
// where it was at its link's next play (positions kept beside the records),
// and a film the embedded browser cannot decode goes to the outside player.

#include <optional>
#include <string>

namespace xinglan {

struct AppContext;
class PlayerWindow;

// Follows the plays of `player`'s browser.
void BindWhatPlays(AppContext& ctx, PlayerWindow* player);

// The current play is left (the program ends): its position is kept.
void LeaveCurrentPlay(AppContext& ctx);

// Where the film of `link` was last left, when it was kept.
std::optional<double> RememberedPosition(AppContext& ctx, const std::string& link);

}  // namespace xinglan
