/*
 * Asks the X server, through the XCB connection Qt already holds, about the frame a window manager
 * put around a shown top-level widget. X11Session sets up the connection, the first screen's root
 * and three atoms once per process. AskWindowFrame reads the _NET_FRAME_EXTENTS property once the
 * manager has taken the window in. FramedRectOnScreen climbs the window tree to the root's child,
 * the manager's frame window, and reads its geometry. Both divide the server's device pixels by
 * the widget's pixel ratio and round. Where Qt is not on X11, both answer nothing.
 */
#include "platform/window_frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace xinglan {
namespace {

// only_if_exists is 0, so the server creates the atom if it is absent. A failed reply gives
// XCB_ATOM_NONE. XCB allocates replies with malloc, so free is right, and free(nullptr) does
// nothing.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// One window property of 32-bit items; empty when absent.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                uint32_t count) {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, count), nullptr);
    // An absent property comes back with format 0 and so gives an empty vector. The value length
    // is in bytes, so dividing by 4 gives the items. The request asks for at most `count` items,
    // which cuts a longer property short.
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

struct X11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t wmCheck = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
};

// The lambda runs once, through a function-local static. If there is no application or no X11
// connection, the connection stays null and every call returns nullptr.
const X11* X11Session() {
    static const X11 x11 = [] {
        X11 s;
        auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!app || !app->connection()) return s;
        s.connection = app->connection();
        s.root = xcb_setup_roots_iterator(xcb_get_setup(s.connection)).data->root;
        s.frameExtents = Atom(s.connection, "_NET_FRAME_EXTENTS");
        s.wmCheck = Atom(s.connection, "_NET_SUPPORTING_WM_CHECK");
        s.wmState = Atom(s.connection, "WM_STATE");
        return s;
    }();
    return x11.connection ? &x11 : nullptr;
}

bool WindowManagerRuns(const X11& x) {
    // Once one is seen it is taken to stay; until then ask each time, as
    // it may start after the program.
    static bool seen = false;
    // The check reads one window item from the root's _NET_SUPPORTING_WM_CHECK property.
    if (!seen) seen = !Cardinals(x.connection, x.root, x.wmCheck, XCB_ATOM_WINDOW, 1).empty();
    return seen;
}

bool Managed(const X11& x, xcb_window_t id) {
    // Until the manager has taken the window in (normal or iconic state),
    // what its frame says may be left over from before it was hidden.
    const std::vector<uint32_t> state = Cardinals(x.connection, id, x.wmState, x.wmState, 2);
    constexpr uint32_t kNormal = 1, kIconic = 3;
    return !state.empty() && (state[0] == kNormal || state[0] == kIconic);
}

double PixelRatio(const QWidget* window) {
    // A ratio of zero or less is replaced by 1, so the divisions below never divide by zero.
    return window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
}

}  // namespace

FrameAnswer AskWindowFrame(const QWidget* window) {
    FrameAnswer answer;
    const X11* x = X11Session();
    // `asked` stays false only when no connection exists or the window is not a created top-level.
    // Every later return leaves it true, with margins empty when no manager runs, and unset when
    // hidden, unmanaged or without extents.
    if (!x || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)) return answer;
    answer.asked = true;
    if (!WindowManagerRuns(*x)) {
        answer.margins = QMargins();
        return answer;
    }
    if (!window->isVisible()) return answer;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (!Managed(*x, id)) return answer;
    const std::vector<uint32_t> e = Cardinals(x->connection, id, x->frameExtents, XCB_ATOM_CARDINAL, 4);
    if (e.size() != 4) return answer;
    // The window system counts device pixels; the window lays out in its own.
    const double ratio = PixelRatio(window);
    const auto px = [ratio](uint32_t v) { return static_cast<int>(std::lround(v / ratio)); };
    // The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom.
    // For example, extents {4,4,30,4} at ratio 2 give left 2, top 15, right 2, bottom 2.
    answer.margins = QMargins(px(e[0]), px(e[2]), px(e[1]), px(e[3]));  // left, right, top, bottom
    return answer;
}

std::optional<QRect> FramedRectOnScreen(const QWidget* window) {
    const X11* x = X11Session();
    if (!x || !window || !window->isWindow() || !window->isVisible() ||
        !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    xcb_window_t w = static_cast<xcb_window_t>(window->winId());
    // With no manager running, the window itself is the root's child, so the managed check is
    // skipped.
    if (WindowManagerRuns(*x) && !Managed(*x, w)) return std::nullopt;
    // Up to the child of the root: the manager's frame around the window.
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x->connection, xcb_query_tree(x->connection, w), nullptr);
        if (!tree) return std::nullopt;
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (!top) {
            w = parent;
            continue;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x->connection, xcb_get_geometry(x->connection, w), nullptr);
        if (!g) return std::nullopt;
        const double ratio = PixelRatio(window);
        const auto px = [ratio](int v) { return static_cast<int>(std::lround(v / ratio)); };
        // The width and height exclude the border, so twice border_width is added. Because the
        // parent is the root, x and y are screen coordinates. For example, 100,50 with 802x602 at
        // ratio 2 gives 50,25,401,301.
        const QRect rect(px(g->x), px(g->y), px(g->width + 2 * g->border_width), px(g->height + 2 * g->border_width));
        std::free(g);
        return rect;
    }
    return std::nullopt;
}

}  // namespace xinglan
