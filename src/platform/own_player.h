#pragma once
// The program's own player for direct media (an HLS playlist or a film
// file): libmpv drawing through its render API, into an OpenGL widget where
// OpenGL has a graphics card and into memory elsewhere, with
// controls over the picture (play/pause, a seek bar with the time, volume,
// full screen). mpv reads neither the user's configuration nor scripts, so
// what plays does not depend on what else is installed. Every playlist goes
// through a PlaylistRelay first; the player's state is read into the same
// PlayerState the pages' watch reports.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "playback/hls_clean.h"
#include "playback/what_plays.h"

class QLabel;
class QShortcut;
class QSlider;
class QTimer;
class QToolButton;
struct mpv_handle;

namespace xinglan {

class MpvView;
class PlaylistRelay;

// What one play of the own player needs.
struct OwnPlayRequest {
    std::string address;    // http(s) address of the playlist or file
    std::string referer;    // sent with every request; empty: none
    std::string userAgent;  // empty: mpv's own
    std::vector<AdRule> rules;
    // An HLS playlist whatever its path says (its answer's type told it).
    bool playlist = false;
};

// Why a play of the own player failed.
enum class OwnPlayFailure {
    Playlist,      // a playlist could not be read (no answer, an error status, no playlist)
    Segment,       // a segment or the file answered an error
    NoFirstFrame,  // nothing shown within the first-frame limit (kFirstFrameMs)
    Player,        // the player ended the film with an error
};

// "the playlist could not be read", ... for a log and for tests.
const char* OwnPlayFailureName(OwnPlayFailure failure);

class OwnPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstFrameMs = 15000;

    // How the picture is drawn: through OpenGL, or by mpv into memory that
    // is copied to the window; by default the latter where OpenGL is only
    // software (OpenGlIsSoftware). Taken by players made afterwards.
    enum class Drawing { Automatic, OpenGl, Software };
    static void DrawWith(Drawing drawing);

    explicit OwnPlayer(QWidget* parent = nullptr);
    ~OwnPlayer() override;

    // Plays `request` from its start; an earlier play ends. An HLS playlist
    // (a path ending in .m3u8, or one said to be) is read through the relay.
    void Play(const OwnPlayRequest& request);
    // Ends the play, and leaves full screen.
    void Stop();
    // How long a play may go without a picture before it counts as failed;
    // from the next play on.
    void SetFirstFrameLimit(int ms) { firstFrameMs_ = ms; }
    // Whether a play is on (started and not stopped; it may have failed).
    bool Playing() const { return playing_; }
    const OwnPlayRequest& Request() const { return request_; }

    // The play's state as the pages' watch gives it; nothing before the
    // player has read the film.
    std::optional<PlayerState> State() const;
    void Pause();
    void SeekTo(double seconds);
    // The player takes `widget`'s place in their window and keeps it as the
    // widget moves or is resized, except while in full screen.
    void StandIn(QWidget* widget);
    // Full screen: the player covers its window, and the window fills the screen.
    void SetFullScreen(bool on);
    bool FullScreen() const { return fullScreen_; }

signals:
    void stateChanged();
    // Once per play, the first time it fails; the flow may move to another line.
    void failed(xinglan::OwnPlayFailure failure, const QString& detail);
    // Advertisements were taken out of the play's playlists (in all so far).
    void adsSkipped(double seconds);
    // The first picture of the play is shown.
    void firstFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MpvView;
    void Drain();
    void Load();
    void Fail(OwnPlayFailure failure, const QString& detail);
    // The controls' state as the film's.
    void ShowControls();
    void PlaceControls();
    // The controls shown, for a while if the film plays.
    void RevealControls();
    void HideIdleControls();

    MpvView* view_;
    QWidget* picture_;       // view_'s widget
    PlaylistRelay* relay_;
    mpv_handle* mpv_;
    OwnPlayRequest request_;
    bool playing_ = false;
    bool loadPending_ = false;
    bool started_ = false;   // START_FILE of the current load seen
    bool failed_ = false;
    bool shown_ = false;     // the first picture of the play was shown
    QTimer* firstFrameTimer_;
    int firstFrameMs_ = kFirstFrameMs;
    PlayerState state_;
    bool known_ = false;     // the film's duration or position is known
    double toldPosition_ = -1;  // the position last reported by stateChanged

    QWidget* bar_;
    QToolButton* playPause_;
    QSlider* seek_;
    QLabel* time_;
    QSlider* volume_;
    QToolButton* fullScreenButton_;
    std::vector<QShortcut*> shortcuts_;
    QTimer* hideControlsTimer_;

    QPointer<QWidget> standIn_;
    bool fullScreen_ = false;
    QRect home_;             // geometry in the window before full screen
    bool windowWasFullScreen_ = false;
    bool windowWasMaximized_ = false;
};

}  // namespace xinglan
