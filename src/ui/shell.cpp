#include "ui/shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <optional>
#include <utility>

#include "ui/app_context.h"
#include "ui/proportional_layout.h"
#include "platform/browser_handle.h"
#include "platform/browsers.h"
#include "platform/qt_text.h"
#include "platform/single_instance.h"
#include "platform/skin.h"
#include "platform/wait.h"
#include "playback/page_driver.h"
#include "playback/play.h"
#include "ui/play_flow.h"
#include "ui/update_flow.h"
#include "ui/windows.h"
#include "platform/window_placement.h"

namespace xinglan {

namespace {

BrowserHandle PlayerBrowser(AppContext& ctx) {
    return ctx.player ? ctx.player->Browser() : BrowserHandle{};
}

void HidePlayerScrollbars(AppContext& ctx) {
    if (ctx.pageDriver) ctx.pageDriver->HidePageScrollbars(PlayerBrowser(ctx));
}

void LoadInPlayerBrowser(AppContext& ctx, const std::string& address) {
    if (ctx.player) ctx.player->LoadInPlayerBrowser(address);
}

}  // namespace

void BindPlayerWindowEvents(AppContext& ctx, PlayerWindow* player) {
    AppContext* c = &ctx;
    QObject::connect(player, &PlayerWindow::bestSizePressed, player, [c] { BestSize(*c); });
    QObject::connect(player, &PlayerWindow::filmSearchPressed, player, [c] { ShowLibraryWindow(*c); });
    QObject::connect(player, &PlayerWindow::forumPressed, player,
                     [c] { QDesktopServices::openUrl(QUrl(QString::fromStdString(c->sites.forumPage))); });
    QObject::connect(player, &PlayerWindow::coreChoicePressed, player, [c] { ShowCoreWindow(*c); });
    QObject::connect(player, &PlayerWindow::othersWatchPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->sites.core3Operator + "/xlzm/djks.html"); });
    QObject::connect(player, &PlayerWindow::recordsPressed, player, [c] { ShowRecordsWindow(*c); });
    QObject::connect(player, &PlayerWindow::appsPressed, player,
                     [c] { LoadInPlayerBrowser(*c, c->sites.core3Operator + "/Apps.html"); });
    QObject::connect(player, &PlayerWindow::closeRequested, player, [c] { RunShutdownSequence(*c); });
    QObject::connect(player, &PlayerWindow::moved, player, [c] { DockRecordsWindow(*c); });
}

void RunStartupSequence(AppContext& ctx) {
    EnsureCoreWindow(ctx);
    EnsureRecordsWindow(ctx);
    // The user's records show before anything slow (the page load, the
    // notice page) can make them look lost.
    LoadRecords(ctx);
    if (!ctx.player) return;
    // Registered before the first wait: a resize from then on, even during
    // the version check, keeps the controls in proportion.
    ctx.player->RegisterControls(*ctx.layout);
    AttachSkin(kProgramSkin);
    // The player browser goes on loading the first core's page meanwhile.
    Wait(2000);
    if (!ctx.player) return;
    HidePlayerScrollbars(ctx);
    if (ctx.pageDriver) {
        ctx.pageDriver->AttachBrowser(PlayerBrowser(ctx));
        ctx.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    }
    AppContext* c = &ctx;
    CheckForUpdate(ctx, [c] {
        c->startupDone = true;
        if (std::optional<std::string> link = std::exchange(c->outsideLink, std::nullopt))
            TakeOutsideLink(*c, std::move(*link));
    });
}

void TakeOutsideLink(AppContext& ctx, std::string link) {
    // While an update replaces the program its Player window stays hidden.
    if (!ctx.player || ctx.update) return;
    PlayerWindow* player = ctx.player;
    if (player->isMinimized()) player->showNormal();
    player->show();
    player->raise();
    player->activateWindow();
    if (link.empty()) return;
    if (!ctx.startupDone) {
        ctx.outsideLink = std::move(link);
        return;
    }
    SetLinkBoxText(ctx, link);
    PlayLink(ctx);
}

void RunShutdownSequence(AppContext& ctx, bool ask) {
    // A start from now on waits for this program to end, so it reads the
    // records as saved here.
    SingleInstance::SetEnding(true);
    SaveRecords(ctx, ask);
    EndBrowsers(ctx);
    ctx.endProcess(0);
}

void EndBrowsers(AppContext& ctx) {
    // The pages go first: a profile ends only once nothing uses it.
    if (PlayerWindow* p = ctx.player) p->EndBrowsers();
    EndBrowserProfile(std::move(ctx.browserProfile), kBrowserEndLimitMs);
}

void BestSize(AppContext& ctx) {
    PlayerWindow* player = ctx.player;
    if (!player) return;
    const QRect outer = OuterGeometry(player);
    SetOuterGeometry(player, {outer.left(), outer.top(), outer.width(), 665});
    SetOuterGeometry(player, {outer.left(), outer.top(), 992, 665});
    Wait(300);
    if (ctx.pageDriver) ctx.pageDriver->ScrollDocument(kCropLeft, kCropTop);
    Wait(500);
    HidePlayerScrollbars(ctx);
}

QRect DockedRecordsGeometry(const QRect& playerOuter, const QRect& recordsOuter, int screenHeight) {
    return {playerOuter.left() - recordsOuter.width(), screenHeight - recordsOuter.height() - 50,
            recordsOuter.width(), recordsOuter.height()};
}

void DockRecordsWindow(AppContext& ctx) {
    if (!ctx.player || !ctx.records) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    SetOuterGeometry(ctx.records, DockedRecordsGeometry(OuterGeometry(ctx.player), OuterGeometry(ctx.records),
                                                        screenHeight));
}

void RepairPlayerWindow(AppContext& ctx) {
    const auto answer = QMessageBox::question(
        ctx.library, Ui("警告"),
        Ui("此功能只有在窗口组件消失不见或者将播放窗口最小化然后放大白屏的时候才能使用"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || !ctx.player) return;
    ctx.player->RestoreLayout();
}

}  // namespace xinglan
