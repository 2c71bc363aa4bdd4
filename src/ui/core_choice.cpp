/*
 * Binds each of the Core window's check boxes so that a click gathers every box's state and
 * caption, lets ChooseCore work out the new states (asking through an OK/Cancel box when it needs
 * to), writes them back to the boxes and hides the window.
 */
#include "ui/core_choice.h"

#include <QCheckBox>
#include <QMessageBox>

#include "platform/qt_text.h"
#include "playback/cloud_core.h"
#include "ui/core_window.h"

namespace xinglan {
namespace {

void OnCoreBoxClicked(CoreWindow* window, int clicked) {
    CoreStates states{};
    CoreCaptions captions;
    for (int i = 0; i < kCoreCount; ++i) {
        const QCheckBox* box = window->coreBoxes[static_cast<std::size_t>(i)];
        // The clicked box is read after the click has already toggled it.
        states[i] = box->isChecked();
        captions[i] = ToGbk(box->text());
    }
    const CoreStates after = ChooseCore(states, clicked, captions, [window](const std::string& question) {
        QMessageBox box(QMessageBox::NoIcon, QString(), FromGbk(question),
                        QMessageBox::Ok | QMessageBox::Cancel, window);
        // Any answer but OK counts as no.
        return box.exec() == QMessageBox::Ok;
    });
    for (int i = 0; i < kCoreCount; ++i) window->coreBoxes[static_cast<std::size_t>(i)]->setChecked(after[i]);
    window->hide();
}

}  // namespace

void BindCoreChoice(CoreWindow* window) {
    for (int i = 0; i < kCoreCount; ++i) {
        QObject::connect(window->coreBoxes[static_cast<std::size_t>(i)], &QCheckBox::clicked, window,
                         [window, i] { OnCoreBoxClicked(window, i); });
    }
}

}  // namespace xinglan
