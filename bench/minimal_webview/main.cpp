// The yardstick of the start-up and film benchmarks: a program that only
// shows one QWebEngineView on a page, the Player window's size.
// Usage: minimal_webview [--autoplay] URL
// --autoplay lets the page start a film with sound by itself, as the
// program's player browser lets the page its user asked to play.

#include <QApplication>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const bool autoplay = argc > 2 && QByteArray(argv[1]) == "--autoplay";
    if (argc < 2 + (autoplay ? 1 : 0)) return 2;
    QWebEngineView view;
    if (autoplay) view.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.setWindowTitle(QStringLiteral("minimal-webview"));
    view.setGeometry(50, 50, 898, 542);
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[autoplay ? 2 : 1])));
    view.show();
    return QApplication::exec();
}
