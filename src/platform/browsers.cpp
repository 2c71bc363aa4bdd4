#include "platform/browsers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <map>
#include <mutex>

#include "catalogue/tvbox_sources.h"
#include "platform/note.h"

namespace xinglan {

namespace {

constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;
const char kCacheFolder[] = "cache";

// Size and time of every file the profile keeps, but its cache.
std::map<QString, std::pair<qint64, qint64>> StoredFiles(const QString& folder) {
    std::map<QString, std::pair<qint64, qint64>> files;
    const QString cache = QDir(folder).filePath(QLatin1String(kCacheFolder)) + QLatin1Char('/');
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(cache)) continue;
        const QFileInfo info = it.fileInfo();
        files[path] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

namespace {

std::mutex refusedMutex;
std::shared_ptr<const std::vector<std::string>> refusedHosts = std::make_shared<const std::vector<std::string>>();

std::shared_ptr<const std::vector<std::string>> RefusedHosts() {
    const std::lock_guard lock(refusedMutex);
    return refusedHosts;
}

// Refuses the requests of the hosts a shared configuration names as
// advertisements, whatever the page asks for.
class AdHostInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const auto hosts = RefusedHosts();
        if (hosts->empty()) return;
        if (HostRefused(info.requestUrl().host().toStdString(), *hosts)) info.block(true);
    }
};

}  // namespace

void SetRefusedHosts(std::vector<std::string> hosts) {
    auto kept = std::make_shared<const std::vector<std::string>>(std::move(hosts));
    const std::lock_guard lock(refusedMutex);
    refusedHosts = std::move(kept);
}

std::unique_ptr<QWebEngineProfile> MakeBrowserProfile(const std::filesystem::path& folder) {
    const QString path = QString::fromStdU16String(folder.u16string());
    const bool stored = !folder.empty() && QDir().mkpath(path) &&
                        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
    // A named profile is one that keeps what it is given; an unnamed one
    // forgets it all at the end of the run.
    auto profile = std::make_unique<QWebEngineProfile>(stored ? QStringLiteral("xinglan") : QString());
    if (stored) {
        profile->setPersistentStoragePath(path);
        profile->setCachePath(QDir(path).filePath(QLatin1String(kCacheFolder)));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setHttpCacheMaximumSize(static_cast<int>(kDiskCacheBytes));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    // Nothing a page starts lands on the user's disk.
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, profile.get(),
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    profile->setUrlRequestInterceptor(new AdHostInterceptor(profile.get()));
    return profile;
}

void EndBrowserProfile(std::unique_ptr<QWebEngineProfile> profile, int limitMs) {
    if (!profile) return;
    const QString folder = profile->isOffTheRecord() ? QString() : profile->persistentStoragePath();
    auto before = folder.isEmpty() ? decltype(StoredFiles(folder)){} : StoredFiles(folder);
    // Its end closes the cookie database and the storage, whose last writes
    // then go on in the engine's own threads.
    profile.reset();
    if (folder.isEmpty()) return;
    // Done once the files have stood still a moment after their last
    // change; longer while none has changed yet, since on a busy machine the
    // engine's threads may not have started on them.
    constexpr int kStillAfterChangeMs = 150;
    constexpr int kStillWithoutChangeMs = 500;
    QElapsedTimer total, still;
    total.start();
    still.start();
    bool changed = false;
    while (total.elapsed() < limitMs) {
        Pump(20);
        auto now = StoredFiles(folder);
        if (now != before) {
            before = std::move(now);
            changed = true;
            still.restart();
        } else if (still.elapsed() >= (changed ? kStillAfterChangeMs : kStillWithoutChangeMs)) {
            return;
        }
    }
}

namespace {

// A page whose console messages a hook may take before they are logged.
class QuietPage : public QWebEnginePage {
public:
    QuietPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    ConsoleHook hook;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (hook && hook(message)) return;
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
};

}  // namespace

void SetConsoleHook(QWebEngineView* view, ConsoleHook hook) {
    if (auto* page = dynamic_cast<QuietPage*>(view ? view->page() : nullptr)) page->hook = std::move(hook);
}

QWebEngineView* MakeQuietBrowser(QWebEngineProfile* profile, QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    auto* page = new QuietPage(profile ? profile : QWebEngineProfile::defaultProfile(), view);
    view->setPage(page);
    // The program has no prompts of a browser: what a page asks for is
    // refused as if the user had said no.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    // A link to a scheme the browser does not know (steam:, apt:, any
    // desktop program's) would be handed to the desktop and start that
    // program; the program's own hand-offs do not go through the page.
    view->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return view;
}

namespace {

constexpr int kFullScreenNoteMs = 3000;

// The page of the player browser in full screen: the view itself leaves its
// window for a window of its own that fills the screen its window is on, and
// comes back to the same place, size and stacking afterwards. The Player
// window and its other controls are never touched, so nothing of them moves.
class FullScreen : public QObject {
public:
    explicit FullScreen(QWebEngineView* view) : QObject(view), view_(view) {
        for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F11)}) {
            auto* shortcut = new QShortcut(key, view);
            shortcut->setContext(Qt::WindowShortcut);
            shortcut->setEnabled(false);
            connect(shortcut, &QShortcut::activated, this,
                    [this] { view_->triggerPageAction(QWebEnginePage::ExitFullScreen); });
            shortcuts_.push_back(shortcut);
        }
        connect(view->page(), &QWebEnginePage::fullScreenRequested, this,
                [this](QWebEngineFullScreenRequest request) {
                    request.accept();
                    if (!request.toggleOn()) {
                        // Not inside the engine's call: the view changes window.
                        QTimer::singleShot(0, this, &FullScreen::Leave);
                        return;
                    }
                    // The page still has its old size until the view moves, so
                    // it tells where it stands; the view's own figure can lag
                    // behind a scroll made moments ago.
                    QPointer<FullScreen> self(this);
                    view_->page()->runJavaScript(
                        QStringLiteral("[document.documentElement.scrollLeft, document.documentElement.scrollTop]"),
                        QWebEngineScript::ApplicationWorld, [self](const QVariant& answer) {
                            if (!self) return;
                            const QVariantList at = answer.toList();
                            self->scroll_ = at.size() == 2 ? QPointF(at[0].toReal(), at[1].toReal())
                                                           : self->view_->page()->scrollPosition();
                            QTimer::singleShot(0, self, &FullScreen::Enter);
                        });
                });
    }

