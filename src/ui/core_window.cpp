#include "ui/core_window.h"

#include <QCheckBox>
#include <QMessageBox>

#include "net/sites.h"
#include "platform/qt_text.h"
#include "platform/skin.h"
#include "ui/controls.h"
#include "platform/window_placement.h"

namespace xinglan {

CoreWindow::CoreWindow(const Sites& sites, ProgramState& state)
    : QWidget(nullptr), sites_(sites), state_(state) {
    setObjectName(QStringLiteral("CoreWindow"));
    setWindowTitle(Ui("核心"));
    SetOuterGeometry(this, {50, 50, 96, 122});

    const CoreTable cores = CloudCores(sites_);
    for (int i = 0; i < kCoreCount; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const std::string name = "选择框" + std::to_string(i + 1);
        coreBoxes_[row] = MakeCheckBox(this, name.c_str(), {0, 24 * i, 104, 24},
                                       FromGbk(cores[row].displayName), state_.cores[row]);
    }

    // Event bindings: each click chooses a core by the rules of
    // playback/cloud_core.h, asking before the first core is left, and hides
    // the window.
    for (int i = 0; i < kCoreCount; ++i) {
        QCheckBox* box = coreBoxes_[static_cast<std::size_t>(i)];
        // Whatever turns a box on or off (a click toggles it before the
        // click handler runs) is the choice from then on.
        connect(box, &QCheckBox::toggled, this,
                [this, i](bool on) { state_.cores[static_cast<std::size_t>(i)] = on; });
        connect(box, &QCheckBox::clicked, this, [this, i] { OnCoreBoxClicked(i); });
    }
}

void CoreWindow::ShowCaptions() {
    const CoreTable cores = CloudCores(sites_);
    for (std::size_t row = 0; row < coreBoxes_.size(); ++row) coreBoxes_[row]->setText(FromGbk(cores[row].displayName));
}

void CoreWindow::OnCoreBoxClicked(int clicked) {
    CoreCaptions captions;
    for (int i = 0; i < kCoreCount; ++i) captions[i] = ToGbk(coreBoxes_[static_cast<std::size_t>(i)]->text());
    const CoreStates after = ChooseCore(States(), clicked, captions, [this](const std::string& question) {
        QMessageBox box(QMessageBox::NoIcon, QString(), FromGbk(question), QMessageBox::Ok | QMessageBox::Cancel,
                        this);
        return box.exec() == QMessageBox::Ok;
    });
    state_.cores = after;
    for (int i = 0; i < kCoreCount; ++i) coreBoxes_[static_cast<std::size_t>(i)]->setChecked(after[i]);
    hide();
}

CoreStates CoreWindow::States() const { return state_.cores; }

void CoreWindow::OnCreated() { ApplyVisualStyle(this, kWindowsVisualStyle); }

CoreWindow::~CoreWindow() = default;

}  // namespace xinglan
