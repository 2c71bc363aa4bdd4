// The entry of every GUI test program: the QApplication the windows need,
// set up so QtWebEngine runs under xvfb-run, in CI without a display, and as
// root. On an X display without a window manager the program starts itself
// again under one, since users always have one and frames change the outer
// geometry of every window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <vector>

#include "platform/browsers.h"
#include "platform/skin.h"

namespace {
void RunUnderWindowManager(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("XINGLAN_UNDER_WM")) return;
    static const char kScript[] = XINGLAN_SOURCE_DIR "/tests/support/wm.bash";
    std::vector<char*> args{const_cast<char*>("bash"), const_cast<char*>(kScript)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("bash", args.data());
    // Without bash the tests run as they are.
}
}  // namespace

int main(int argc, char** argv) {
    RunUnderWindowManager(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update");

    // QtWebEngine shares OpenGL contexts with the widgets; this must precede
    // the QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program does at its start.
    xinglan::ChooseBrowserDrawing();
    xinglan::LoadToolkitChinese();

    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
