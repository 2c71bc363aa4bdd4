#pragma once
// Watches what plays in the player browser, without changing the page: the
// streams the page's frames fetched (from the page's requests, each with the
// origin of the frame that asked) and the state of its main video (reported
// by a script in every frame, in a world of its own that the page's scripts
// can neither see nor reach). The play's stream is one the frame of that
// video asked for: an advertisement in another frame cannot name it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "playback/what_plays.h"

class QWebEngineView;

namespace xinglan {

class OwnPlayer;
class StreamInterceptor;

class PlayWatch : public QObject {
    Q_OBJECT
public:
    explicit PlayWatch(QWebEngineView* view);
    ~PlayWatch() override;

    // A play of `link` (GBK) starts: what was seen of the last one is
    // forgotten, and nothing is heard (reports, requests) until the page's
    // next navigation has started; only documents loaded from then report.
    void StartPlay(const std::string& link);
    // The current play's link, as PlayKey knows it.
    const std::string& Link() const { return link_; }

    // The stream of the current play: the last http(s) playlist or file the
    // frame of its main video fetched.
    std::optional<SeenStream> Stream() const;
    // Whether a video of another frame than the main video's plays as well,
    // so that which one is the film is not sure.
    bool OtherVideosPlaying() const { return frames_.OthersPlaying(); }
    // Whether the main video plays in the play's own page or its player's
    // frame, not in a frame of someone else's (an advertisement's).
    bool FilmsOwnFramePlays() const { return ownStream_ || frames_.ChosenIsTheFilms(link_); }
    // Pauses the film of the page, in whichever frame it plays.
    void PauseFilm();
    // Moves the film of the page to `seconds`.
    void SeekTo(double seconds);

    // The last stream seen for `link` (any form PlayKey reads) in this run.
    std::optional<SeenStream> StreamFor(const std::string& link) const;
    // The state of the current play's main video, once one has played.
    std::optional<PlayerState> State() const;

    // The program's own player plays the current play (from StartPlay until
    // the next): `stream` is what it fetches, its state is the play's, and
    // pausing and seeking go to it.
    void TakeOwnPlay(OwnPlayer* player, const SeenStream& stream);

    // Called by the interceptor for each request of the page.
    void RequestSeen(const QString& address, const QString& initiator, bool mediaElement);

signals:
    // The current play is about to be forgotten for a new one.
    void playLeaving();
    void playStarted();
    void streamSeen();
    void stateChanged();

private:
    void InstallFrameScript();
    // Posts `word` (a script object) to every frame's script.
    void Tell(const QString& word);
    bool TakeConsoleMessage(const QString& message);

    QWebEngineView* view_;
    StreamInterceptor* interceptor_;
    QString nonce_;
    std::string link_;
    void NavigationStarted();

    PlayFrames frames_;
    SeenStreams seen_;
    // From StartPlay until the page's navigation starts: the old page's
    // reports and requests are not the new play's.
    bool awaitingNavigation_ = false;
    std::map<std::string, SeenStream> byLink_;
    QPointer<OwnPlayer> own_;
    std::optional<SeenStream> ownStream_;
};

}  // namespace xinglan
