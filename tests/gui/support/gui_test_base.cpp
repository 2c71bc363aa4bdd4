/*
 * Implements the GUI test fixture: one set of demo sites per suite, and for each test a temporary
 * folder and an AppContext aimed at those sites, whose process exit is only recorded. The helpers
 * run the Qt event loop themselves, so a wait polls its condition while events keep flowing. Modal
 * boxes are answered by a named polling timer that TearDown deletes if no box took it. TearDown
 * ends the browsers, drops the context and gives queued events a turn, in that order, before the
 * temporary folder goes.
 */
#include "gui_test_base.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include "platform/web_page_driver.h"
#include "ui/shell.h"

#include <xcb/xcb.h>

namespace xinglan::test {

// Shared by every test of the program; it is set only between SetUpTestSuite and
// TearDownTestSuite, so demoSites() is valid only in that span.
demo::DemoSites* GuiTestBase::demo_ = nullptr;

void GuiTestBase::SetUpTestSuite() {
    demo_ = new demo::DemoSites();
    // Port 0 lets the demo sites take free ports, and each test reads its addresses from
    // demo_->sites() instead of fixed numbers.
    ASSERT_TRUE(demo_->Start(0)) << "demo sites did not start";
}

void GuiTestBase::TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
}

void GuiTestBase::SetUp() {
    temp_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(temp_->isValid());
    ctx_ = std::make_unique<AppContext>();
    // sites and buildSites both start as the demo's, so a test that changes the sites in force can
    // still compare them against the start-up set.
    ctx_->program.sites = demo_->sites();
    ctx_->program.buildSites = ctx_->program.sites;
    ctx_->recordsHome.path = tempDir() / std::filesystem::path(u8"lanrec记录.dcb");
    // Records that cannot be saved never go to the real home folder.
    ctx_->recordsHome.fallbackFolder = tempDir() / "home";
    std::filesystem::create_directories(ctx_->recordsHome.fallbackFolder);
    ctx_->browsers.path = tempDir() / "browser";
    ctx_->browsers.pageDriver = MakeWebPageDriver();
    exitRequests_ = std::make_shared<std::vector<int>>();
    // The lambda shares ownership of the vector, so a shutdown asked for during a test only
    // appends its code, and exitRequests() reads it even after the context is gone.
    ctx_->program.endProcess = [codes = exitRequests_](int code) { codes->push_back(code); };
    demo_->ClearReports();
}

void GuiTestBase::TearDown() {
    // An answer a test armed and no box took must not answer the next test's.
    for (QTimer* timer : qApp->findChildren<QTimer*>(QStringLiteral("answer-next"), Qt::FindDirectChildrenOnly))
        delete timer;
    // The browsers' profile ends as at a close, so its last files are written
    // before the folder goes.
    EndBrowsers(ctx_->windows, ctx_->browsers);
    // The context goes before the folder, so nothing it owns still holds files there; Pump(0)
    // gives events queued by that teardown one turn of the loop first.
    ctx_.reset();
    Pump(0);
    temp_.reset();
}

std::filesystem::path GuiTestBase::tempDir() const {
    return std::filesystem::path(temp_->path().toStdString());
}

void GuiTestBase::Click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

bool GuiTestBase::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // On timeout the condition is asked once more, so a condition that turned true during the
        // last sleep still counts as met.
        if (timer.elapsed() > timeoutMs) return condition();
        // Events are processed for up to 20 ms and then the thread sleeps 5 ms, so a condition
        // that only changes through events (a page answer, a shown window) gets its chance on each
        // round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

void GuiTestBase::Pump(int ms) {
    QEventLoop loop;
    // The single-shot timer is parented to the local loop, so it cannot fire into a later loop;
    // with ms 0 the loop quits after its pending events.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool GuiTestBase::UnderWindowManager() { return !qEnvironmentVariableIsEmpty("XINGLAN_UNDER_WM"); }

QRect GuiTestBase::WindowManagerFrame(const QWidget* window) {
    // Any of these gives an empty QRect: no window, a hidden window, or no X display.
    if (!window || !window->isVisible() || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    // A connection of its own asks the server, not Qt's idea of the frame.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QRect frame;
    if (!xcb_connection_has_error(c)) {
        xcb_window_t w = static_cast<xcb_window_t>(window->winId());
        // Up to the child of the root: the manager's frame around the window.
        for (;;) {
            // Each round climbs one parent; the walk ends at the window whose parent is the root,
            // which on a managed display is the manager's frame.
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            if (!tree) break;
            const bool top = tree->parent == tree->root;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (top) {
                if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
                    // X geometry leaves the border out of width and height, so it is added on both
                    // sides: width 800 with border 1 gives 802.
                    frame = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
                    free(g);
                }
                break;
            }
            w = parent;
        }
    }
    // The connection is closed even when it reported an error, as xcb requires.
    xcb_disconnect(c);
    return frame;
}

namespace {
// Polls for the next modal widget of kind T and hands it to `answer`.
template <typename T>
void AnswerNext(std::function<void(T*)> answer) {
    // Parented to qApp and named "answer-next", so TearDown can find and delete a timer whose box
    // never came.
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("answer-next"));
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // The active modal widget is tried first; failing that, the visible top-level widgets are
        // searched, and a match that is hidden is dropped, so a closed box of an earlier answer is
        // never handed over.
        auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!box) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((box = qobject_cast<T*>(w)) && w->isVisible()) break;
            if (box && !box->isVisible()) box = nullptr;
        }
        if (!box) return;
        // Stopped before the answer runs, so a tick during the answer cannot hand the same box
        // over a second time.
        timer->stop();
        timer->deleteLater();
        answer(box);
    });
    timer->start();
}
}  // namespace

std::shared_ptr<AnsweredBox> GuiTestBase::AnswerNextMessageBox(QMessageBox::StandardButton button) {
    auto record = std::make_shared<AnsweredBox>();
    AnswerNext<QMessageBox>([record, button](QMessageBox* box) {
        record->seen = true;
        record->title = box->windowTitle();
        record->text = box->text();
        record->icon = box->icon();
        record->buttons = box->standardButtons();
        // A box that lacks the asked-for button is rejected, so it still closes instead of
        // blocking the test.
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return record;
}

std::shared_ptr<AnsweredBox> GuiTestBase::AnswerNextInputDialog(std::optional<QString> text) {
    auto record = std::make_shared<AnsweredBox>();
    AnswerNext<QInputDialog>([record, text](QInputDialog* dialog) {
        record->seen = true;
        record->title = dialog->windowTitle();
        record->text = dialog->labelText();
        // An empty optional cancels the dialog; an empty string is typed and accepted.
        if (text) {
            dialog->setTextValue(*text);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    return record;
}

QVariant GuiTestBase::RunScript(QWebEngineView* view, const QString& script, int timeoutMs) {
    // The result lives in a shared pointer the callback co-owns, so a result that comes after the
    // timeout is written to live storage and not to a finished frame.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    WaitFor([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

bool GuiTestBase::WaitForPage(QWebEngineView* view, const QString& prefix, int timeoutMs) {
    // Asks the page itself: the view's url() moves on before the new
    // document has replaced the old one.
    return WaitFor(
        [&] {
            const QStringList state =
                RunScript(view, QStringLiteral("[document.readyState, location.href]"), 1000).toStringList();
            // A script that timed out gives an empty list, which counts as not loaded, and the
            // poll asks again.
            return state.size() == 2 && state[0] == QLatin1String("complete") && state[1].startsWith(prefix);
        },
        timeoutMs);
}

}  // namespace xinglan::test
