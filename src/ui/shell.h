#pragma once
// The application shell: start-up and shutdown sequences and the Player
// window's own events (best size, docking, hyperlinks, repair).

#include <QRect>
#include <string>

namespace xinglan {

struct AppContext;
struct Browsers;
struct WindowRegistry;
class PlayerWindow;

// Connects the Player window's events handled by the shell: its hyperlinks,
// "最佳", its moves (the Records window follows) and its close.
void BindPlayerWindowEvents(AppContext& ctx, PlayerWindow* player);

// Runs once the Player window has been created and shown. Returns while the
// version check is still out; start-up is done (Program::startupDone) once
// it has answered.
void RunStartupSequence(AppContext& ctx);

// A link from outside (the command line, a later start of the program;
// GBK, may be empty): brings the Player window to the front and, once
// start-up is done, writes the link into the link box and plays it.
void TakeOutsideLink(AppContext& ctx, std::string link);

// The Player window asks to close, or the session ends (a signal): save the
// records, end the browsers, end the process (0). Only when `ask` may a
// failed save be told in a message box; otherwise nobody may be there to
// answer it, and the list goes to the fallback file without a word.
void RunShutdownSequence(AppContext& ctx, bool ask = true);

// Closes the Player window's browsers and ends their profile, so what a page
// stored moments before (a cookie, local storage) is on disk when the
// process ends; waits at most kBrowserEndLimitMs for it.
void EndBrowsers(WindowRegistry& windows, Browsers& browsers);
inline constexpr int kBrowserEndLimitMs = 1500;

// After EndBrowsers, when the program goes on after all (an update rolled
// back): the Player window's browsers made again on a new profile, the first
// core's page loaded and cropped as at start-up.
void MakeBrowsersAgain(AppContext& ctx);

// "最佳": outer size 992 x 665, then crop the page again.
void BestSize(WindowRegistry& windows, Browsers& browsers);

// Hangs the Records window at the Player window's left, its bottom edge 50
// pixels above the bottom of the screen. `screenHeight` is the height of the
// primary screen.
QRect DockedRecordsGeometry(const QRect& playerOuter, const QRect& recordsOuter, int screenHeight);
void DockRecordsWindow(const WindowRegistry& windows);

// The Library window's "启动窗口组件没了": after a Yes, puts the Player window
// and its controls back to fixed places.
void RepairPlayerWindow(const WindowRegistry& windows);

}  // namespace xinglan
