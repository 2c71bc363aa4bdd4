#pragma once
// Watches what plays in the player browser, without changing the page: the
// stream the page's player fetched (from the page's requests, whatever frame
// or host made them) and the state of its main video (reported by a script
// in every frame, in a world of its own that the page's scripts can neither
// see nor reach).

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
    // forgotten, and only documents loaded from now on report.
    void StartPlay(const std::string& link);
    // The current play's link, as PlayKey knows it.
    const std::string& Link() const { return link_; }

    // The stream of the current play: the last playlist or file it fetched.
    std::optional<SeenStream> Stream() const;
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
    PlayFrames frames_;
    struct Seen {
        SeenStream stream;
        std::string initiator;  // origin of the frame that asked for it
    };
    std::optional<Seen> current_;
    std::map<std::string, SeenStream> byLink_;
    QPointer<OwnPlayer> own_;
    std::optional<SeenStream> ownStream_;
};

}  // namespace xinglan
