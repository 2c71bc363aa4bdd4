#include "ui/what_plays_flow.h"

#include <QPointer>
#include <QTimer>

#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "ui/app_context.h"
#include "ui/controls.h"
#include "ui/handoff_flow.h"
#include "ui/player_window.h"

namespace xinglan {

namespace {

// What was done for the current play, forgotten when the next starts.
struct PlayDone {
    bool rescued = false;
};

// Sound over a black picture, or a film the browser says it cannot decode:
// the stream goes to the outside player, which can.
void RescueUndecodable(AppContext& ctx, PlayWatch* watch, PlayDone& done) {
    if (done.rescued) return;
    const std::optional<PlayerState> state = watch->State();
    if (!state || !CannotDecode(*state) || !watch->Stream()) return;
    done.rescued = true;
    const std::optional<bool> taken = HandSeenStream(ctx, watch->Link());
    watch->PauseFilm();
    // Not inside the report being taken: a message box waits for the user.
    AppContext* c = &ctx;
    QTimer::singleShot(0, watch, [c, given = taken.value_or(false)] {
        if (!c->player) return;
        ShowMessage(c->player, given ? Ui("内嵌浏览器不能解码这部影片，已交给外部播放器")
                                     : Ui("内嵌浏览器不能解码这部影片（例如 H.265），请安装 mpv 或 VLC"));
    });
}

}  // namespace

void BindWhatPlays(AppContext& ctx, PlayerWindow* player) {
    PlayWatch* watch = player->playWatch;
    if (!watch) return;
    auto done = std::make_shared<PlayDone>();
    AppContext* c = &ctx;
    QObject::connect(watch, &PlayWatch::playStarted, watch, [done] { *done = PlayDone{}; });
    QObject::connect(watch, &PlayWatch::stateChanged, watch, [c, watch, done] { RescueUndecodable(*c, watch, *done); });
    QObject::connect(watch, &PlayWatch::streamSeen, watch, [c, watch, done] { RescueUndecodable(*c, watch, *done); });
}

}  // namespace xinglan
