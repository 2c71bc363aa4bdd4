#include "platform/play_watch.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "platform/browsers.h"
#include "platform/own_player.h"
#include "platform/qt_text.h"

namespace xinglan {

namespace {

// Apart from the page's world and from the page driver's.
constexpr quint32 kWatchWorld = QWebEngineScript::ApplicationWorld + 7;
const char kScriptName[] = "xinglan-what-plays";

// Reports the frame's address and its main video (the largest that has
// played) once a second and at once on each change of its state. The report
// goes to the console with a mark only the program knows: the page shares
// no object with this world, cannot read this text, and so cannot forge it.
const char kFrameScript[] = R"JS(
(function () {
  var mark = '%1';
  var id = Math.random().toString(36).slice(2) + Date.now().toString(36);
  function started(v) { return v.played.length > 0 || v.currentTime > 0; }
  function main() {
    var best = null, score = -1, all = document.getElementsByTagName('video');
    for (var i = 0; i < all.length; ++i) {
      var r = all[i].getBoundingClientRect();
      var s = (started(all[i]) ? 1e12 : 0) + r.width * r.height;
      if (s > score) { best = all[i]; score = s; }
    }
    return best;
  }
  function report() {
    var v = main(), parts = ['frame=' + id, 'href=' + encodeURIComponent(location.href),
                             'top=' + (window === window.top ? 1 : 0)];
    if (v) {
      var r = v.getBoundingClientRect(), b = 0, s = 0;
      try {
        for (var k = 0; k < v.buffered.length; ++k) b = Math.max(b, v.buffered.end(k));
        for (k = 0; k < v.seekable.length; ++k) s = Math.max(s, v.seekable.end(k));
      } catch (e) {}
      parts.push('t=' + v.currentTime, 'd=' + (isFinite(v.duration) ? v.duration : 0),
                 'p=' + (v.paused ? 1 : 0), 'e=' + (v.ended ? 1 : 0),
                 'err=' + (v.error ? v.error.code : 0), 'w=' + v.videoWidth,
                 'a=' + Math.round(r.width * r.height), 'played=' + (started(v) ? 1 : 0), 'b=' + b, 's=' + s);
    }
    console.log(mark + parts.join('&'));
  }
  ['play', 'playing', 'pause', 'ended', 'error', 'loadedmetadata', 'seeked', 'resize'].forEach(function (type) {
    document.addEventListener(type, report, true);
  });
  // The program's word to pause; a page that sends it pauses only itself.
  window.addEventListener('message', function (event) {
    var v = event.data && main();
    if (!v) return;
    if (event.data.xinglanWatch === 'pause') v.pause();
    if (event.data.xinglanWatch === 'seek' && isFinite(event.data.to)) v.currentTime = event.data.to;
  });
  setInterval(report, 1000);
  report();
})();
)JS";

QString NewMark() {
    QRandomGenerator* random = QRandomGenerator::system();
    return QStringLiteral("xlwp%1%2:").arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

// Sees every request of the player page: which of them is a stream, and the
// origin of the frame that made it.
class StreamInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // Goes with `page`, which may outlive the watch by a moment.
    StreamInterceptor(PlayWatch* watch, QObject* page) : QWebEngineUrlRequestInterceptor(page), watch_(watch) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const auto type = info.resourceType();
        if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            return;
        const QString address = info.requestUrl().toString(QUrl::FullyEncoded);
        const bool media = type == QWebEngineUrlRequestInfo::ResourceTypeMedia;
        if (StreamKindOf(address.toStdString(), media) == StreamKind::None) return;
        const QString initiator = info.initiator().toString(QUrl::FullyEncoded);
        // After the engine's call: what the watch does then cannot reach
        // back into the request.
        QMetaObject::invokeMethod(
            watch_, [watch = watch_, address, initiator, media] { if (watch) watch->RequestSeen(address, initiator, media); },
            Qt::QueuedConnection);
    }

private:
    QPointer<PlayWatch> watch_;
};

PlayWatch::PlayWatch(QWebEngineView* view)
    : QObject(view), view_(view), interceptor_(nullptr), nonce_(NewMark()) {
    QWebEnginePage* page = view_->page();
    interceptor_ = new StreamInterceptor(this, page);
    page->setUrlRequestInterceptor(interceptor_);
    connect(page, &QWebEnginePage::loadStarted, this, &PlayWatch::NavigationStarted);
    SetConsoleHook(view_, [self = QPointer<PlayWatch>(this)](const QString& message) {
        return self && self->TakeConsoleMessage(message);
    });
    InstallFrameScript();
}

// The page, its interceptor and its hook go with the view.
PlayWatch::~PlayWatch() = default;

