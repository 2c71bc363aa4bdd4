#include "platform/web_page_driver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <optional>

#include "platform/browser_handle.h"
#include "platform/off_ui.h"
#include "platform/qt_text.h"

namespace xinglan {

namespace {

constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// The arguments of a script as a JavaScript array literal (JSON is valid
// JavaScript), led by the deadline of its answer.
QString JsArgs(QJsonArray args) {
    args.prepend(static_cast<double>(QDateTime::currentMSecsSinceEpoch() + kPageOperationTimeoutMs));
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

// Runs `script` in `view`'s page and waits for its answer; nothing when the
// view goes away or no answer comes within the time-out.
std::optional<QVariant> RunAndWait(QWebEngineView* view, const QString& script) {
    if (!view) return std::nullopt;
    QPointer<QWebEngineView> guard(view);
    auto answer = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    view->page()->runJavaScript(script, kWorld, [answer, loopGuard](const QVariant& result) {
        *answer = result;
        if (loopGuard) loopGuard->quit();
    });
    QTimer::singleShot(kPageOperationTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!answer->has_value()) loop.exec();
    return *answer;
}

// Runs `script` in `view`'s page without waiting for its answer. The page
// runs the scripts it is given in order, so what comes next still finds it
// done; an operation that answers nothing spares the round trip.
void RunAndForget(QWebEngineView* view, const QString& script) {
    if (view) view->page()->runJavaScript(script, kWorld);
}

// Puts a script of nothing into the driver's world of every page `view`
// loads from now on. The world is then made while the page loads, instead of
// inside the first operation's wait for its answer (the longest of a play).
void PrepareWorld(QWebEngineView* view) {
    QWebEngineScriptCollection& scripts = view->page()->scripts();
    const QString name = QStringLiteral("xinglan-world");
    if (!scripts.find(name).isEmpty()) return;
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(kWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("void 0;"));
    scripts.insert(script);
}

// The page's side of each operation. `held` is the token of the latest
// attach: an operation on the held document does nothing in a page that does
// not carry it.
// Every script takes a deadline first (ms since the epoch): a page too busy
// to run it in time gets no late change after its answer has been given up.
const char kAttachScript[] = R"JS((function (deadline, token) {
  if (Date.now() > deadline || !document.documentElement) return false;
  window.__xinglanAttach = token;
  return true;
}).apply(null, %1))JS";

const char kSetInputScript[] = R"JS((function (deadline, held, key, value, skip, keyNumber, allowed) {
  if (Date.now() > deadline || window.__xinglanAttach !== held || !document.body) return false;
  var inputs = document.body.getElementsByTagName("input");
  var counter = 0;
  for (var i = 0; i < inputs.length; i++) {
    var el = inputs[i];
    if (allowed.indexOf(String(el.type)) < 0) continue;
    counter++;
    if (el.name === key || el.id === key || el.title === key) {
      if (skip > 0) { skip--; continue; }
    } else if (keyNumber !== counter) {
      continue;
    }
    try { el.value = value; } catch (e) { return false; }
    return true;
  }
  return false;
}).apply(null, %1))JS";

const char kClickLinkScript[] = R"JS((function (deadline, held, key, skip, keyNumber, clearTarget) {
  if (Date.now() > deadline || window.__xinglanAttach !== held || !document.body) return false;
  delete window.__xinglanClick;
  var links = document.body.getElementsByTagName("a");
  var counter = 0;
  for (var i = 0; i < links.length; i++) {
    var el = links[i];
    counter++;
    if (el.href === key || el.id === key || el.title === key || el.innerText === key ||
        el.className === key) {
      if (skip > 0) { skip--; continue; }
    } else if (keyNumber !== counter) {
      continue;
    }
    if (clearTarget) el.target = "";
    window.__xinglanClick = el;
    return true;
  }
  return false;
}).apply(null, %1))JS";

// The click itself follows the answer, as a script of its own: the page's
// handler (a player starting its film) takes as long as the page likes, and
// the program need not wait for it. It still runs as the program's script,
// so the page sees the same user's gesture.
const char kClickFoundScript[] = R"JS((function (deadline, held) {
  var el = window.__xinglanClick;
  delete window.__xinglanClick;
  if (!el || Date.now() > deadline || window.__xinglanAttach !== held) return false;
  el.click();
  return true;
}).apply(null, %1))JS";

// A long value reaches the page in pieces, each a short wait of its own:
// a script of megabytes would hold the program's windows for a second.
const char kStagePieceScript[] = R"JS((function (deadline, held, piece, first) {
  if (Date.now() > deadline || window.__xinglanAttach !== held) return false;
  window.__xinglanStaged = (first ? "" : window.__xinglanStaged) + piece;
  return true;
}).apply(null, %1))JS";

const char kDropStagedScript[] = R"JS((function () { delete window.__xinglanStaged; return true; })())JS";

