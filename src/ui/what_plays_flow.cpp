#include "ui/what_plays_flow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/note.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "playback/positions.h"
#include "records/film_marks_store.h"
#include "records/position_store.h"
#include "ui/records_home.h"
#include "ui/window_registry.h"
#include "ui/controls.h"
#include "ui/handoff_flow.h"
#include "ui/library_window.h"
#include "ui/play_flow.h"
#include "ui/player_window.h"

namespace xinglan {

namespace {

constexpr int kResumeNoteMs = 3000;
constexpr int kIntroNoteMs = 2000;
constexpr int kNextEpisodeMs = 5000;
// A resume has taken once the film stands this near where it was left.
constexpr double kResumedWithinSeconds = 1.5;
// Seeks a resume tries before it gives up: the first, and again each time
// the film is found held that far yet not there.
constexpr int kMostResumeSeeks = 4;
constexpr std::chrono::milliseconds kSeekSettles{1500};

// An address of the Library window's list, as the list shows it, and the
// film whose addresses the list shows (its intro and outro marks' key).
struct ListedPlay {
    QPointer<LibraryWindow> list;
    std::string link;
    std::string film;
};

// Follows the plays of the player browser: remembers where each was left,
// resumes it there, and rescues a film the browser cannot decode.
class PlayFollower : public QObject {
public:
    PlayFollower(const WindowRegistry& windows, const RecordsHome& records, PlayWatch* watch)
        : QObject(watch),
          windows_(windows),
          watch_(watch),
          positions_(std::make_unique<PositionStore>(PositionStore::FileBeside(records.path))),
          marks_(std::make_unique<FilmMarksStore>(FilmMarksStore::FileBeside(records.path))) {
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
        const double position = ClampSeconds(state->position), duration = ClampSeconds(state->duration);
        if (WorthResuming(position, duration)) {
            positions_->Remember(link, position);
        } else if (duration > 0 && position >= duration - kResumeMarginSeconds) {
            positions_->Forget(link);
        }
    }

    // The program ends: what was left is on disk before it does.
    void Flush() {
        positions_->Flush();
        marks_->Flush();
    }

    std::optional<double> PositionOf(const std::string& link) const { return positions_->Find(link); }

    // The player's menu opens: the marks are offered at where the film stands,
    // for a film the program knows.
    void OfferMarks() {
        if (!windows_.player) return;
        const std::optional<PlayerState> state = watch_->State();
        const bool known = !Film().empty() && state && state->played;
        windows_.player->ShowFilmMarkChoices(known ? std::optional(ClampSeconds(state->position))
                                                   : std::nullopt);
    }

    // The film's intro ends, or its outro starts, where it stands now; an
    // outro reached is left at once.
    void MarkIntroEnd() {
        if (const std::optional<double> at = MarkablePosition()) marks_->SetIntroEnd(Film(), *at);
    }
    void MarkOutroStart() {
        const std::optional<double> at = MarkablePosition();
        if (at && marks_->SetOutroStart(Film(), *at)) Follow();
    }
    void ClearMarks() {
        if (!Film().empty()) marks_->Forget(Film());
    }

    // The next play to start is of an address of `list`'s address list; an
    // empty link takes that back.
    void NextPlayIsListed(ListedPlay listed) {
        if (listed.link.empty()) pendingListed_.reset();
        else pendingListed_ = std::move(listed);
    }
    // The next play to start is the current play's film at `link`.
    void NextPlayIsOfSameFilm(const std::string& link) {
        if (!listed_) return;
        pendingListed_ = listed_;
        pendingListed_->link = link;
    }

private:
    void Start() {
        left_ = false;
        rescued_ = false;
        lineGiven_ = false;
        resume_.reset();
        listed_ = std::exchange(pendingListed_, std::nullopt);
        // Where it was left, unless the film's intro ends further on.
        std::optional<double> left;
        if (const std::optional<double> at = positions_->Find(watch_->Link())) left = ClampSeconds(*at);
        const FilmMark mark = Film().empty() ? FilmMark{} : marks_->Find(Film());
        if (const std::optional<EpisodeStart> start = WhereEpisodeStarts(mark, left))
            resume_ = Resume{start->at, start->skipsIntro};
        offeredNext_ = false;
        if (windows_.player) windows_.player->CancelOffer();
    }

