#include "ui/what_plays_flow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <filesystem>
#include <utility>

#include "files/durable_file.h"
#include "platform/note.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "playback/positions.h"
#include "ui/app_context.h"
#include "ui/controls.h"
#include "ui/handoff_flow.h"
#include "ui/library_window.h"
#include "ui/player_window.h"

namespace xinglan {

namespace {

constexpr int kResumeNoteMs = 3000;
constexpr int kNextEpisodeMs = 5000;

// An address of the Library window's list, as the list shows it.
struct ListedPlay {
    QPointer<LibraryWindow> list;
    std::string link;
};

// Follows the plays of the player browser: remembers where each was left,
// resumes it there, and rescues a film the browser cannot decode.
class PlayFollower : public QObject {
public:
    PlayFollower(AppContext& ctx, PlayWatch* watch) : QObject(watch), ctx_(ctx), watch_(watch) {
        if (!ctx.recordsPath.empty()) file_ = ctx.recordsPath.parent_path() / "positions.txt";
        if (!file_.empty()) {
            if (const std::optional<std::string> bytes = ReadWholeFile(file_)) positions_ = Positions::Parse(*bytes);
        }
        connect(watch, &PlayWatch::playLeaving, this, &PlayFollower::Leave);
        connect(watch, &PlayWatch::playStarted, this, &PlayFollower::Start);
        connect(watch, &PlayWatch::stateChanged, this, &PlayFollower::Follow);
        connect(watch, &PlayWatch::streamSeen, this, &PlayFollower::Follow);
    }

    // The current play is left: where it stands is remembered for its link,
    // or forgotten when it was watched to its end.
    void Leave() {
        const std::string& link = watch_->Link();
        const std::optional<PlayerState> state = watch_->State();
        if (link.empty() || !state || left_) return;
        left_ = true;
        if (WorthResuming(state->position, state->duration)) {
            positions_.Remember(link, state->position);
        } else if (state->duration > 0 && state->position >= state->duration - kResumeMarginSeconds) {
            positions_.Forget(link);
        } else {
            return;
        }
        Write();
    }

    std::optional<double> PositionOf(const std::string& link) const { return positions_.Find(link); }

    // The next play to start is of an address of `list`'s address list; an
    // empty link takes that back.
    void NextPlayIsListed(ListedPlay listed) {
        if (listed.link.empty()) pendingListed_.reset();
        else pendingListed_ = std::move(listed);
    }

private:
    void Start() {
        left_ = false;
        rescued_ = false;
        resumeAt_ = positions_.Find(watch_->Link());
        listed_ = std::exchange(pendingListed_, std::nullopt);
        offeredNext_ = false;
        if (ctx_.player) ctx_.player->CancelOffer();
    }

    void Follow() {
        const std::optional<PlayerState> state = watch_->State();
        if (!state) return;
        if (resumeAt_ && state->played && !state->paused && state->videoWidth > 0) {
            const double at = *resumeAt_;
            resumeAt_.reset();
            if (state->position < at) {
                watch_->SeekTo(at);
                if (ctx_.player)
                    ctx_.player->ShowNoteOverPlayer(
                        Ui("已从 ") + QString::fromStdString(ClockText(at)) + Ui(" 继续播放"), kResumeNoteMs);
            }
        }
        RescueUndecodable(*state);
        OfferNextEpisode(*state);
    }

    // A film of the address list that has ended is followed by the list's
    // next address of the same film.
    void OfferNextEpisode(const PlayerState& state) {
        if (!state.ended || offeredNext_ || !listed_ || !listed_->list || !ctx_.player) return;
        offeredNext_ = true;
        const std::optional<std::string> next = listed_->list->NextPlayAddressAfter(listed_->link);
        if (!next) return;
        // Played as a double-click on its row plays it, while the list shows it.
        ctx_.player->OfferOverPlayer(Ui("5 秒后播放下一集：") + FromGbk(*next), kNextEpisodeMs,
                                     [list = listed_->list, link = *next] {
                                         if (list) list->PlayAddress(link);
                                     });
    }

    // Sound over a black picture, or a film the browser says it cannot
    // decode: the stream goes to the outside player, which can.
    void RescueUndecodable(const PlayerState& state) {
        if (rescued_ || !CannotDecode(state) || !watch_->Stream()) return;
        rescued_ = true;
        const std::optional<bool> taken = HandSeenStream(ctx_, watch_->Link());
        watch_->PauseFilm();
        // Not inside the report being taken: a message box waits for the user.
        AppContext* c = &ctx_;
        QTimer::singleShot(0, this, [c, given = taken.value_or(false)] {
            if (!c->player) return;
            ShowMessage(c->player, given ? Ui("内嵌浏览器不能解码这部影片，已交给外部播放器")
                                         : Ui("内嵌浏览器不能解码这部影片（例如 H.265），请安装 mpv 或 VLC"));
        });
    }

    // Written as the records are: a private temporary, synced, renamed over
    // the old file. A write that fails leaves the old positions; nothing
    // else depends on them.
    void Write() {
        if (!file_.empty()) ReplaceFileDurably(file_, positions_.Serialize());
    }

    AppContext& ctx_;
    PlayWatch* watch_;
    std::filesystem::path file_;
    Positions positions_;
    std::optional<double> resumeAt_;
    bool left_ = false;
    bool rescued_ = false;
    std::optional<ListedPlay> pendingListed_;
    std::optional<ListedPlay> listed_;  // the current play's row, when it came from the list
    bool offeredNext_ = false;
};

PlayFollower* FollowerOf(AppContext& ctx) {
    PlayWatch* watch = ctx.player ? ctx.player->playWatch() : nullptr;
    return watch ? watch->findChild<PlayFollower*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void BindWhatPlays(AppContext& ctx, PlayerWindow* player) {
    if (player->playWatch()) new PlayFollower(ctx, player->playWatch());
}

void LeaveCurrentPlay(AppContext& ctx) {
    if (PlayFollower* follower = FollowerOf(ctx)) follower->Leave();
}

std::optional<double> RememberedPosition(AppContext& ctx, const std::string& link) {
    PlayFollower* follower = FollowerOf(ctx);
    return follower ? follower->PositionOf(PlayKey(link)) : std::nullopt;
}

PlayFromAddressList::PlayFromAddressList(AppContext& ctx, LibraryWindow* list, const std::string& link)
    : ctx_(ctx) {
    if (PlayFollower* follower = FollowerOf(ctx_)) follower->NextPlayIsListed({list, link});
}

// Taken by the play that started meanwhile, or by none.
PlayFromAddressList::~PlayFromAddressList() {
    if (PlayFollower* follower = FollowerOf(ctx_)) follower->NextPlayIsListed({});
}

}  // namespace xinglan