// Stands for the staged value among an operation's arguments.
const char kStagedMark[] = "@xinglan-staged@";
constexpr qsizetype kPieceChars = 128 * 1024;
constexpr std::size_t kStageAboveBytes = 64 * 1024;

const char kScrollScript[] = R"JS((function (deadline, held, left, top) {
  if (Date.now() > deadline || window.__xinglanAttach !== held || !document.documentElement) return false;
  document.documentElement.scrollTop = top;
  document.documentElement.scrollLeft = left;
  return true;
}).apply(null, %1))JS";

// The rule goes on the html element itself with priority: that outranks
// every rule of the page's style sheets, wherever they stand, and a page
// policy that forbids inline styles does not stop a script's CSSOM writes.
const char kHideScrollbarsScript[] = R"JS((function (deadline) {
  var root = document.documentElement;
  if (Date.now() > deadline || !root) return false;
  root.style.setProperty("overflow", "hidden", "important");
  return true;
}).apply(null, %1))JS";

class WebPageDriver final : public PageDriver {
public:
    bool AttachBrowser(BrowserHandle browser) override {
        QWebEngineView* view = BrowserFromHandle(browser);
        if (!view) return false;
        PrepareWorld(view);
        const QString token =
            QStringLiteral("xinglan-%1-%2").arg(QCoreApplication::applicationPid()).arg(++attachCount_);
        const auto answer = RunAndWait(view, QString::fromLatin1(kAttachScript).arg(JsArgs({token})));
        if (!answer || !answer->toBool()) return false;
        document_ = view;
        token_ = token;
        return true;
    }

    bool SetInputValue(std::string_view key, std::string_view value, int skip) override {
        const QString types =
            QString::fromLatin1(kWritableInputTypes.data(), static_cast<qsizetype>(kWritableInputTypes.size()));
        if (value.size() <= kStageAboveBytes)
            return OnHeld(kSetInputScript, {FromGbk(key), FromGbk(value), skip, KeyAsNumber(key), types});
        if (!StageValue(value)) return false;
        const bool written =
            OnHeld(kSetInputScript, {FromGbk(key), QString::fromLatin1(kStagedMark), skip, KeyAsNumber(key), types},
                   /*staged=*/true);
        if (document_) RunAndWait(document_, QString::fromLatin1(kDropStagedScript));
        return written;
    }

    bool ClickLink(std::string_view key, int skip, bool clearTarget) override {
        if (!OnHeld(kClickLinkScript, {FromGbk(key), skip, KeyAsNumber(key), clearTarget})) return false;
        RunAndForget(document_, QString::fromLatin1(kClickFoundScript).arg(JsArgs({token_})));
        return true;
    }

    void ScrollDocument(int left, int top) override {
        if (!document_ || token_.isEmpty()) return;
        RunAndForget(document_, QString::fromLatin1(kScrollScript).arg(JsArgs({token_, left, top})));
    }

    void HidePageScrollbars(BrowserHandle browser) override {
        if (QWebEngineView* view = BrowserFromHandle(browser))
            RunAndForget(view, QString::fromLatin1(kHideScrollbarsScript).arg(JsArgs({})));
    }

    void Navigate(BrowserHandle browser, const std::string& address) override {
        if (QWebEngineView* view = BrowserFromHandle(browser)) {
            PrepareWorld(view);
            view->setUrl(QUrl(QString::fromStdString(address)));
        }
    }

private:
    // Runs an operation on the held document: the page now shown by the view
    // of the latest successful attach, if it still carries that attach's token.
    bool OnHeld(const char* script, QJsonArray args, bool staged = false) {
        if (!document_ || token_.isEmpty()) return false;
        args.prepend(token_);
        QString argsText = JsArgs(args);
        // The staged value is named, not copied, where its mark stands.
        if (staged)
            argsText.replace(QStringLiteral("\"%1\"").arg(QLatin1String(kStagedMark)),
                             QStringLiteral("window.__xinglanStaged"));
        const auto answer = RunAndWait(document_, QString::fromLatin1(script).arg(argsText));
        return answer && answer->toBool();
    }

    // Puts `value` into the held page as window.__xinglanStaged, piece by
    // piece, converted off the UI thread; false when the page turned away.
    bool StageValue(std::string_view value) {
        QString text;
        RunOffUi([&] { text = FromGbk(value); });
        for (qsizetype at = 0, n = 0; at < text.size() || n == 0; at += kPieceChars, ++n) {
            if (!OnHeld(kStagePieceScript, {text.mid(at, kPieceChars), n == 0})) return false;
        }
        return true;
    }

    QPointer<QWebEngineView> document_;
    QString token_;
    quint64 attachCount_ = 0;
};

}  // namespace

std::unique_ptr<PageDriver> MakeWebPageDriver() { return std::make_unique<WebPageDriver>(); }

}  // namespace xinglan