void PlayWatch::InstallFrameScript() {
    QWebEngineScriptCollection& scripts = view_->page()->scripts();
    for (const QWebEngineScript& old : scripts.find(QLatin1String(kScriptName))) scripts.remove(old);
    QWebEngineScript script;
    script.setName(QLatin1String(kScriptName));
    script.setWorldId(kWatchWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromLatin1(kFrameScript).arg(nonce_));
    scripts.insert(script);
}

void PlayWatch::StartPlay(const std::string& link) {
    emit playLeaving();
    // The last play's stream as its frames told it in the end.
    if (const std::optional<SeenStream> last = Stream()) byLink_[link_] = *last;
    link_ = PlayKey(link);
    if (own_) disconnect(own_, nullptr, this, nullptr);
    own_.clear();
    ownStream_.reset();
    frames_.Clear();
    seen_.Clear();
    awaitingNavigation_ = true;
    // Documents of the last play keep reporting until they go; a fresh mark
    // leaves them unheard.
    nonce_ = NewMark();
    InstallFrameScript();
    emit playStarted();
    emit stateChanged();
}

void PlayWatch::NavigationStarted() {
    if (!awaitingNavigation_) return;
    awaitingNavigation_ = false;
    // Reports of documents made between the play's start and now (the old
    // page's frames) carry the mark too; they go with the old page.
    frames_.Clear();
    seen_.Clear();
}

bool PlayWatch::TakeConsoleMessage(const QString& message) {
    if (!message.startsWith(QLatin1String("xlwp"))) return false;
    // Marked by a document of an earlier play (or forged): dropped all the same.
    if (!message.startsWith(nonce_) || awaitingNavigation_) return true;
    const std::optional<FrameReport> report = ParseFrameReport(message.mid(nonce_.size()).toStdString());
    if (!report) return true;
    const std::optional<PlayerState> before = frames_.State();
    frames_.Take(*report);
    const std::optional<PlayerState> after = frames_.State();
    if (before.has_value() != after.has_value() || (after && (after->position != before->position ||
                                                              after->paused != before->paused ||
                                                              after->ended != before->ended ||
                                                              after->error != before->error ||
                                                              after->videoWidth != before->videoWidth ||
                                                              after->buffered != before->buffered ||
                                                              after->seekable != before->seekable)))
        emit stateChanged();
    return true;
}

void PlayWatch::RequestSeen(const QString& address, const QString& initiator, bool mediaElement) {
    // The page left behind an own play is not the play.
    if (awaitingNavigation_ || ownStream_) return;
    const std::string where = address.toStdString();
    seen_.Add(where, StreamKindOf(where, mediaElement), Origin(initiator.toStdString()));
    if (const std::optional<SeenStream> stream = Stream()) byLink_[link_] = *stream;
    emit streamSeen();
}

void PlayWatch::TakeOwnPlay(OwnPlayer* player, const SeenStream& stream) {
    if (own_) disconnect(own_, nullptr, this, nullptr);
    own_ = player;
    ownStream_ = stream;
    byLink_[link_] = stream;
    connect(player, &OwnPlayer::stateChanged, this, &PlayWatch::stateChanged);
    emit streamSeen();
}

std::optional<PlayerState> PlayWatch::State() const {
    if (ownStream_) return own_ ? own_->State() : std::nullopt;
    return frames_.State();
}

std::optional<SeenStream> PlayWatch::Stream() const {
    if (ownStream_) return ownStream_;
    const std::optional<std::string> frame = frames_.ChosenFrame();
    if (!frame) return std::nullopt;
    std::optional<SeenStream> stream = seen_.AskedBy(*frame);
    if (stream) stream->userAgent = view_->page()->profile()->httpUserAgent().toStdString();
    return stream;
}

void PlayWatch::Tell(const QString& word) {
    // Every frame's script hears it, whatever host the frame is of.
    view_->page()->runJavaScript(QStringLiteral(
        "(function send(w) { try { w.postMessage(%1, '*'); } catch (e) {}"
        "  for (var i = 0; i < w.frames.length; ++i) send(w.frames[i]); })(window)").arg(word), kWatchWorld);
}

void PlayWatch::PauseFilm() {
    if (ownStream_) {
        if (own_) own_->Pause();
        return;
    }
    Tell(QStringLiteral("{ xinglanWatch: 'pause' }"));
}

void PlayWatch::SeekTo(double seconds) {
    if (ownStream_) {
        if (own_) own_->SeekTo(ClampSeconds(seconds));
        return;
    }
    Tell(QStringLiteral("{ xinglanWatch: 'seek', to: %1 }").arg(ClampSeconds(seconds), 0, 'f', 1));
}

std::optional<SeenStream> PlayWatch::StreamFor(const std::string& link) const {
    const std::string key = PlayKey(link);
    if (key == link_) return Stream();
    const auto it = byLink_.find(key);
    if (it == byLink_.end()) return std::nullopt;
    return it->second;
}

}  // namespace xinglan
