#include "ui/shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <optional>
#include <utility>

#include "net/site_store.h"
#include "ui/app_context.h"
#include "ui/proportional_layout.h"
#include "platform/browser_handle.h"
#include "platform/browsers.h"
#include "platform/qt_text.h"
#include "platform/single_instance.h"
#include "platform/skin.h"
#include "platform/wait.h"
#include "platform/work_pool.h"
#include "playback/page_driver.h"
#include "playback/play.h"
#include "ui/play_flow.h"
#include "ui/records_flow.h"
#include "ui/update_flow.h"
#include "ui/what_plays_flow.h"
#include "ui/windows.h"
#include "platform/window_placement.h"

namespace xinglan {

namespace {

BrowserHandle PlayerBrowser(const WindowRegistry& windows) {
    return windows.player ? windows.player->Browser() : BrowserHandle{};
}

void HidePlayerScrollbars(const WindowRegistry& windows, Browsers& browsers) {
    if (browsers.pageDriver) browsers.pageDriver->HidePageScrollbars(PlayerBrowser(windows));
}

void LoadInPlayerBrowser(AppContext& ctx, const std::string& address) {
    if (ctx.windows.player) ctx.windows.player->LoadInPlayerBrowser(address);
}

}  // namespace

void BindPlayerWindowEvents(AppContext& ctx, PlayerWindow* player) {
    AppContext* c = &ctx;
    QObject::connect(player, &PlayerWindow::bestSizePressed, player,
                     [c] { BestSize(c->windows, c->browsers); });
    QObject::connect(player, &PlayerWindow::filmSearchPressed, player, [c] { ShowLibraryWindow(*c); });
    QObject::connect(player, &PlayerWindow::forumPressed, player, [c] {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(c->program.sites.forumPage)));
    });
    QObject::connect(player, &PlayerWindow::coreChoicePressed, player, [c] { ShowCoreWindow(*c); });
    QObject::connect(player, &PlayerWindow::othersWatchPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->program.sites.core3Operator + "/xlzm/djks.html"); });
    QObject::connect(player, &PlayerWindow::recordsPressed, player, [c] { ShowRecordsWindow(*c); });
    QObject::connect(player, &PlayerWindow::appsPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->program.sites.core3Operator + "/Apps.html"); });
    QObject::connect(player, &PlayerWindow::moved, player, [c] { DockRecordsWindow(c->windows); });
    // The process ends inside the shutdown sequence; when it does not (a test
    // stands in for the end), the window stays as it is.
    QObject::connect(player, &PlayerWindow::closeRequested, player, [c] { RunShutdownSequence(*c); });
}

void RunStartupSequence(AppContext& ctx) {
    EnsureCoreWindow(ctx);
    EnsureRecordsWindow(ctx);
    // The user's records show before anything slow (the page load, the
    // notice page) can make them look lost.
    LoadRecords(ctx.recordsHome);
    if (!ctx.windows.player) return;
    // Registered before the first wait: a resize from then on, even during
    // the version check, keeps the controls in proportion.
    ctx.windows.player->RegisterControls(*ctx.windows.layout);
    AttachSkin(kProgramSkin);
    // The player browser goes on loading the first core's page meanwhile.
    Wait(2000);
    if (!ctx.windows.player) return;
    HidePlayerScrollbars(ctx.windows, ctx.browsers);
    if (ctx.browsers.pageDriver) {
        ctx.browsers.pageDriver->AttachBrowser(PlayerBrowser(ctx.windows));
        ctx.browsers.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    }
    AppContext* c = &ctx;
    CheckForUpdate(ctx, [c] {
        c->program.startupDone = true;
        if (std::optional<std::string> link = std::exchange(c->program.outsideLink, std::nullopt))
            TakeOutsideLink(*c, std::move(*link));
    });
}

void TakeOutsideLink(AppContext& ctx, std::string link) {
    // While an update replaces the program its Player window stays hidden.
    if (!ctx.windows.player || ctx.windows.update) return;
    PlayerWindow* player = ctx.windows.player;
    if (player->isMinimized()) player->showNormal();
    player->show();
    player->raise();
    player->activateWindow();
    if (link.empty()) return;
    if (!ctx.program.startupDone) {
        ctx.program.outsideLink = std::move(link);
        return;
    }
    SetLinkBoxText(ctx.windows, link);
    PlayLink(ctx);
}

void RunShutdownSequence(AppContext& ctx, bool ask) {
    // Asked for again while it runs (a close or a signal during the nested
    // waits of the save's message or the profile's end): the first one
    // finishes, and the process ends only once the profile is closed.
    static bool running = false;
    if (running) return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    // A start from now on waits for this program to end, so it reads the
    // records as saved here.
    SingleInstance::SetEnding(true);
    SaveRecords(ctx.recordsHome, ask);
    EndBrowsers(ctx.windows, ctx.browsers);
    // A mirror chosen moments ago is on disk for the next start.
    FlushMirrorChoices();
    // The handlers' work still out is told to stop and waited for: its
    // requests end at the stop.
    DrainSharedWork();
    ctx.program.endProcess(0);
}

void EndBrowsers(WindowRegistry& windows, Browsers& browsers) {
    // The pages go first: a profile ends only once nothing uses it.
    if (PlayerWindow* p = windows.player) p->EndBrowsers();
    EndBrowserProfile(std::move(browsers.profile), kBrowserEndLimitMs);
}

void MakeBrowsersAgain(AppContext& ctx) {
    PlayerWindow* player = ctx.windows.player;
    if (!player || player->playerBrowser()) return;
    player->MakeBrowsers();
    // The new player browser's watch is followed as the first one was.
    BindWhatPlays(ctx.windows, ctx.recordsHome, player);
    if (ctx.browsers.pageDriver) ctx.browsers.pageDriver->AttachBrowser(PlayerBrowser(ctx.windows));
    // The first page's time, as at start-up, before it is cropped.
    QTimer::singleShot(2000, player, [c = &ctx] {
        HidePlayerScrollbars(c->windows, c->browsers);
        if (c->browsers.pageDriver) c->browsers.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    });
}

void BestSize(WindowRegistry& windows, Browsers& browsers) {
    PlayerWindow* player = windows.player;
    if (!player) return;
    const QRect outer = OuterGeometry(player);
    SetOuterGeometry(player, {outer.left(), outer.top(), outer.width(), 665});
    SetOuterGeometry(player, {outer.left(), outer.top(), 992, 665});
    Wait(300);
    if (browsers.pageDriver) browsers.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    Wait(500);
    HidePlayerScrollbars(windows, browsers);
}

QRect DockedRecordsGeometry(const QRect& playerOuter, const QRect& recordsOuter, int screenHeight) {
    return {playerOuter.left() - recordsOuter.width(), screenHeight - recordsOuter.height() - 50,
            recordsOuter.width(), recordsOuter.height()};
}

void DockRecordsWindow(const WindowRegistry& windows) {
    if (!windows.player || !windows.records) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    SetOuterGeometry(windows.records, DockedRecordsGeometry(OuterGeometry(windows.player),
                                                            OuterGeometry(windows.records), screenHeight));
}

void RepairPlayerWindow(const WindowRegistry& windows) {
    const auto answer = QMessageBox::question(
        windows.library, Ui("警告"),
        Ui("此功能只有在窗口组件消失不见或者将播放窗口最小化然后放大白屏的时候才能使用"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || !windows.player) return;
    windows.player->RestoreLayout();
}

}  // namespace xinglan
