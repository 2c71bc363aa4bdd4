#include "ui/proportional_layout.h"

#include <QEvent>
#include <QResizeEvent>

#include "platform/window_placement.h"

namespace xinglan {

namespace {
LayoutRect ToLayoutRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
}  // namespace

ProportionalLayout::ProportionalLayout() = default;

ProportionalLayout::~ProportionalLayout() {
    if (host_) host_->removeEventFilter(this);
}

void ProportionalLayout::RegisterForLayout(QWidget* control, LayoutFlags flags) {
    if (!control) return;
    QWidget* parent = control->parentWidget();
    if (!host_ && parent && parent->isWindow()) {
        host_ = parent;
        host_->installEventFilter(this);
        laidOutFor_ = host_->size();
    }
    controls_.emplace_back(control);
    ratios_.Register(ToLayoutRect(control->geometry()), flags);
}

std::vector<LayoutRect> ProportionalLayout::CurrentRects() const {
    std::vector<LayoutRect> rects;
    rects.reserve(controls_.size());
    for (const auto& c : controls_) rects.push_back(c ? ToLayoutRect(c->geometry()) : LayoutRect{});
    return rects;
}

bool ProportionalLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        // The controls still stand where the old size put them: take the
        // fractions from that layout, then lay them out for the new size.
        // The old size is the one they were laid out for: the window system
        // may report a resize the widget has already had (at a fractional
        // display scale it does), and its old size would scale them twice.
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize old = laidOutFor_.isValid() ? laidOutFor_ : resize->oldSize();
        if (resize->size() == old) return QObject::eventFilter(watched, event);
        laidOutFor_ = resize->size();
        // The window system's frame arriving shrinks the client area the
        // controls were placed in; they stay where they were placed.
        if (host_->property(kPlacingProperty).toBool()) {
            placed_.clear();
            return QObject::eventFilter(watched, event);
        }
        // Controls still where this layout put them keep the fractions they
        // were put there by, unrounded: a run of sizes (a drag, or sizes the
        // window system passes through on the way to the one asked for) would
        // otherwise wear them down a pixel a step.
        const std::vector<LayoutRect> now = CurrentRects();
        if (now != placed_ || !ratios_.HasRatios()) ratios_.TakeRatios({old.width(), old.height()}, now);
        const std::vector<LayoutRect> placed =
            ratios_.Apply({resize->size().width(), resize->size().height()});
        for (std::size_t i = 0; i < placed.size() && i < controls_.size(); ++i) {
            if (!controls_[i]) continue;
            const LayoutRect& r = placed[i];
            controls_[i]->setGeometry(r.left, r.top, r.width(), r.height());
        }
        placed_ = CurrentRects();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace xinglan
