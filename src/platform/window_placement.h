#pragma once
// Placing top-level windows by their outer (framed) rectangle, as the window
// manager frames them.

#include <QRect>

class QWidget;

namespace xinglan {

// Outer (frame) geometry of a top-level window, with the frame as the
// window system tells it. A window once framed keeps its frame while hidden;
// before the window manager has framed it the rectangle asked for stands,
// and it is laid out again once the frame is known. A placement stands
// until Qt and the window system both show it.
void SetOuterGeometry(QWidget* window, QRect outer);
QRect OuterGeometry(const QWidget* window);
// False while a window waits for its first frame to finish the placement
// SetOuterGeometry asked for, or for Qt and the window system to show it.
bool OuterGeometrySettled(const QWidget* window);
// Set on a window while it is resized to finish its placement.
inline constexpr char kPlacingProperty[] = "xinglanPlacing";

}  // namespace xinglan
