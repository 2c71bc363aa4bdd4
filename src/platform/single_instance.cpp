#include "platform/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <utility>

namespace xinglan {

namespace {

// A link is one line; anything longer than this is not one.
constexpr qint64 kMaxMessage = 64 * 1024;
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 10000;
constexpr int kEndingWaitMs = 30000;
constexpr int kLockWaitMs = 5000;
// A connection that has not sent its line by then is closed.
constexpr int kIdleMs = 5000;
const QByteArray kTaken = "taken\n";
const QByteArray kEnding = "ending\n";

std::atomic<bool> ending{false};

enum class Connection { Made, Nobody, Stuck };

Connection ConnectTo(QLocalSocket& socket, const QString& socketPath) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kConnectMs)) return Connection::Made;
    // Only these two say nobody listens. A full backlog, a time-out or a
    // refused access is a copy that runs but does not answer.
    const QLocalSocket::LocalSocketError error = socket.error();
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
               ? Connection::Nobody
               : Connection::Stuck;
}

enum class HandOver { NoCopy, Taken, Ending, NoAnswer };

HandOver HandTo(const QString& socketPath, const QString& link) {
    QLocalSocket socket;
    switch (ConnectTo(socket, socketPath)) {
        case Connection::Nobody:
            return HandOver::NoCopy;
        case Connection::Stuck:
            return HandOver::NoAnswer;
        case Connection::Made:
            break;
    }
    QByteArray message = link.toUtf8();
    message.replace('\n', ' ');
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(kAnswerMs)) return HandOver::NoAnswer;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerMs)) answer += socket.readAll();
    if (answer == kTaken) return HandOver::Taken;
    return answer == kEnding ? HandOver::Ending : HandOver::NoAnswer;
}

}  // namespace

void SingleInstance::SetEnding(bool value) { ending.store(value); }

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::SocketPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) return {};
    return QDir(dir).filePath(QStringLiteral("xinglan-%1.socket").arg(static_cast<qulonglong>(getuid())));
}

bool SingleInstance::SomeoneListens() {
    const QString path = SocketPath();
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    return ConnectTo(socket, path) == Connection::Made;
}

void SingleInstance::Release() {
    // Closing removes the socket, so the next program to start takes it.
    delete std::exchange(server_, nullptr);
}

bool SingleInstance::Reclaim() {
    const QString path = SocketPath();
    if (server_ || path.isEmpty()) return true;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(kLockWaitMs);
    QLocalSocket socket;
    // Another start took it meanwhile: that one answers from now on.
    if (ConnectTo(socket, path) != Connection::Nobody) return false;
    if (locked) QLocalServer::removeServer(path);
    // Not listening for another reason still leaves this program the one.
    Listen(path);
    return true;
}

SingleInstance::Role SingleInstance::Claim(const QString& link) {
    const QString path = SocketPath();
    // Without a private runtime folder the program runs on its own.
    if (path.isEmpty()) return Role::First;

    // Two starts at once: the second waits until the first listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(kLockWaitMs);

    QElapsedTimer waited;
    waited.start();
    for (bool handing = true; handing;) {
        switch (HandTo(path, link)) {
            case HandOver::Taken:
                return Role::HandedOver;
            case HandOver::NoAnswer:
                return Role::RunningCopyStuck;
            case HandOver::Ending:
                if (waited.elapsed() > kEndingWaitMs) return Role::RunningCopyStuck;
                QThread::msleep(100);
                break;
            case HandOver::NoCopy:
                handing = false;
                break;
        }
    }
    // Nobody listens: what is there was left by a copy that did not end
    // cleanly. Only the holder of the lock may remove it; without the lock
    // the socket is taken only when nothing is there.
    if (locked) QLocalServer::removeServer(path);
    const bool listening = Listen(path);
    if (locked) lock.unlock();
    return listening || locked ? Role::First : Role::RunningCopyStuck;
}

bool SingleInstance::Listen(const QString& path) {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        qWarning("xinglan: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // One line, then the connection ends: whatever else it sends, or a
        // sender that never finishes its line, holds nothing.
        QTimer::singleShot(kIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            const QByteArray line = socket->readLine().chopped(1);
            // Nothing after the first line is read.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            if (line.size() > kMaxMessage) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            const bool taken = !ending.load();
            socket->write(taken ? kTaken : kEnding);
            socket->flush();
            socket->disconnectFromServer();
            // Played after this handler returns: the play waits in nested
            // event loops, which must not run inside the socket's signal.
            if (!taken) return;
            QMetaObject::invokeMethod(
                this, [this, link = QString::fromUtf8(line)] { emit linkArrived(link); },
                Qt::QueuedConnection);
        });
    }
}

}  // namespace xinglan
