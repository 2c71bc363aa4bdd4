#include "ui/core_window.h"

#include <QCheckBox>

#include "ui/app_context.h"
#include "platform/qt_text.h"
#include "platform/skin.h"
#include "ui/controls.h"
#include "ui/core_choice.h"
#include "platform/window_placement.h"

namespace xinglan {

CoreWindow::CoreWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
    setObjectName(QStringLiteral("CoreWindow"));
    setWindowTitle(Ui("核心"));
    SetOuterGeometry(this, {50, 50, 96, 122});

    const char* names[] = {"选择框1", "选择框2", "选择框3", "选择框4", "选择框5"};
    const char* captions[] = {"星澜云点播", "青石云点播", "流萤云点播", "远帆云点播", "松涛云点播"};
    for (int i = 0; i < 5; ++i)
        coreBoxes[static_cast<std::size_t>(i)] =
            MakeCheckBox(this, names[i], {0, 24 * i, 104, 24}, Ui(captions[i]), i == 0);

    // Event bindings.
    BindCoreChoice(this);
}

void CoreWindow::OnCreated() { ApplyVisualStyle(this, kWindowsVisualStyle); }

CoreWindow::~CoreWindow() = default;

}  // namespace xinglan