    void Follow() {
        const std::optional<PlayerState> state = watch_->State();
        if (!state) return;
        FollowResume(*state);
        // A film's line that failed gives way to the next line first (an
        // advertisement's failure is not the film's); what the outside
        // player may rescue is only a film with none left.
        if (!lineGiven_ && StreamFailed(*state) && watch_->FilmsOwnFramePlays())
            lineGiven_ = PlayNextLine(windows_, watch_->Link());
        if (lineGiven_) return;
        RescueUndecodable(*state);
        OfferNextEpisode(*state);
    }

    // The film goes to where it was left once it plays with a picture and
    // its player can seek there. A host that answers no byte ranges lets the
    // player seek only within what it holds (in this engine, nowhere but the
    // start): a seek that did not take is tried again once the film is held
    // that far, and the note shows only once the film stands there.
    void FollowResume(const PlayerState& state) {
        if (!resume_ || !state.played || state.paused || state.videoWidth <= 0) return;
        const double at = resume_->at;
        if (state.position >= at - kResumedWithinSeconds) {
            const bool seeked = resume_->seeks > 0, skipsIntro = resume_->skipsIntro;
            resume_.reset();
            if (seeked && windows_.player && skipsIntro)
                windows_.player->ShowNoteOverPlayer(Ui("已跳过片头"), kIntroNoteMs);
            else if (seeked && windows_.player)
                windows_.player->ShowNoteOverPlayer(
                    Ui("已从 ") + QString::fromStdString(ClockText(at)) + Ui(" 继续播放"), kResumeNoteMs);
            return;
        }
        // A seek just asked for may not have reached the film yet.
        const auto now = std::chrono::steady_clock::now();
        if (resume_->seeks > 0 && now - resume_->lastSeek < kSeekSettles) return;
        if (resume_->seeks >= kMostResumeSeeks) {
            resume_.reset();
            return;
        }
        // Asked where it cannot go, the player would go to the start.
        if (state.seekable < at || (resume_->seeks > 0 && state.buffered < at)) return;
        ++resume_->seeks;
        resume_->lastSeek = now;
        watch_->SeekTo(at);
    }

    // A film of the address list that has ended, or reached its film's
    // outro, is followed by the list's next address of the same film.
    void OfferNextEpisode(const PlayerState& state) {
        if (offeredNext_ || !listed_ || !listed_->list || !windows_.player) return;
        const bool inOutro = state.played && InOutro(marks_->Find(Film()), ClampSeconds(state.position));
        if (!state.ended && !inOutro) return;
        offeredNext_ = true;
        const std::optional<std::string> next = listed_->list->NextPlayAddressAfter(listed_->link);
        if (!next) return;
        // Played as a double-click on its row plays it, while the list shows it.
        windows_.player->OfferOverPlayer(Ui("5 秒后播放下一集：") + FromGbk(*next), kNextEpisodeMs,
                                         [list = listed_->list, link = *next] {
                                             if (list) list->PlayAddress(link);
                                         });
    }

    // Sound over a black picture, or a film the browser says it cannot
    // decode: the stream goes to the outside player, which can.
    void RescueUndecodable(const PlayerState& state) {
        // Only the film's own frame may send its stream away, and only when
        // no other frame's video plays beside it: an advertisement that
        // plays sound alone, before the film or beside it, is not a film the
        // browser cannot decode.
        if (rescued_ || !CannotDecode(state) || !watch_->FilmsOwnFramePlays() || watch_->OtherVideosPlaying() ||
            !watch_->Stream())
            return;
        rescued_ = true;
        const std::optional<bool> taken = HandSeenStream(windows_, watch_->Link());
        watch_->PauseFilm();
        // Not inside the report being taken: a message box waits for the user.
        const WindowRegistry* w = &windows_;
        QTimer::singleShot(0, this, [w, given = taken.value_or(false)] {
            if (!w->player) return;
            ShowMessage(w->player, given ? Ui("内嵌浏览器不能解码这部影片，已交给外部播放器")
                                         : Ui("内嵌浏览器不能解码这部影片（例如 H.265），请安装 mpv 或 VLC"));
        });
    }

