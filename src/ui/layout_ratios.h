#pragma once
// The Player window keeps its registered controls in proportion to its client
// area. This is the arithmetic only (no toolkit): the fractions are taken from
// the layout just before a resize and applied just after it. The window side
// (ui/proportional_layout.h) feeds it the toolkit's sizes and rectangles.

#include <cstdint>
#include <optional>
#include <vector>

namespace xinglan {

// left, top, right, bottom in pixels, relative to the host's client area.
struct LayoutRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct LayoutSize {
    int width = 0, height = 0;
};

// Which values follow the client area (true) and which keep the registered
// value; every flag a caller omits is true.
struct LayoutFlags {
    bool scaleLeft = true, scaleTop = true, scaleWidth = true, scaleHeight = true;
};

class LayoutRatios {
public:
    // Appends an entry for a control now at `current`; returns its index.
    std::size_t Register(LayoutRect current, LayoutFlags flags = {});
    std::size_t size() const { return flags_.size(); }

    // Before a size change: rebuilds every ratio from the controls' current
    // rectangles (one per entry, in entry order). A client of width 0 (or a
    // size not yet known) leaves the ratios as they are.
    void TakeRatios(LayoutSize client, const std::vector<LayoutRect>& current);
    bool HasRatios() const { return !leftRatio_.empty(); }

    // After a size change: each control's new rectangle, in entry order;
    // empty when no ratios have been taken yet. Products are floored.
    std::vector<LayoutRect> Apply(LayoutSize client) const;

private:
    std::vector<LayoutFlags> flags_;
    std::vector<LayoutRect> initialRect_;
    std::vector<float> leftRatio_, topRatio_, widthRatio_, heightRatio_;
};

}  // namespace xinglan
