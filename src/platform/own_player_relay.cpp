/*
 * Serves one play's HLS playlists to the player from a local HTTP server. Begin resets the play,
 * listens once on a free port on the loopback address, registers the given address as entry 0 and
 * returns its local address. Each connection is read until its request head is complete, checked
 * against the current token and entry index, then fetched off the calling thread through RunThen
 * with the play's Referer and User-Agent. Deliver sends back a cleaned media playlist, or a master
 * whose variant and rendition addresses RewriteMaster has registered as further entries. All
 * entries, counts and the failure flag belong to the current play, and End resets them.
 */
#include "platform/own_player_relay.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>
#include <utility>

#include "net/transfer.h"
#include "platform/run_then.h"

namespace xinglan {

namespace {

// A playlist is text of a few hundred kilobytes at most; ten thousand
// segments make about a megabyte.
constexpr std::size_t kMaxPlaylistBytes = std::size_t{16} << 20;
// A request head that does not end within this many bytes is aborted rather than waited on.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
// Variants, renditions and media playlists of one play.
constexpr std::size_t kMaxEntries = 256;

// Two 64-bit random values, each as 16 zero-padded hex digits, make a 32-character path part; only
// addresses carrying the current one are answered.
QString NewToken() {
    QRandomGenerator* random = QRandomGenerator::system();
    return QStringLiteral("%1%2").arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

// substr clamps to the text, so a prefix longer than the text never matches: "ab" against "abc"
// compares "ab" with "abc".
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// An error page answered with 200 is no playlist.
bool LooksLikePlaylist(std::string_view body) {
    // A UTF-8 byte order mark and leading whitespace are skipped, so "\n  #EXTM3U" passes; an
    // empty or all-blank body finds npos and fails.
    if (StartsWith(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && StartsWith(body.substr(first), "#EXTM3U");
}

}  // namespace

// reason is only set when ok is false, and cleaned only when ok is true.
struct PlaylistRelay::Fetched {
    bool ok = false;
    std::string reason;
    CleanedPlaylist cleaned;
};

PlaylistRelay::PlaylistRelay(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) Take(socket);
    });
}

PlaylistRelay::~PlaylistRelay() = default;

QString PlaylistRelay::Begin(const std::string& address, const std::string& referer, const std::string& userAgent,
                             std::vector<AdRule> rules) {
    // End comes first, so every Begin gets a fresh token and empty entries; the server keeps
    // listening across plays on the port it got first.
    End();
    if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, 0)) return {};
    referer_ = referer;
    userAgent_ = userAgent;
    rules_ = std::move(rules);
    // The first registration is index 0, so the player is given ".../<token>/0.m3u8".
    return EntryAddress(Register(address));
}

void PlaylistRelay::End() {
    // The ticket handed to RunThen with each fetch changes here, which is how an earlier play's
    // fetches are told apart.
    play_ = plays_.Next();
    // A fresh token: a player still asking for the last play's playlists
    // gets nothing.
    token_ = NewToken();
    entries_.clear();
    counted_.clear();
    removedSeconds_ = 0;
    failed_ = false;
}

QString PlaylistRelay::EntryAddress(std::size_t index) const {
    return QStringLiteral("http://127.0.0.1:%1/%2/%3.m3u8").arg(server_->serverPort()).arg(token_).arg(index);
}

// A linear search reuses an address's index, so a master read again points each variant at the
// same entry; counted_ grows in step with entries_.
std::size_t PlaylistRelay::Register(const std::string& upstream) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == upstream) return i;
    entries_.push_back(upstream);
    counted_.push_back(false);
    return entries_.size() - 1;
}

// Parented to the relay, the socket dies with it, and sooner on disconnect; bytes may already be
// waiting, so they are answered at once.
void PlaylistRelay::Take(QTcpSocket* socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
    if (socket->bytesAvailable() > 0) Answer(socket);
}