private:
    void Enter() {
        if (home_ || !view_->parentWidget()) return;
        home_ = view_->parentWidget();
        place_ = view_->geometry();
        const QObjectList& siblings = home_->children();
        const qsizetype at = siblings.indexOf(view_);
        above_ = nullptr;
        for (qsizetype i = at + 1; i < siblings.size() && !above_; ++i)
            if (auto* w = qobject_cast<QWidget*>(siblings[i]); w && !w->isWindow()) above_ = w;
        QScreen* screen = home_->window()->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        // Away from its window it is not deleted with it; it still goes with it.
        homeGone_ = connect(home_, &QObject::destroyed, view_, [view = view_] { delete view; });
        hadKeys_ = ForgetKeys(home_->window());
        view_->setParent(nullptr, Qt::Window);
        // A state left from an earlier time would make the request below no
        // change, and the window manager would not be asked.
        view_->setWindowState(Qt::WindowNoState);
        view_->setWindowTitle(home_->window()->windowTitle());
        view_->setGeometry(screen->geometry());
        view_->showFullScreen();
        view_->raise();
        view_->activateWindow();
        view_->setFocus();
        for (QShortcut* s : shortcuts_) s->setEnabled(true);
        // A page that fills the screen can pass for the desktop.
        ShowNote(view_, QString::fromUtf8("按 Esc 退出全屏"), kFullScreenNoteMs);
        // The window manager may take the request before it has taken the
        // window; until the window first has the keys it asks again each
        // time the window is shown anew (never after: the user may have
        // gone to another program).
        if (QWindow* window = view_->windowHandle()) {
            window_ = window;
            window->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || !home_) return false;
        if (window_->isActive()) {
            window_->removeEventFilter(this);
        } else if (event->type() == QEvent::Expose && window_->isExposed()) {
            window_->requestActivate();
        }
        return false;
    }

    // Clears the record `window` keeps of the view's control that had the
    // keys. Qt leaves it behind when that control moves to another window,
    // and a record of a control that is later deleted is followed at the
    // window's next activation. True when the view had the keys.
    bool ForgetKeys(QWidget* window) {
        QWidget* keys = window ? window->focusWidget() : nullptr;
        if (!keys || (keys != view_ && !view_->isAncestorOf(keys))) return false;
        keys->clearFocus();
        return true;
    }

    void Leave() {
        if (!home_) return;
        for (QShortcut* s : shortcuts_) s->setEnabled(false);
        QWidget* home = home_;
        home_ = nullptr;
        disconnect(homeGone_);
        if (window_) window_->removeEventFilter(this);
        window_ = nullptr;
        ForgetKeys(view_);
        HideNote(view_);
        view_->hide();
        view_->setWindowState(Qt::WindowNoState);
        view_->setParent(home, Qt::Widget);
        view_->setGeometry(place_);
        if (above_)
            view_->stackUnder(above_);
        view_->show();
        home->window()->activateWindow();
        if (hadKeys_) view_->setFocus();
        RestoreScroll();
    }

    // The larger screen may have pulled the page's scroll back; once the page
    // is back at its old size, it stands where it stood. The size comes
    // back when the engine gets to it, which on a busy machine takes a while.
    void RestoreScroll() {
        const QString script = QStringLiteral(
            "(function (left, top, width, height) {"
            "  var tries = 0;"
            "  (function put() {"
            "    var root = document.documentElement;"
            "    if (root && innerWidth === width && innerHeight === height) {"
            "      root.scrollLeft = left; root.scrollTop = top;"
            "      if (root.scrollLeft === left && root.scrollTop === top) return;"
            "    }"
            "    if (++tries < 200) setTimeout(put, 50);"
            "  })();"
            "})(%1, %2, %3, %4)");
        const qreal zoom = view_->zoomFactor() > 0 ? view_->zoomFactor() : 1.0;
        view_->page()->runJavaScript(script.arg(qRound(scroll_.x()))
                                         .arg(qRound(scroll_.y()))
                                         .arg(qRound(place_.width() / zoom))
                                         .arg(qRound(place_.height() / zoom)),
                                     QWebEngineScript::ApplicationWorld);
    }

    QWebEngineView* view_;
    QPointer<QWidget> home_;
    QPointer<QWidget> above_;
    QRect place_;
    QPointF scroll_;
    std::vector<QShortcut*> shortcuts_;
    QMetaObject::Connection homeGone_;
    QPointer<QWindow> window_;  // the view's own window while it fills the screen
    bool hadKeys_ = false;
};

