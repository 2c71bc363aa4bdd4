/*
 * Keeps, for each registered control, its flags and first rectangle. Before a resize it takes each
 * control's position and size as float fractions of the client area, and after the resize it turns
 * them back into rectangles, keeping the registered value for any part whose flag is off.
 * TakeRatios must succeed once before Apply returns anything.
 */
#include "ui/layout_ratios.h"

#include <cmath>

namespace xinglan {

std::size_t LayoutRatios::Register(LayoutRect current, LayoutFlags flags) {
    flags_.push_back(flags);
    initialRect_.push_back(current);
    return flags_.size() - 1;
}

void LayoutRatios::TakeRatios(LayoutSize client, const std::vector<LayoutRect>& current) {
    // A rectangle count that differs from the number of entries also leaves the old ratios
    // untouched.
    if (client.width <= 0 || current.size() != flags_.size()) return;
    leftRatio_.clear();
    topRatio_.clear();
    widthRatio_.clear();
    heightRatio_.clear();
    // Single precision, each quotient rounded to float as it is stored.
    const float w = static_cast<float>(client.width);
    const float h = static_cast<float>(client.height);
    for (const LayoutRect& r : current) {
        leftRatio_.push_back(static_cast<float>(r.left) / w);
        topRatio_.push_back(static_cast<float>(r.top) / h);
        widthRatio_.push_back(static_cast<float>(r.width()) / w);
        heightRatio_.push_back(static_cast<float>(r.height()) / h);
    }
}

std::vector<LayoutRect> LayoutRatios::Apply(LayoutSize client) const {
    std::vector<LayoutRect> out;
    if (leftRatio_.empty()) return out;
    const auto scaled = [](int extent, float ratio) {
        // Example: width 800 and ratio 0.3f (slightly above 0.3) give floor(240.0000095), which is
        // 240.
        return static_cast<int>(std::floor(static_cast<double>(extent) * static_cast<double>(ratio)));
    };
    out.reserve(flags_.size());
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        const LayoutFlags& f = flags_[i];
        const LayoutRect& init = initialRect_[i];
        const int x = f.scaleLeft ? scaled(client.width, leftRatio_[i]) : init.left;
        const int y = f.scaleTop ? scaled(client.height, topRatio_[i]) : init.top;
        const int width = f.scaleWidth ? scaled(client.width, widthRatio_[i]) : init.width();
        const int height = f.scaleHeight ? scaled(client.height, heightRatio_[i]) : init.height();
        // Right and bottom are rebuilt from the new origin, so a control with a fixed width still
        // moves with a scaled left.
        out.push_back({x, y, x + width, y + height});
    }
    return out;
}

}  // namespace xinglan
