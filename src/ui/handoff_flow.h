#pragma once
// Hand-offs from the windows to the user's own tools: "迅雷下载" sends a hit
// to the torrent client, "外部播放器播放" an address to an outside player.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace xinglan {

struct WindowRegistry;
class PlayerWindow;

// `magnetLink` to the desktop's handler for magnet links; without one it
// goes to the clipboard, and a message box says so.
void SendToTorrentClient(QWidget* parent, const std::string& magnetLink);

// `address` (GBK) to the first outside player found, or, for a magnet or
// ed2k link or a bare info hash, to the desktop's handler. When this run
// saw the stream a play of `address` fetched, the player gets that stream
// instead, with its Referer and User-Agent and where the film was left, and
// the page's film pauses. `taken` runs once a player or handler took it,
// which for a handler is after this returns.
void HandToOutsidePlayer(const WindowRegistry& windows, QWidget* parent, const std::string& address,
                         std::function<void()> taken = {});

// The stream this run saw a play of `link` fetch, to the outside player with
// its Referer, User-Agent and position; the page's film pauses when it is
// the current play. Nothing when no stream was seen; otherwise whether a
// player took it (no message either way).
std::optional<bool> HandSeenStream(const WindowRegistry& windows, const std::string& link);

// The player browser's right-click menu: "外部播放器播放" for the current play.
void BindPlayerBrowserMenu(const WindowRegistry& windows, PlayerWindow* player);

}  // namespace xinglan
