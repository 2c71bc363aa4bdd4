#pragma once
// The one instance of each window (ui/windows.h makes them) and the
// proportional layout their controls are registered with.

#include <QPointer>
#include <memory>

namespace xinglan {

class ProportionalLayout;
class PlayerWindow;
class LibraryWindow;
class CoreWindow;
class RecordsWindow;
class TorrentWindow;
class UpdateWindow;

struct WindowRegistry {
    std::unique_ptr<ProportionalLayout> layout;

    // Every window exists at most once; these track the one instance.
    QPointer<PlayerWindow> player;
    QPointer<CoreWindow> core;
    QPointer<RecordsWindow> records;
    QPointer<LibraryWindow> library;
    QPointer<TorrentWindow> torrent;
    QPointer<UpdateWindow> update;

    // An empty layout registry.
    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;
    // Destroys the windows that still exist, the Player window last: the
    // others may refer to it, and the layout goes before it.
    void DestroyWindows();
};

}  // namespace xinglan