    // The film the current play is an episode of; empty: not known.
    const std::string& Film() const {
        static const std::string none;
        return listed_ ? listed_->film : none;
    }
    // Where the current play stands, once it has played.
    std::optional<double> MarkablePosition() const {
        const std::optional<PlayerState> state = watch_->State();
        if (Film().empty() || !state || !state->played) return std::nullopt;
        return ClampSeconds(state->position);
    }

    const WindowRegistry& windows_;
    PlayWatch* watch_;
    std::unique_ptr<PositionStore> positions_;
    std::unique_ptr<FilmMarksStore> marks_;
    struct Resume {
        double at = 0;
        bool skipsIntro = false;  // at the film's intro's end
        int seeks = 0;
        std::chrono::steady_clock::time_point lastSeek;
    };
    std::optional<Resume> resume_;
    bool left_ = false;
    bool rescued_ = false;
    bool lineGiven_ = false;  // the play failed and its film's next line plays instead
    std::optional<ListedPlay> pendingListed_;
    std::optional<ListedPlay> listed_;  // the current play's row, when it came from the list
    bool offeredNext_ = false;
};

PlayFollower* FollowerOf(const WindowRegistry& windows) {
    PlayWatch* watch = windows.player ? windows.player->playWatch() : nullptr;
    return watch ? watch->findChild<PlayFollower*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void BindWhatPlays(const WindowRegistry& windows, const RecordsHome& records, PlayerWindow* player) {
    if (!player->playWatch()) return;
    auto* follower = new PlayFollower(windows, records, player->playWatch());
    QObject::connect(player, &PlayerWindow::playerMenuOpening, follower, [follower] { follower->OfferMarks(); });
    QObject::connect(player, &PlayerWindow::introEndRequested, follower, [follower] { follower->MarkIntroEnd(); });
    QObject::connect(player, &PlayerWindow::outroStartRequested, follower, [follower] { follower->MarkOutroStart(); });
    QObject::connect(player, &PlayerWindow::clearMarksRequested, follower, [follower] { follower->ClearMarks(); });
    // Direct: the window deletes the watch, and the follower with it, right after.
    QObject::connect(player, &PlayerWindow::browsersEnding, follower, [follower] {
        follower->Leave();
        follower->Flush();
    });
}

std::optional<double> RememberedPosition(const WindowRegistry& windows, const std::string& link) {
    PlayFollower* follower = FollowerOf(windows);
    return follower ? follower->PositionOf(PlayKey(link)) : std::nullopt;
}

PlayFromAddressList::PlayFromAddressList(const WindowRegistry& windows, LibraryWindow* list,
                                         const std::string& link)
    : windows_(windows) {
    if (PlayFollower* follower = FollowerOf(windows_))
        follower->NextPlayIsListed({list, link, list ? list->AddressListFilm() : std::string()});
}

// Taken by the play that started meanwhile, or by none.
PlayFromAddressList::~PlayFromAddressList() {
    if (PlayFollower* follower = FollowerOf(windows_)) follower->NextPlayIsListed({});
}

PlayOfSameFilm::PlayOfSameFilm(const WindowRegistry& windows, const std::string& link) : windows_(windows) {
    if (PlayFollower* follower = FollowerOf(windows_)) follower->NextPlayIsOfSameFilm(link);
}

PlayOfSameFilm::~PlayOfSameFilm() {
    if (PlayFollower* follower = FollowerOf(windows_)) follower->NextPlayIsListed({});
}

}  // namespace xinglan
