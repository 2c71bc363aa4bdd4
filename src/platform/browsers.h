#pragma once
// What the program's embedded browsers share: one profile that remembers
// (cookies, storage, a bounded disk cache) in a folder of the user's, pages
// that ask the user nothing, and the player browser's own settings.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace xinglan {

// The browsers' profile kept in `folder` (made private to the user), or one
// that keeps nothing when `folder` is empty or cannot be made. Downloads a
// page starts are refused.
std::unique_ptr<QWebEngineProfile> MakeBrowserProfile(const std::filesystem::path& folder);

// The hosts (and the hosts under them) every request of the browsers is
// refused to, lower case: a shared configuration's advertisement hosts.
void SetRefusedHosts(std::vector<std::string> hosts);

// Ends `profile`, whose pages must be gone, and waits (at most `limitMs`,
// keeping events flowing) until what it held in memory has reached its
// folder, so that a process ended right after loses nothing.
void EndBrowserProfile(std::unique_ptr<QWebEngineProfile> profile, int limitMs);

// A browser in `parent` on `profile` whose page refuses every permission
// request (camera, microphone, location, notifications, screen capture...)
// without asking.
QWebEngineView* MakeQuietBrowser(QWebEngineProfile* profile, QWidget* parent);

// Given each console message of a quiet browser's page, from any of its
// frames and worlds; true when it was the hook's and is not to be logged.
using ConsoleHook = std::function<bool(const QString& message)>;
void SetConsoleHook(QWebEngineView* view, ConsoleHook hook);

// The player browser's settings: media starts with sound, and the page may
// take the whole screen.
void SetUpPlayerBrowser(QWebEngineView* view);

// Whether the OpenGL the windows would get is only a rasterizer in software
// (no graphics driver: a virtual machine, a remote desktop), or there is
// none. Asked of the system once, after the QApplication; then remembered.
bool OpenGlIsSoftware();

// Chooses how the browsers' pictures reach their windows; called once, after
// the QApplication and before the first browser. Where OpenGL is only a
// rasterizer in software the pictures are drawn without it. True when they
// are.
bool ChooseBrowserDrawing();

}  // namespace xinglan
