#pragma once
// The Core window: the chooser of the cloud core that plays links.

#include <QWidget>
#include <array>

class QCheckBox;

namespace xinglan {

struct AppContext;

class CoreWindow : public QWidget {
    Q_OBJECT
public:
    explicit CoreWindow(AppContext& ctx);
    ~CoreWindow() override;
    void OnCreated();

    // 选择框1 .. 选择框5, in core row order.
    std::array<QCheckBox*, 5> coreBoxes;

private:
    AppContext& ctx_;
};

}  // namespace xinglan
