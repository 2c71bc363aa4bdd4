#pragma once
// The fixture of every GUI test: demo sites on ephemeral loopback ports (one
// set per test program), a fresh AppContext per test pointing at them with a
// temporary records path, and small helpers so a test reads as a user story:
// find a control by its fixed name, click it, wait for a condition, answer
// the next message or input box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app_context.h"
#include "demo-sites/demo_sites.h"
#include "ui/records_flow.h"
#include "ui/windows.h"

class QWebEngineView;

namespace xinglan::test {

// What a modal box showed before it was answered.
struct AnsweredBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // message boxes only
    QMessageBox::StandardButtons buttons;          // message boxes only
};

class GuiTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static demo::DemoSites& demoSites() { return *demo_; }
    AppContext& ctx() { return *ctx_; }
    // Exit codes the shutdown asked for (the process is not really ended).
    const std::vector<int>& exitRequests() const { return *exitRequests_; }
    std::filesystem::path tempDir() const;

    // The child of `window` named `name` (UTF-8) of kind T, or null.
    template <typename T = QWidget>
    static T* Find(QObject* window, const char* name) {
        return window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }

    // Left click in the middle of `widget` with real mouse events.
    static void Click(QWidget* widget);
    // Keeps the event loop running until `condition` holds or `timeoutMs`
    // passes; returns whether it holds.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Runs the event loop for `ms`.
    static void Pump(int ms);

    // Answers the next QMessageBox that opens with `button`; the returned
    // record fills in once it has been seen.
    static std::shared_ptr<AnsweredBox> AnswerNextMessageBox(QMessageBox::StandardButton button);
    // Types `text` into the next QInputDialog and accepts it, or cancels it
    // when `text` is empty.
    static std::shared_ptr<AnsweredBox> AnswerNextInputDialog(std::optional<QString> text);

    // Whether a window manager runs on the display (the tests start one).
    static bool UnderWindowManager();
    // The rectangle of the frame the window manager put around the shown
    // top-level `window`, as the user sees it on the screen; empty when it
    // is not framed.
    static QRect WindowManagerFrame(const QWidget* window);

    // Runs `script` in `view`'s page and returns its result (or an invalid
    // variant after `timeoutMs`).
    static QVariant RunScript(QWebEngineView* view, const QString& script, int timeoutMs = 5000);
    // Waits until `view` has finished loading a page whose URL starts with
    // `prefix`.
    static bool WaitForPage(QWebEngineView* view, const QString& prefix, int timeoutMs = 15000);

private:
    static demo::DemoSites* demo_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<AppContext> ctx_;
    std::shared_ptr<std::vector<int>> exitRequests_;
};

}  // namespace xinglan::test
