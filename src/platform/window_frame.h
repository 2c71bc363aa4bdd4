#pragma once

#include <QMargins>
#include <QRect>
#include <optional>

class QWidget;

namespace xinglan {

// What the window system itself says of the frame around a top-level window
// that is shown, as the window manager announced it. Empty margins when no
// window manager draws frames; nothing while the window is not framed yet,
// or where the window system cannot be asked (then Qt's idea stands).
struct FrameAnswer {
    bool asked = false;                // the window system could be asked
    std::optional<QMargins> margins;   // known frame, in the window's pixels
};
FrameAnswer AskWindowFrame(const QWidget* window);

// Where the window system has the framed window now, frame included, in the
// window's pixels; nothing when it cannot be asked or has not framed it.
std::optional<QRect> FramedRectOnScreen(const QWidget* window);

}  // namespace xinglan