// The name of the OpenGL renderer the windows would get; empty when there is
// no OpenGL.
QByteArray OpenGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool OpenGlIsSoftware() {
    static const bool software = [] {
        const QByteArray renderer = OpenGlRenderer().toLower();
        static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "swiftshader",
                                                "software rasterizer"};
        bool none = renderer.isEmpty();
        for (const char* name : kSoftware) none = none || renderer.contains(name);
        return none;
    }();
    return software;
}

bool ChooseBrowserDrawing() {
    // The user's own choice stands.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    // Composing each frame of a film through a software OpenGL costs the
    // program's thread 10 to 40 ms, a thread whose waits and answers the
    // play counts on; drawn plainly, 3 to 5 ms. A real graphics card is
    // kept: there OpenGL is the cheap way.
    const bool software = OpenGlIsSoftware();
    if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

void SetUpPlayerBrowser(QWebEngineView* view) {
    QWebEngineSettings* settings = view->settings();
    // The user's press of "播放" (or a double-click that plays) is the
    // gesture that starts the film; the click the program then gives the
    // core's play element comes from a script, which the engine's autoplay
    // rule would not count, and a film with sound would stay on its first
    // frame. The default leaves that rule to the engine, so it is set here.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    new FullScreen(view);
}

}  // namespace xinglan