void PlaylistRelay::Answer(QTcpSocket* socket) {
    // Further readyRead signals after the answer has begun are ignored.
    if (socket->property("answered").toBool()) return;
    // peek leaves the bytes buffered, so a partial head is looked at again whole on the next
    // readyRead.
    const QByteArray head = socket->peek(kMaxRequestBytes);
    if (!head.contains("\r\n\r\n")) {
        if (head.size() >= kMaxRequestBytes) socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    const auto reply = [socket](const QByteArray& status, const QByteArray& body) {
        QByteArray out = "HTTP/1.1 " + status + "\r\nContent-Type: application/vnd.apple.mpegurl\r\n" +
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(out + body);
        socket->disconnectFromHost();
    };
    // "GET /<token>/<n>.m3u8 HTTP/1.1"
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray prefix = "/" + token_.toLatin1() + "/";
    if (request.size() != 3 || request[0] != "GET" || !request[1].startsWith(prefix) || !request[1].endsWith(".m3u8"))
        return reply("404 Not Found", {});
    bool number = false;
    // The index lies between the prefix and the 5 bytes of ".m3u8": "/<token>/12.m3u8" gives "12";
    // an empty or non-numeric part fails toULongLong.
    const QByteArray index = request[1].mid(prefix.size(), request[1].size() - prefix.size() - 5);
    const qulonglong entry = index.toULongLong(&number);
    if (!number || entry >= entries_.size()) return reply("404 Not Found", {});

    // Values are copied into the fetch because it runs elsewhere while entries_ and the headers
    // may change.
    const std::string upstream = entries_[entry];
    std::vector<std::string> headers;
    if (!referer_.empty()) headers.push_back("Referer: " + referer_);
    if (!userAgent_.empty()) headers.push_back("User-Agent: " + userAgent_);
    RunThen(
        [upstream, headers, rules = rules_]() -> Fetched {
            Fetched fetched;
            std::string body;
            bool tooLong = false;
            std::string current = upstream;
            net_detail::Response response;
            // Followed here rather than by GetFollowing: the playlist's
            // relative addresses are taken against where it finally came from.
            for (int hop = 0;; ++hop) {
                std::optional<net_detail::Address> parsed = net_detail::ParseAddress(current);
                if (!parsed) {
                    fetched.reason = "not an address";
                    return fetched;
                }
                net_detail::Request get;
                get.address = std::move(*parsed);
                get.headerLines = headers;
                get.decodeContent = true;
                // Once kMaxRedirects hops are spent no status counts as a redirect, so the loop
                // ends on whatever the last hop answered.
                if (hop < net_detail::kMaxRedirects) get.redirectStatuses = {301, 302, 303, 307, 308};
                body.clear();
                response = net_detail::Transfer(get, [&](std::string_view chunk, std::int64_t) {
                    // Returning false stops the transfer and marks the playlist as too long.
                    if (body.size() + chunk.size() > kMaxPlaylistBytes) return !(tooLong = true);
                    body.append(chunk);
                    return true;
                });
                if (!response.ok || !response.redirect) break;
                // Redirects resolve against the address just asked, so current ends as the address
                // the playlist finally came from, the base for its relative links.
                current = net_detail::ResolveLocation(get.address, response.location);
            }
            // A playlist cut off for length is reported as such, whatever the response says after
            // the transfer stopped.
            if (tooLong) fetched.reason = "playlist too long";
            else if (!response.ok) fetched.reason = "no answer";
            else if (response.status >= 400) fetched.reason = "HTTP " + std::to_string(response.status);
            else if (!LooksLikePlaylist(body))
                fetched.reason = "not a playlist";
            else {
                fetched.ok = true;
                fetched.cleaned = CleanPlaylist(body, current, rules);
            }
            return fetched;
        },
        this, plays_, play_,
        [this, socket = QPointer<QTcpSocket>(socket), entry](Fetched fetched) {
            Deliver(socket, entry, std::move(fetched));
        });
}

// Bookkeeping happens before the socket check, so the failure signal and ad counts still come when
// the player has already hung up.
void PlaylistRelay::Deliver(QPointer<QTcpSocket> socket, std::size_t entry, Fetched fetched) {
    QByteArray status = "200 OK";
    std::string body;
    if (!fetched.ok) {
        status = "502 Bad Gateway";
        // Only the first failed playlist of a play is signalled; End clears the flag.
        if (!failed_) {
            failed_ = true;
            emit playlistFailed(QString::fromStdString(fetched.reason));
        }
    } else if (fetched.cleaned.master) {
        body = RewriteMaster(fetched.cleaned.text);
    } else {
        body = std::move(fetched.cleaned.text);
        // A live playlist read again counts only what is new to it.
        if (fetched.cleaned.removedSeconds > 0 && entry < counted_.size() && !counted_[entry]) {
            counted_[entry] = true;
            removedSeconds_ += fetched.cleaned.removedSeconds;
            emit adsRemoved(removedSeconds_);
        }
    }
    if (!socket) return;
    const QByteArray bytes = QByteArray::fromStdString(body);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
                  QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
    socket->disconnectFromHost();
}

std::string PlaylistRelay::RewriteMaster(const std::string& text) {
    const auto relay = [this](const std::string& upstream) -> std::string {
        // Past kMaxEntries a new address becomes an empty line, so the player is not sent to it.
        if (entries_.size() >= kMaxEntries) return {};
        return EntryAddress(Register(upstream)).toStdString();
    };
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A trailing carriage return is taken off for matching and put back, so CRLF playlists
        // keep their line endings.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        if (!line.empty() && line[0] != '#') {
            // A variant's playlist; the cleaning made it absolute.
            line = relay(line);
        } else if (StartsWith(line, "#EXT-X-MEDIA") || StartsWith(line, "#EXT-X-I-FRAME-STREAM-INF")) {
            // A rendition's or an I-frame playlist's URI attribute.
            const std::size_t at = line.find("URI=\"");
            // The 5 skips the characters of URI=", so the value runs to the next quote; with no
            // URI or no closing quote the line is left untouched.
            const std::size_t close = at == std::string::npos ? at : line.find('"', at + 5);
            if (close != std::string::npos)
                line = line.substr(0, at + 5) + relay(line.substr(at + 5, close - at - 5)) + line.substr(close);
        }
        out += line;
        if (cr) out += '\r';
        // A newline is added only where the text had one, so a last line without it stays without
        // it.
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace xinglan
