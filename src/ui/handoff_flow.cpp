/*
 * Hands links to tools outside the program. OpenOrCopy tries the desktop's handler and, when no
 * handler opens the link, puts it on the clipboard and says so. HandToOutsidePlayer first tries a
 * stream this run saw for the address, then follows what OutsidePlayHandoff chooses: nothing, the
 * desktop handler or an outside player. PositionOf supplies the resume position, taken from the
 * current play or a remembered one.
 */
#include "ui/handoff_flow.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <utility>

#include "platform/desktop_handoff.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "playback/handoff.h"
#include "ui/window_registry.h"
#include "ui/controls.h"
#include "ui/player_window.h"
#include "ui/what_plays_flow.h"

namespace xinglan {

namespace {

// Answers `taken` only when the handler took the link.
void OpenOrCopy(QWidget* parent, const std::string& link, std::function<void()> taken) {
    // A QPointer is used because the handler answers later, and if the window is gone by then the
    // message box gets a null parent instead of a deleted one.
    QPointer<QWidget> window = parent;
    OpenWithDesktopHandler(link, parent, [window, link, taken = std::move(taken)](bool opened) {
        if (opened) {
            if (taken) taken();
            return;
        }
        QApplication::clipboard()->setText(QString::fromStdString(link));
        ShowMessage(window, Ui("没有找到下载工具，磁力链接已复制到剪贴板"));
    });
}

}  // namespace

void SendToTorrentClient(QWidget* parent, const std::string& magnetLink) { OpenOrCopy(parent, magnetLink, {}); }

namespace {

// Where the film of `key` was left: the current play's position, or the one
// kept from an earlier play.
double PositionOf(const WindowRegistry& windows, const std::string& key) {
    PlayWatch* watch = windows.player ? windows.player->playWatch() : nullptr;
    // The live position counts only when the watch is playing the same key and reports a state;
    // otherwise the remembered position is used, or 0.
    if (watch && watch->Link() == key)
        if (const std::optional<PlayerState> state = watch->State()) return state->position;
    return RememberedPosition(windows, key).value_or(0);
}

void SayNoOutsidePlayer(QWidget* parent) { ShowMessage(parent, Ui("没有找到外部播放器（mpv 或 VLC）")); }

}  // namespace

std::optional<bool> HandSeenStream(const WindowRegistry& windows, const std::string& link) {
    PlayWatch* watch = windows.player ? windows.player->playWatch() : nullptr;
    // Streams are looked up by PlayKey of the link, the same key that PositionOf and the pause
    // check compare against.
    const std::string key = PlayKey(link);
    const std::optional<SeenStream> stream = watch ? watch->StreamFor(key) : std::nullopt;
    if (!stream) return std::nullopt;
    // When no player starts, false is returned and the page's film keeps playing.
    if (!StartOutsidePlayer(stream->address, {stream->referer, stream->userAgent, PositionOf(windows, key)}))
        return false;
    // One film at a time: the page's goes quiet while the player's runs.
    if (watch->Link() == key) watch->PauseFilm();
    return true;
}

void HandToOutsidePlayer(const WindowRegistry& windows, QWidget* parent, const std::string& address,
                         std::function<void()> taken) {
    // A seen stream takes precedence over the hand-off rules; nullopt here means only that no
    // stream was seen.
    if (const std::optional<bool> given = HandSeenStream(windows, address)) {
        if (!*given) SayNoOutsidePlayer(parent);
        else if (taken) taken();
        return;
    }
    const Handoff handoff = OutsidePlayHandoff(address);
    switch (handoff.to) {
        case HandoffTo::Nothing:
            return;
        case HandoffTo::DesktopHandler:
            OpenOrCopy(parent, handoff.link, std::move(taken));
            return;
        case HandoffTo::OutsidePlayer:
            if (!StartOutsidePlayer(handoff.link)) SayNoOutsidePlayer(parent);
            else if (taken) taken();
            return;
    }
}

void BindPlayerBrowserMenu(const WindowRegistry& windows, PlayerWindow* player) {
    // Only a pointer to the registry is captured, so the registry must outlive the player's
    // connection.
    const WindowRegistry* w = &windows;
    QObject::connect(player, &PlayerWindow::outsidePlayerRequested, player,
                     [w, player](const std::string& link) { HandToOutsidePlayer(*w, player, link); });
}

}  // namespace xinglan
