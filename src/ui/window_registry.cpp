#include "ui/window_registry.h"

#include "ui/proportional_layout.h"
#include "ui/windows.h"

namespace xinglan {

WindowRegistry::WindowRegistry() : layout(std::make_unique<ProportionalLayout>()) {}

WindowRegistry::~WindowRegistry() = default;

void WindowRegistry::DestroyWindows() {
    // Dialogs and windows that others may refer to go first.
    delete update.data();
    delete torrent.data();
    delete library.data();
    delete records.data();
    delete core.data();
    layout.reset();
    delete player.data();
}

}  // namespace xinglan
