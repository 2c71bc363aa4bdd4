#include "platform/desktop_handoff.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "platform/off_ui.h"
#include "platform/qt_text.h"
#include "playback/handoff.h"

namespace xinglan {

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// xdg-open starts a web browser for a scheme nobody handles, so the handler
// is asked for first, the way xdg-open itself will look it up.
bool HasSchemeHandler(const QString& scheme) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return false;
    QByteArray answer;
    RunOffUi([&] {
        QProcess query;
        query.setProcessChannelMode(QProcess::SeparateChannels);
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("x-scheme-handler/") + scheme});
        if (!query.waitForFinished(10000)) {
            query.kill();
            query.waitForFinished(1000);
            return;
        }
        if (query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0)
            answer = query.readAllStandardOutput().trimmed();
    });
    return !answer.isEmpty();
}
#endif

}  // namespace

bool OpenWithDesktopHandler(const std::string& link) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!HasSchemeHandler(url.scheme())) return false;
#endif
    return QDesktopServices::openUrl(url);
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
