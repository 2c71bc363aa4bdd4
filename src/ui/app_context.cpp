#include "ui/app_context.h"

#include <QWebEngineProfile>

namespace xinglan {

AppContext::AppContext() = default;

AppContext::~AppContext() {
    // The windows go before the sessions they show and before the profile
    // their pages are made in.
    windows.DestroyWindows();
    // Its pages went with the windows.
    browsers.profile.reset();
    // A worker's answer still on its way finds the context gone from here
    // on, before any part ends.
    program.alive.reset();
}

}  // namespace xinglan
