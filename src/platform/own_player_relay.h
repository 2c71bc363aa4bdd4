#pragma once
// The own player's playlists come through here: a server on 127.0.0.1 that
// the player asks for every playlist (master and media). Each is fetched by
// the program with the line's Referer and User-Agent, cleaned of its
// advertisements and handed on; a master's variants are rewritten to come
// back here, while segments keep their own hosts' addresses. So the player
// never learns a removed segment's address and never requests it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "platform/generation.h"
#include "playback/hls_clean.h"

class QTcpServer;
class QTcpSocket;

namespace xinglan {

class PlaylistRelay : public QObject {
    Q_OBJECT
public:
    explicit PlaylistRelay(QObject* parent = nullptr);
    ~PlaylistRelay() override;

    // A new play of the playlist at `address` (http or https): what earlier
    // plays registered is forgotten and their fetches dropped. Returns the
    // address the player is given, or an empty text when the relay cannot
    // listen.
    QString Begin(const std::string& address, const std::string& referer, const std::string& userAgent,
                  std::vector<AdRule> rules = {});
    // Forgets the current play.
    void End();

signals:
    // Advertisements were taken out of a playlist of the current play;
    // `seconds` is their total over the play so far.
    void adsRemoved(double seconds);
    // A playlist of the current play could not be read: no answer, an error
    // status, or no playlist in the answer. `reason` is for the log.
    void playlistFailed(const QString& reason);

private:
    struct Fetched;
    void Take(QTcpSocket* socket);
    void Answer(QTcpSocket* socket);
    void Deliver(QPointer<QTcpSocket> socket, std::size_t entry, Fetched fetched);
    // The relay's address for entry `index`.
    QString EntryAddress(std::size_t index) const;
    std::size_t Register(const std::string& upstream);
    // A master's variant and rendition addresses pointed back at the relay.
    std::string RewriteMaster(const std::string& text);

    QTcpServer* server_;
    Generation plays_;
    Generation::Ticket play_ = 0;
    QString token_;
    std::string referer_;
    std::string userAgent_;
    std::vector<AdRule> rules_;
    std::vector<std::string> entries_;  // upstream addresses of the current play
    std::vector<bool> counted_;          // entry whose removal was already counted
    double removedSeconds_ = 0;
    bool failed_ = false;
};

}  // namespace xinglan
