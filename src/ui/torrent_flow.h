#pragma once
// What the Torrent window asks of a hit, answered: its info hash copied, sent
// to the torrent client, or played on the chosen core.

namespace xinglan {

struct AppContext;
class TorrentWindow;

void ConnectTorrentWindow(AppContext& ctx, TorrentWindow* window);

}  // namespace xinglan
