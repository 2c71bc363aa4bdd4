/*
 * Checks WantsXWayland: a Wayland session, known by its Wayland display or its session type, is
 * sent through XWayland only when an X display is present and the user chose no platform, either
 * by variable or by a -platform or --platform option. Arguments after "--" count as links, not
 * options.
 */
#include "platform/session_platform.h"

#include <gtest/gtest.h>

namespace xinglan {
namespace {

TEST(SessionPlatform, WaylandSessionsGoThroughXWaylandUnlessTheUserChose) {
    struct Case {
        const char* name;
        SessionPlatformInput input;
        bool xcb;
    };
    const Case cases[] = {
        {"X11 session", {"", "x11", ":0", "", {}}, false},
        {"no session type, X only", {"", "", ":0", "", {}}, false},
        {"Wayland by its display", {"wayland-0", "", ":0", "", {}}, true},
        {"Wayland by the session type", {"", "wayland", ":1", "", {}}, true},
        {"both", {"wayland-0", "wayland", ":0", "", {"http://127.0.0.1/a.mp4"}}, true},
        {"user's variable", {"wayland-0", "wayland", ":0", "wayland", {}}, false},
        {"user's variable, offscreen", {"wayland-0", "", ":0", "offscreen", {}}, false},
        {"user's option", {"wayland-0", "wayland", ":0", "", {"-platform", "wayland"}}, false},
        {"user's double-dash option", {"wayland-0", "", ":0", "", {"--platform", "wayland"}}, false},
        {"option after the link marker is a link", {"wayland-0", "", ":0", "", {"--", "-platform"}}, true},
        {"no XWayland", {"wayland-0", "wayland", "", "", {}}, false},
    };
    // The name is printed when a case fails.
    for (const Case& c : cases) EXPECT_EQ(WantsXWayland(c.input), c.xcb) << c.name;
}

}  // namespace
}  // namespace xinglan
