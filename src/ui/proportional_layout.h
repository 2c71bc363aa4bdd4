#pragma once
// The layout registry of the Player window: registered controls keep their
// position and size as the same fraction of the host window's client area.
// The host is the top-level parent of the first control registered.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/layout_ratios.h"

namespace xinglan {

class ProportionalLayout : public QObject {
    Q_OBJECT
public:
    ProportionalLayout();
    ~ProportionalLayout() override;

    // Appends `control`; the first control whose parent is a top-level
    // window makes that window the host.
    void RegisterForLayout(QWidget* control, LayoutFlags flags = {});

    QWidget* host() const { return host_; }
    const LayoutRatios& ratios() const { return ratios_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<LayoutRect> CurrentRects() const;

    QPointer<QWidget> host_;
    // The host's size the controls were last laid out for.
    QSize laidOutFor_;
    // Where the controls stood after the last layout; empty when the
    // fractions are to be taken afresh.
    std::vector<LayoutRect> placed_;
    std::vector<QPointer<QWidget>> controls_;
    LayoutRatios ratios_;
};

}  // namespace xinglan
