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

BrowserHandle PlayerBrowser(AppContext& ctx) {
    return ctx.windows.player ? ctx.windows.player->Browser() : BrowserHandle{};
}

void HidePlayerScrollbars(AppContext& ctx) {
    if (ctx.browsers.pageDriver) ctx.browsers.pageDriver->HidePageScrollbars(PlayerBrowser(ctx));
}

void LoadInPlayerBrowser(AppContext& ctx, const std::string& address) {
    if (ctx.windows.player) ctx.windows.player->LoadInPlayerBrowser(address);
}

}  // namespace

void BindPlayerWindowEvents(AppContext& ctx, PlayerWindow* player) {
    AppContext* c = &ctx;
    QObject::connect(player, &PlayerWindow::bestSizePressed, player, [c] { BestSize(*c); });
    QObject::connect(player, &PlayerWindow::filmSearchPressed, player, [c] { ShowLibraryWindow(*c); });
    QObject::connect(player, &PlayerWindow::forumPressed, player,
                     [c] { QDesktopServices::openUrl(QUrl(QString::fromStdString(c->program.sites.forumPage))); });
    QObject::connect(player, &PlayerWindow::coreChoicePressed, player, [c] { ShowCoreWindow(*c); });
    QObject::connect(player, &PlayerWindow::othersWatchPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->program.sites.core3Operator + "/xlzm/djks.html"); });
    QObject::connect(player, &PlayerWindow::recordsPressed, player, [c] { ShowRecordsWindow(*c); });
    QObject::connect(player, &PlayerWindow::appsPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->program.sites.core3Operator + "/Apps.html"); });
    QObject::connect(player, &PlayerWindow::moved, player, [c] { DockRecordsWindow(*c); });
    // The process ends inside the shutdown sequence; when it does not (a test
    // stands in for the end), the window stays as it is.
    QObject::connect(player, &PlayerWindow::closeRequested, player, [c] { RunShutdownSequence(*c); });
}

void RunStartupSequence(AppContext& ctx) {
    EnsureCoreWindow(ctx);
    EnsureRecordsWindow(ctx);
    // The user's records show before anything slow (the page load, the
    // notice page) can make them look lost.
    LoadRecords(ctx);
    if (!ctx.windows.player) return;
    // Registered before the first wait: a resize from then on, even during
    // the version check, keeps the controls in proportion.
    ctx.windows.player->RegisterControls(*ctx.windows.layout);
    AttachSkin(kProgramSkin);
    // The player browser goes on loading the first core's page meanwhile.
    Wait(2000);
    if (!ctx.windows.player) return;
    HidePlayerScrollbars(ctx);
    if (ctx.browsers.pageDriver) {
        ctx.browsers.pageDriver->AttachBrowser(PlayerBrowser(ctx));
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
    SetLinkBoxText(ctx, link);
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
    SaveRecords(ctx, ask);
    EndBrowsers(ctx);
    // A mirror chosen moments ago is on disk for the next start.
    FlushMirrorChoices();
    // The handlers' work still out is told to stop and waited for: its
    // requests end at the stop.
    DrainSharedWork();
    ctx.program.endProcess(0);
}

void EndBrowsers(AppContext& ctx) {
    // The pages go first: a profile ends only once nothing uses it.
    if (PlayerWindow* p = ctx.windows.player) p->EndBrowsers();
    EndBrowserProfile(std::move(ctx.browsers.profile), kBrowserEndLimitMs);
}

void MakeBrowsersAgain(AppContext& ctx) {
    PlayerWindow* player = ctx.windows.player;
    if (!player || player->playerBrowser()) return;
    player->MakeBrowsers();
    // The new player browser's watch is followed as the first one was.
    BindWhatPlays(ctx, player);
    if (ctx.browsers.pageDriver) ctx.browsers.pageDriver->AttachBrowser(PlayerBrowser(ctx));
    // The first page's time, as at start-up, before it is cropped.
    QTimer::singleShot(2000, player, [c = &ctx] {
        HidePlayerScrollbars(*c);
        if (c->browsers.pageDriver) c->browsers.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    });
}

void BestSize(AppContext& ctx) {
    PlayerWindow* player = ctx.windows.player;
    if (!player) return;
    const QRect outer = OuterGeometry(player);
    SetOuterGeometry(player, {outer.left(), outer.top(), outer.width(), 665});
    SetOuterGeometry(player, {outer.left(), outer.top(), 992, 665});
    Wait(300);
    if (ctx.browsers.pageDriver) ctx.browsers.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    Wait(500);
    HidePlayerScrollbars(ctx);
}

QRect DockedRecordsGeometry(const QRect& playerOuter, const QRect& recordsOuter, int screenHeight) {
    return {playerOuter.left() - recordsOuter.width(), screenHeight - recordsOuter.height() - 50,
            recordsOuter.width(), recordsOuter.height()};
}

void DockRecordsWindow(AppContext& ctx) {
    if (!ctx.windows.player || !ctx.windows.records) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    SetOuterGeometry(ctx.windows.records, DockedRecordsGeometry(OuterGeometry(ctx.windows.player), OuterGeometry(ctx.windows.records),
                                                        screenHeight));
}

void RepairPlayerWindow(AppContext& ctx) {
    const auto answer = QMessageBox::question(
        ctx.windows.library, Ui("警告"),
        Ui("此功能只有在窗口组件消失不见或者将播放窗口最小化然后放大白屏的时候才能使用"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || !ctx.windows.player) return;
    ctx.windows.player->RestoreLayout();
}

}  // namespace xinglan
