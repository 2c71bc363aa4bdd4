// The yardstick of the start-up benchmark: a program that only shows one
// QWebEngineView on a page, the Player window's size.
// Usage: minimal_webview URL

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("minimal-webview"));
    view.setGeometry(50, 50, 898, 542);
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
