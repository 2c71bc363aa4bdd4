#pragma once
// Which of Qt's window-system platforms the program runs on. The windows
// place and dock themselves, which a Wayland compositor does not let a
// client do: on a Wayland session the program goes through XWayland.

#include <string_view>
#include <vector>

namespace xinglan {

// What the choice depends on: the session's variables and the command line.
struct SessionPlatformInput {
    std::string_view waylandDisplay;          // WAYLAND_DISPLAY
    std::string_view sessionType;             // XDG_SESSION_TYPE
    std::string_view x11Display;              // DISPLAY
    std::string_view qpaPlatform;             // QT_QPA_PLATFORM
    std::vector<std::string_view> arguments;  // without the program's name
};

// True when the program should ask for the xcb platform: a Wayland session
// with an X server beside it (XWayland), and no platform chosen by the user
// (QT_QPA_PLATFORM, or Qt's -platform / --platform option).
bool WantsXWayland(const SessionPlatformInput& input);

// Before the QApplication: sets QT_QPA_PLATFORM to xcb when WantsXWayland.
void RunThroughXWaylandOnWayland(int argc, char** argv);

}  // namespace xinglan
