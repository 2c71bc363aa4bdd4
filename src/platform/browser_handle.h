#pragma once
// Handles of embedded browsers for the Qt-free page operations. A view gets
// its handle on first use; once the view is destroyed its handle resolves to
// nothing, and handles are never reused.

#include <QPointer>

#include "playback/page_driver.h"

class QWebEngineView;

namespace xinglan {

BrowserHandle BrowserHandleOf(QWebEngineView* view);
// The live view behind `handle`, or null when it is gone or never existed.
QWebEngineView* BrowserFromHandle(BrowserHandle handle);

}  // namespace xinglan
