#pragma once
// One program per user. The first start listens on a local socket in the
// user's runtime folder (private to the user); a later start hands its link
// there and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace xinglan {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // No other copy runs: this one listens from now on.
        First,
        // A running copy took the link; this start ends.
        HandedOver,
        // A running copy answers nothing; this start ends too, rather than
        // run a second program beside it.
        RunningCopyStuck,
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `link` (may be empty) to a running copy, or becomes the one that
    // listens. A socket left behind by a copy that was killed is replaced,
    // under the start lock and only when connecting to it is refused; a copy
    // that does not answer keeps its socket and this start ends.
    Role Claim(const QString& link);

    // The socket's path: the user's runtime folder (XDG_RUNTIME_DIR), so a
    // test can give the program a folder of its own.
    static QString SocketPath();

    // Whether a program listens on the socket (any thread).
    static bool SomeoneListens();

    // An update hands the socket to the new program: this one stops
    // listening, and the socket goes with it.
    void Release();
    // The new program did not start: this one listens again and true,
    // unless another program listens by then (false: that one answers from
    // now on).
    bool Reclaim();

    // From now on (any thread) the program is ending to let another start
    // take its place, as an update does: a later start waits for it to end
    // instead of handing it a link. False again when the update is given up.
    static void SetEnding(bool ending);

signals:
    // In the first copy: a later start handed over `link` (empty: started
    // without one).
    void linkArrived(const QString& link);

private:
    bool Listen(const QString& path);
    void Accept();

    QLocalServer* server_ = nullptr;
};

}  // namespace xinglan
