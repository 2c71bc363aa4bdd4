#include "platform/desktop_handoff.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QUrl>

#include "platform/qt_text.h"
#include "playback/handoff.h"

namespace xinglan {

namespace {

constexpr int kHandlerQueryMs = 10000;

void Open(const QUrl& url, const std::function<void(bool)>& done) { done(QDesktopServices::openUrl(url)); }

}  // namespace

void OpenWithDesktopHandler(const std::string& link, QObject* guard, std::function<void(bool opened)> done) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return done(false);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open starts a web browser for a scheme nobody handles, so the
    // handler is asked for first, the way xdg-open itself will look it up.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return done(false);
    auto* query = new QProcess(guard);
    query->setProcessChannelMode(QProcess::SeparateChannels);
    // Answered once: by the query's end, its failure to start or its time.
    auto answer = [query, url, done = std::move(done)](bool known) {
        if (query->property("answered").toBool()) return;
        query->setProperty("answered", true);
        query->deleteLater();
        if (known) Open(url, done);
        else done(false);
    };
    QObject::connect(query, &QProcess::finished, query, [query, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0 && !query->readAllStandardOutput().trimmed().isEmpty());
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) answer(false);
    });
    QTimer::singleShot(kHandlerQueryMs, query, [query, answer] {
        query->kill();
        answer(false);
    });
    query->start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                           QStringLiteral("x-scheme-handler/") + url.scheme()});
#else
    (void)guard;
    Open(url, done);
#endif
}

namespace {

// The first outside player on PATH and its name; none when there is none.
std::pair<QString, std::string_view> FindOutsidePlayer() {
    for (const std::string_view name : kOutsidePlayers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name.data(), name.size()));
        if (!program.isEmpty()) return {program, name};
    }
    return {};
}

}  // namespace

bool StartOutsidePlayer(const std::string& address, const OutsidePlayOptions& options) {
    const auto [program, name] = FindOutsidePlayer();
    if (program.isEmpty()) return false;
    QStringList arguments;
    for (const std::string& argument : OutsidePlayerArguments(name, address, options))
        arguments << FromGbk(argument);
    // An argument list, never a shell: the address reaches the player
    // exactly, whatever quotes or ";" it holds.
    return QProcess::startDetached(program, arguments);
}

bool HasOutsidePlayer() { return !FindOutsidePlayer().first.isEmpty(); }

}  // namespace xinglan
