#include "ui/app_context.h"

#include <QWebEngineProfile>
#include <cstdio>
#include <cstdlib>

#include "platform/browsers.h"
#include "records/record_store.h"
#include "ui/proportional_layout.h"
#include "playback/page_driver.h"
#include "ui/windows.h"

namespace xinglan {

AppContext::AppContext()
    : buildSites(DefaultSites()), sites(DefaultSites()), layout(std::make_unique<ProportionalLayout>()), endProcess([](int code) {
          std::fflush(nullptr);
          std::_Exit(code);
      }) {}

AppContext::~AppContext() {
    // Dialogs and windows that others may refer to go first.
    delete update.data();
    delete torrent.data();
    delete library.data();
    delete records.data();
    delete core.data();
    layout.reset();
    delete player.data();
    // Its pages went with the windows.
    browserProfile.reset();
}

RecordStore& AppContext::Records() {
    if (!recordStore) {
        recordStore = std::make_unique<RecordStore>(recordsPath);
        recordStore->SaveSoonAfterChanges(kRecordsSaveDelay);
    }
    return *recordStore;
}

QWebEngineProfile* AppContext::BrowserProfile() {
    if (!browserProfile) browserProfile = MakeBrowserProfile(browserPath);
    return browserProfile.get();
}

}  // namespace xinglan
