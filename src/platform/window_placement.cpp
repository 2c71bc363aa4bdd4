#include "platform/window_placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <deque>

#include "platform/window_frame.h"

namespace xinglan {

namespace {
// The frame that Qt itself has seen around `window`; it keeps it after the
// window is hidden.
QMargins QtFrame(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// A window not framed yet gets its frame some time after it is shown, and
// Qt tells no event when it comes. Until then the keeper holds the outer
// rectangle asked for, looks for the frame while the window is shown, and
// lays the window out again as soon as the frame is known. It also keeps
// the last frame the window system told, for while the window is hidden.
class OuterGeometryKeeper : public QObject {
public:
    explicit OuterGeometryKeeper(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        poll_.setInterval(20);
        connect(&poll_, &QTimer::timeout, this, [this] { Apply(); });
        confirm_.setInterval(20);
        connect(&confirm_, &QTimer::timeout, this, [this] { CheckPlaced(); });
    }
    void Hold(QRect outer) {
        target_ = outer;
        pending_ = true;
        if (window_->isVisible()) Watch();
    }
    void Drop() {
        pending_ = false;
        poll_.stop();
    }
    bool Pending() const { return pending_; }
    QRect Target() const { return target_; }

    // Lays the window out for `outer` around a known frame.
    void Place(QRect outer, QMargins frame) {
        if (asked_.isValid() && asked_ != outer) {
            earlier_.push_front(asked_);
            if (earlier_.size() > 4) earlier_.pop_back();
        }
        reasked_ = 0;
        sinceAskedAgain_.invalidate();
        asked_ = outer;
        askedClient_ = outer.marginsRemoved(frame);
        window_->setGeometry(askedClient_);
        // A move alone is sent with the size Qt last heard of, which may be
        // older than the size asked for last; then ask for all of it.
        QWindow* handle = window_->windowHandle();
        if (handle && window_->isVisible() && handle->geometry() != askedClient_) handle->setGeometry(askedClient_);
        if (window_->isVisible()) Confirm();
    }
    // Until both Qt and the window system show the window where it was
    // last asked to, that request stands: either may still tell an older
    // geometry for a moment.
    std::optional<QRect> Unconfirmed() {
        if (!confirm_.isActive()) return std::nullopt;
        if (!Caught() && !Overruled()) return asked_;
        confirm_.stop();
        return std::nullopt;
    }
    // The frame as far as it is known: what the window system says now, or
    // else the last it said (hidden, or shown again and not yet taken in by
    // the manager, which will frame it as before); nothing before the first
    // frame. Qt's own idea serves only where the window system cannot be
    // asked, because Qt may lose the frame for a moment just after a window
    // is shown again.
    std::optional<QMargins> Frame() {
        const FrameAnswer answer = AskWindowFrame(window_);
        if (answer.margins) {
            last_ = answer.margins;
            return last_;
        }
        if (answer.asked) return last_;
        const QMargins qt = QtFrame(window_);
        if (qt.isNull()) return std::nullopt;
        return qt;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Moved or resized from elsewhere in the program: that stands.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !event->spontaneous() &&
            window_->geometry() != askedClient_)
            confirm_.stop();
        if (event->type() == QEvent::Show) {
            if (pending_)
                Watch();
            else if (asked_.isValid())
                ShownAgain();
        }
        return false;
    }

private:
    void Watch() {
        shown_.start();
        poll_.start();
    }
    // Until the window system shows the window where it was asked, or
    // plainly somewhere else, the request stands for OuterGeometry.
    void Confirm() {
        confirming_.start();
        confirm_.start();
    }
    // A window placed while hidden: Qt may not send what it believes the
    // window already has, and what the manager takes in on mapping can be
    // older; ask once more now that it is mapped.
    void ShownAgain() {
        AskAgain();
        Confirm();
    }
    void AskAgain() {
        if (QWindow* handle = window_->windowHandle()) {
            if (handle->geometry() == askedClient_) handle->setGeometry(askedClient_.translated(1, 0));
            handle->setGeometry(askedClient_);
        }
    }
    bool Caught() const {
        if (window_->geometry() != askedClient_) return false;
        if (!AskWindowFrame(window_).asked) return true;
        const std::optional<QRect> onScreen = FramedRectOnScreen(window_);
        return onScreen && *onScreen == asked_;
    }
    // Where Qt and the window system agree the window is, when that is not
    // where it was last asked to be.
    std::optional<QRect> AgreedElsewhere() const {
        if (window_->geometry() == askedClient_ || !last_) return std::nullopt;
        const std::optional<QRect> onScreen = FramedRectOnScreen(window_);
        if (!onScreen || *onScreen == asked_ || *onScreen != window_->geometry().marginsAdded(*last_))
            return std::nullopt;
        return onScreen;
    }
    // One of the program's own earlier requests, landing late: a window
    // moved just as it was mapped is taken in where it was asked before.
    // Asked again, it has a while to land before it counts as overruled.
    bool Late(QRect where) const {
        if (std::find(earlier_.begin(), earlier_.end(), where) == earlier_.end()) return false;
        return reasked_ < kAsksAgain || sinceAskedAgain_.elapsed() < kLandsWithinMs;
    }
    // Anywhere else, the user or the manager moved the window since, and
    // that stands.
    bool Overruled() const {
        const std::optional<QRect> where = AgreedElsewhere();
        return where && !Late(*where);
    }
    void CheckPlaced() {
        if (!window_->isVisible() || pending_ || confirming_.elapsed() > kConfirmMs) {
            confirm_.stop();
            return;
        }
        if (Caught() || Overruled()) {
            confirm_.stop();
            return;
        }
        const std::optional<QRect> where = AgreedElsewhere();
        if (where && Late(*where) && reasked_ < kAsksAgain &&
            (!sinceAskedAgain_.isValid() || sinceAskedAgain_.elapsed() >= kLandsWithinMs / 2)) {
            ++reasked_;
            sinceAskedAgain_.start();
            AskAgain();
        }
    }
    void Apply() {
        if (!pending_ || !window_->isVisible()) {
            poll_.stop();
            return;
        }
        if (const std::optional<QMargins> frame = Frame()) {
            Drop();
            // Finishing the placement asked for, not a resize by the user:
            // a proportional layout takes it as its starting size.
            window_->setProperty(kPlacingProperty, true);
            Place(target_, *frame);
            window_->setProperty(kPlacingProperty, false);
        } else if (shown_.elapsed() > 3000) {
            Drop();  // no frame at all: client and outer agree
        }
    }

    QWidget* window_;
    QRect target_;
    bool pending_ = false;
    // A loaded machine may take seconds to map and frame a window.
    static constexpr int kConfirmMs = 5000;
    static constexpr int kAsksAgain = 3;
    static constexpr int kLandsWithinMs = 1000;
    QRect asked_;
    QRect askedClient_;
    std::deque<QRect> earlier_;
    int reasked_ = 0;
    QElapsedTimer sinceAskedAgain_;
    QElapsedTimer confirming_;
    QTimer confirm_;
    std::optional<QMargins> last_;
    QElapsedTimer shown_;
    QTimer poll_;
};

OuterGeometryKeeper* KeeperOf(const QWidget* window) {
    return window->findChild<OuterGeometryKeeper*>(QString(), Qt::FindDirectChildrenOnly);
}
}  // namespace

void SetOuterGeometry(QWidget* window, QRect outer) {
    OuterGeometryKeeper* keeper = KeeperOf(window);
    if (!keeper) keeper = new OuterGeometryKeeper(window);
    // The same frame that OuterGeometry counts, shown or hidden, so that
    // reading and setting back never changes the size.
    if (const std::optional<QMargins> frame = keeper->Frame()) {
        keeper->Drop();
        keeper->Place(outer, *frame);
        return;
    }
    // Never framed yet: Qt places the frame's corner, and the size is
    // finished once the frame is known.
    keeper->Hold(outer);
    window->resize(outer.size());
    window->move(outer.topLeft());
}

bool OuterGeometrySettled(const QWidget* window) {
    OuterGeometryKeeper* keeper = KeeperOf(window);
    return !keeper || (!keeper->Pending() && !keeper->Unconfirmed());
}

QRect OuterGeometry(const QWidget* window) {
    // Until the frame is known and the window laid out for it, what was
    // asked for stands: Qt's idea of the frame may come before the layout.
    OuterGeometryKeeper* keeper = KeeperOf(window);
    if (!keeper) return window->frameGeometry();
    if (keeper->Pending()) return keeper->Target();
    if (const std::optional<QRect> asked = keeper->Unconfirmed()) return *asked;
    if (const std::optional<QMargins> frame = keeper->Frame()) return window->geometry().marginsAdded(*frame);
    return window->frameGeometry();
}

}  // namespace xinglan
