#pragma once
// What the program does with what it sees play: a film the embedded browser
// cannot decode goes to the outside player by itself.

namespace xinglan {

struct AppContext;
class PlayerWindow;

// Follows the plays of `player`'s browser.
void BindWhatPlays(AppContext& ctx, PlayerWindow* player);

}  // namespace xinglan
