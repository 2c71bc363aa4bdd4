#pragma once
// Playing: the program state's link text, shown in the Player window's link
// box, is the hand-off slot. Whoever wants a link played writes it there
// (SetLinkBoxText) and calls PlayLink.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

struct AppContext;
struct PlaySession;
struct ProgramState;
struct WindowRegistry;
struct PlayLine;
class PlayerWindow;

// Answers what the Player window asks: "播放" plays the link box, "打开种子"
// opens a torrent file; the player browser's menu goes to the hand-off flow
// (BindPlayerBrowserMenu) and the rest to the shell (BindPlayerWindowEvents).
void ConnectPlayerWindow(AppContext& ctx, PlayerWindow* player);

// The link box text as GBK, each line break as CR LF.
std::string LinkBoxText(const WindowRegistry& windows);
void SetLinkBoxText(WindowRegistry& windows, std::string gbk);

// 0-based row of the chosen core: the first of the program state's core
// boxes that is on (row 0 until the user chooses in the Core window).
std::optional<int> ChosenCoreRow(const ProgramState& state);

// Rewrites the link box for playing, then loads the chosen core's page in
// the player browser, writes the link box into its input, clicks its play
// element and crops the page. Waits keep events flowing meanwhile. A direct
// media link (IsDirectMediaLink) plays in the program's own player instead.
void PlayLink(AppContext& ctx);

// Plays episode `episode` of line `line` of a film's `lines` as PlayLink
// plays a link. When the own player's stream fails the same episode of the
// next line that has it plays (the same name, else the same place), with a
// note; when none is left, the note says so and the film stays stopped. A
// core page's film that fails moves on the same way (PlayNextLine).
void PlayFilmLines(AppContext& ctx, std::vector<PlayLine> lines, std::size_t line, std::size_t episode);

// The core page's film of `link` (the current play) reported a media
// error: when the play is an episode of a film's line and a later line has
// that episode, it plays there as PlayFilmLines moves on, with the same
// note. False when there is no such line.
bool PlayNextLine(const WindowRegistry& windows, const std::string& link);

// A play of `link` starts in the player browser: what the program sees of
// the play (its stream, its state) starts afresh.
void PlayStarted(const WindowRegistry& windows, const std::string& link);

// "打开种子": a torrent file chosen in the open-file dialog becomes a magnet
// link in the link box; a cancelled dialog empties the link box.
void OpenTorrentFile(WindowRegistry& windows, PlaySession& play);

}  // namespace xinglan
