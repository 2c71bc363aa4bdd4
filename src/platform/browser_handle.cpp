/*
 * Gives each embedded browser view a numeric handle, kept as a property on the view, and maps
 * handles back to live views through a UI-thread registry; a view's destroyed signal erases its
 * entry, so its handle then resolves to null.
 */
#include "platform/browser_handle.h"

#include <QWebEngineView>
#include <unordered_map>

namespace xinglan {

namespace {
// Browsers live on the UI thread only, so the registry needs no lock.
std::unordered_map<std::uint64_t, QPointer<QWebEngineView>>& Registry() {
    static std::unordered_map<std::uint64_t, QPointer<QWebEngineView>> registry;
    return registry;
}
constexpr const char* kHandleProperty = "xinglanBrowserHandle";
}  // namespace

BrowserHandle BrowserHandleOf(QWebEngineView* view) {
    if (!view) return {};
    const QVariant existing = view->property(kHandleProperty);
    if (existing.isValid()) return {existing.toULongLong()};
    static std::uint64_t next = 0;
    // Pre-increment makes the first id 1, and ids only grow, so no two views ever share one.
    const std::uint64_t id = ++next;
    view->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(id));
    Registry()[id] = view;
    QObject::connect(view, &QObject::destroyed, [id] { Registry().erase(id); });
    return {id};
}

QWebEngineView* BrowserFromHandle(BrowserHandle handle) {
    const auto it = Registry().find(handle.id);
    return it == Registry().end() ? nullptr : it->second.data();
}

}  // namespace xinglan
