#pragma once
// Program-wide state, created before the first window and destroyed at exit.
// Windows receive it at construction; tests build their own with loopback
// Sites and a temporary records path.

#include "net/sites.h"

#include <QPointer>

#include <filesystem>
#include <memory>

namespace xinglan {

class PageDriver;
class ProportionalLayout;
class PlayerWindow;
class LibraryWindow;
class CoreWindow;
class RecordsWindow;
class TorrentWindow;
class UpdateWindow;

struct AppContext {
    Sites sites;
    std::filesystem::path recordsPath;

    std::unique_ptr<PageDriver> pageDriver;
    std::unique_ptr<ProportionalLayout> layout;

    // Every window exists at most once; these track the one instance.
    QPointer<PlayerWindow> player;
    QPointer<CoreWindow> core;
    QPointer<RecordsWindow> records;
    QPointer<LibraryWindow> library;
    QPointer<TorrentWindow> torrent;
    QPointer<UpdateWindow> update;

    AppContext();
    ~AppContext();
};

}  // namespace xinglan
