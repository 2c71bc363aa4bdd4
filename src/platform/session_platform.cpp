#include "platform/session_platform.h"

#include <cstdlib>

namespace xinglan {
namespace {

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

bool WantsXWayland(const SessionPlatformInput& input) {
    if (!input.qpaPlatform.empty()) return false;
    for (const std::string_view argument : input.arguments) {
        // Qt reads "--platform" as "-platform".
        if (argument == "-platform" || argument == "--platform") return false;
        // Options end here; what follows is the link.
        if (argument == "--") break;
    }
    const bool wayland = !input.waylandDisplay.empty() || input.sessionType == "wayland";
    // Without an X server beside it, xcb could not start at all.
    return wayland && !input.x11Display.empty();
}

void RunThroughXWaylandOnWayland(int argc, char** argv) {
    SessionPlatformInput input{Variable("WAYLAND_DISPLAY"),
                               Variable("XDG_SESSION_TYPE"),
                               Variable("DISPLAY"),
                               Variable("QT_QPA_PLATFORM"),
                               {}};
    for (int i = 1; i < argc; ++i) input.arguments.emplace_back(argv[i]);
    if (WantsXWayland(input)) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace xinglan
