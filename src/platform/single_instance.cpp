#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <atomic>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace xinglan {

namespace {

// A link is one line; anything longer than this is not one.
constexpr qint64 kMaxMessage = 64 * 1024;
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 10000;
constexpr int kEndingWaitMs = 30000;
const QByteArray kTaken = "taken\n";
const QByteArray kEnding = "ending\n";

std::atomic<bool> ending{false};

enum class HandOver { NoCopy, Taken, Ending, NoAnswer };

HandOver HandTo(const QString& socketPath, const QString& link) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectMs)) return HandOver::NoCopy;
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
#ifdef Q_OS_WIN
    // A named pipe: the name alone, one per user.
    return QStringLiteral("xinglan-%1").arg(qEnvironmentVariable("USERNAME"));
#else
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) return {};
    return QDir(dir).filePath(QStringLiteral("xinglan-%1.socket").arg(static_cast<qulonglong>(getuid())));
#endif
}

SingleInstance::Role SingleInstance::Claim(const QString& link) {
    const QString path = SocketPath();
    // Without a private runtime folder the program runs on its own.
    if (path.isEmpty()) return Role::First;

    // Two starts at once: the second waits until the first listens.
#ifdef Q_OS_WIN
    QLockFile lock(QDir::temp().filePath(path + QStringLiteral(".lock")));
#else
    QLockFile lock(path + QStringLiteral(".lock"));
#endif
    lock.setStaleLockTime(30000);
    const bool locked = lock.tryLock(5000);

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
    // Nobody answers on the socket: what is there was left by a copy that
    // did not end cleanly.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        qWarning("xinglan: cannot listen on %s: %s", qPrintable(path), qPrintable(server_->errorString()));
    } else {
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    }
    if (locked) lock.unlock();
    return Role::First;
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine().chopped(1);
            if (line.size() > kMaxMessage) {
                socket->abort();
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
