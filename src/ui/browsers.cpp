/*
 * Makes the browsers' profile from `path` on the first Profile() call and keeps it until its owner
 * resets it.
 */
#include "ui/browsers.h"

#include <QWebEngineProfile>

#include "platform/browsers.h"
#include "playback/page_driver.h"

namespace xinglan {

Browsers::Browsers() = default;

Browsers::~Browsers() = default;

QWebEngineProfile* Browsers::Profile() {
    if (!profile) profile = MakeBrowserProfile(path);
    return profile.get();
}

}  // namespace xinglan
