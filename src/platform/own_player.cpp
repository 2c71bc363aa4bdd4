#include "platform/own_player.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <clocale>
#include <cstring>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include "net/http_client.h"
#include "platform/note.h"
#include "platform/own_player_relay.h"
#include "playback/positions.h"

namespace xinglan {

namespace {

constexpr int kFullScreenNoteMs = 3000;
constexpr int kBarHeight = 32;

// Observed properties, told apart by their reply ids.
enum Observed : std::uint64_t { kTimePos = 1, kDuration, kPause, kEof, kWidth, kVolume };

QString Tr(const char* utf8) { return QString::fromUtf8(utf8); }

void* GlAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

bool PathEndsWith(const std::string& address, std::string_view suffix) {
    std::string path = address.substr(0, address.find_first_of("?#"));
    if (path.size() < suffix.size()) return false;
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const char* OwnPlayFailureName(OwnPlayFailure failure) {
    switch (failure) {
        case OwnPlayFailure::Playlist: return "the playlist could not be read";
        case OwnPlayFailure::Segment: return "a segment could not be read";
        case OwnPlayFailure::NoFirstFrame: return "no picture in time";
        case OwnPlayFailure::Player: return "the player failed";
    }
    return "";
}

// mpv's picture, drawn by mpv itself into the widget's framebuffer.
class MpvView : public QOpenGLWidget {
public:
    MpvView(OwnPlayer* player, mpv_handle* mpv) : QOpenGLWidget(player), player_(player), mpv_(mpv) {}
    ~MpvView() override { Free(); }

    bool Ready() const { return render_ != nullptr; }

protected:
    void initializeGL() override {
        Free();
        // The render context goes before the GL context it draws with.
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { Free(); }, Qt::DirectConnection);
        mpv_opengl_init_params gl{&GlAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&render_, mpv_, params) < 0) {
            render_ = nullptr;
            return;
        }
        // From mpv's thread; the drawing itself happens on this one.
        mpv_render_context_set_update_callback(
            render_,
            [](void* self) {
                auto* view = static_cast<MpvView*>(self);
                QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection);
            },
            this);
        QMetaObject::invokeMethod(player_, [player = player_] { player->Load(); }, Qt::QueuedConnection);
    }

    void paintGL() override {
        if (!render_) return;
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                           static_cast<int>(height() * ratio), 0};
        int flip = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render_, params);
    }

private:
    void Free() {
        if (!render_) return;
        const bool gl = context() != nullptr;
        if (gl) makeCurrent();
        mpv_render_context_free(std::exchange(render_, nullptr));
        if (gl) doneCurrent();
    }

    OwnPlayer* player_;
    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
};

OwnPlayer::OwnPlayer(QWidget* parent) : QWidget(parent), firstFrameTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("own-player"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#own-player { background: black; }"));
    // mpv reads numbers the C way and refuses to start otherwise.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (mpv_) {
        // Nothing of the user's mpv: no configuration, scripts, keys or
        // terminal; the picture goes only to the render API.
        for (const auto& [name, value] : {std::pair{"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"},
                                          {"terminal", "no"}, {"osc", "no"}, {"input-default-bindings", "no"},
                                          {"input-vo-keyboard", "no"}, {"vo", "libmpv"}, {"hwdec", "auto-safe"},
                                          {"keep-open", "yes"}, {"idle", "yes"}, {"network-timeout", "15"}})
            mpv_set_option_string(mpv_, name, value);
        if (mpv_initialize(mpv_) < 0) {
            mpv_terminate_destroy(mpv_);
            mpv_ = nullptr;
        }
    }
    if (mpv_) {
        mpv_observe_property(mpv_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv_, kDuration, "duration", MPV_FORMAT_DOUBLE);
        mpv_observe_property(mpv_, kPause, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv_, kEof, "eof-reached", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv_, kWidth, "width", MPV_FORMAT_INT64);
        mpv_observe_property(mpv_, kVolume, "volume", MPV_FORMAT_DOUBLE);
        // Segments' errors are told only in the log.
        mpv_request_log_messages(mpv_, "warn");
        mpv_set_wakeup_callback(
            mpv_,
            [](void* self) {
                auto* player = static_cast<OwnPlayer*>(self);
                QMetaObject::invokeMethod(player, [player] { player->Drain(); }, Qt::QueuedConnection);
            },
            this);
    }
    view_ = new MpvView(this, mpv_);
    view_->setObjectName(QStringLiteral("own-player-picture"));
    view_->installEventFilter(this);
    relay_ = new PlaylistRelay(this);
    connect(relay_, &PlaylistRelay::adsRemoved, this, &OwnPlayer::adsSkipped);
    connect(relay_, &PlaylistRelay::playlistFailed, this,
            [this](const QString& reason) { Fail(OwnPlayFailure::Playlist, reason); });

    firstFrameTimer_->setSingleShot(true);
    connect(firstFrameTimer_, &QTimer::timeout, this, [this] {
        if (playing_ && !shown_) Fail(OwnPlayFailure::NoFirstFrame, {});
    });

    // The controls over the picture.
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("own-player-controls"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("#own-player-controls { background: rgba(0, 0, 0, 150); }"
                                       " QLabel, QToolButton { color: white; }"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(6, 2, 6, 2);
    playPause_ = new QToolButton(bar_);
    playPause_->setObjectName(QStringLiteral("play-pause"));
    playPause_->setAutoRaise(true);
    seek_ = new QSlider(Qt::Horizontal, bar_);
    seek_->setObjectName(QStringLiteral("seek"));
    seek_->setRange(0, 0);
    time_ = new QLabel(bar_);
    time_->setObjectName(QStringLiteral("time"));
    volume_ = new QSlider(Qt::Horizontal, bar_);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setRange(0, 100);
    volume_->setValue(100);
    volume_->setFixedWidth(72);
    fullScreenButton_ = new QToolButton(bar_);
    fullScreenButton_->setObjectName(QStringLiteral("full-screen"));
    fullScreenButton_->setAutoRaise(true);
    fullScreenButton_->setText(Tr("全屏"));
    row->addWidget(playPause_);
    row->addWidget(seek_, 1);
    row->addWidget(time_);
    row->addWidget(volume_);
    row->addWidget(fullScreenButton_);
    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (!mpv_ || !playing_) return;
        int paused = state_.paused ? 0 : 1;
        mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &paused);
    });
    connect(seek_, &QSlider::sliderReleased, this, [this] { SeekTo(seek_->value()); });
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        if (!mpv_) return;
        double volume = value;
        mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
    });
    connect(fullScreenButton_, &QToolButton::clicked, this, [this] { SetFullScreen(!fullScreen_); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F11)}) {
        // Anywhere in the window, while in full screen.
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, [this] { SetFullScreen(false); });
        shortcuts_.push_back(shortcut);
    }
    setFocusPolicy(Qt::StrongFocus);
    ShowControls();
}

OwnPlayer::~OwnPlayer() {
    if (!mpv_) return;
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    // The render context goes before the player it draws.
    delete std::exchange(view_, nullptr);
    mpv_terminate_destroy(std::exchange(mpv_, nullptr));
}

void OwnPlayer::Play(const OwnPlayRequest& request) {
    Stop();
    request_ = request;
    playing_ = true;
    failed_ = false;
    shown_ = false;
    firstFrameTimer_->start(firstFrameMs_);
    show();
    raise();
    if (!mpv_) {
        QTimer::singleShot(0, this, [this] { Fail(OwnPlayFailure::Player, QStringLiteral("no player")); });
        return;
    }
    loadPending_ = true;
    // Without its render context mpv would play the sound alone; the view
    // makes it when first shown.
    if (view_->Ready()) Load();
}

void OwnPlayer::Load() {
    if (!loadPending_ || !playing_ || !mpv_ || !view_->Ready()) return;
    loadPending_ = false;
    QString address = QString::fromStdString(request_.address);
    if (request_.playlist || PathEndsWith(request_.address, ".m3u8")) {
        address = relay_->Begin(request_.address, request_.referer, request_.userAgent, request_.rules);
        if (address.isEmpty()) return Fail(OwnPlayFailure::Playlist, QStringLiteral("no relay"));
    } else {
        relay_->End();
    }
    // The same headers for the relay's playlists and the hosts' segments.
    mpv_set_property_string(mpv_, "user-agent", request_.userAgent.empty() ? std::string(kDefaultUserAgent).c_str()
                                                                           : request_.userAgent.c_str());
    mpv_set_property_string(mpv_, "referrer", request_.referer.c_str());
    const QByteArray target = address.toUtf8();
    const char* command[] = {"loadfile", target.constData(), "replace", nullptr};
    started_ = false;
    mpv_command_async(mpv_, 0, command);
    int playing = 0;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &playing);
}

void OwnPlayer::Stop() {
    SetFullScreen(false);
    firstFrameTimer_->stop();
    if (playing_ && mpv_) {
        const char* command[] = {"stop", nullptr};
        mpv_command_async(mpv_, 0, command);
    }
    relay_->End();
    playing_ = false;
    loadPending_ = false;
    started_ = false;
    known_ = false;
    // mpv tells the pause only when it changes, and it outlives the file.
    const bool paused = state_.paused;
    state_ = PlayerState();
    state_.paused = paused;
    ShowControls();
    emit stateChanged();
}

std::optional<PlayerState> OwnPlayer::State() const {
    if (!playing_ || !known_) return std::nullopt;
    PlayerState state = state_;
    state.area = static_cast<double>(width()) * height();
    // mpv fetches what a seek needs by itself: a stream it can seek in can be
    // moved anywhere in the film; one it cannot only as far as it holds.
    int seekable = 0;
    if (mpv_ && mpv_get_property(mpv_, "seekable", MPV_FORMAT_FLAG, &seekable) >= 0 && seekable) {
        state.seekable = state.buffered = state.duration;
    } else {
        double cached = 0;
        if (mpv_ && mpv_get_property(mpv_, "demuxer-cache-time", MPV_FORMAT_DOUBLE, &cached) >= 0)
            state.buffered = state.seekable = ClampSeconds(cached);
    }
    return state;
}

void OwnPlayer::Pause() {
    if (!mpv_ || !playing_) return;
    int paused = 1;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void OwnPlayer::SeekTo(double seconds) {
    if (!mpv_ || !playing_) return;
    const QByteArray to = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", to.constData(), "absolute", nullptr};
    mpv_command_async(mpv_, 0, command);
}

void OwnPlayer::Fail(OwnPlayFailure failure, const QString& detail) {
    if (!playing_ || failed_) return;
    failed_ = true;
    firstFrameTimer_->stop();
    emit failed(failure, detail);
}

void OwnPlayer::Drain() {
    while (mpv_) {
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        switch (event->event_id) {
            case MPV_EVENT_START_FILE: started_ = true; break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (playing_ && started_ && !shown_) {
                    shown_ = true;
                    state_.played = true;
                    firstFrameTimer_->stop();
                    emit firstFrame();
                    emit stateChanged();
                }
                break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                // The end of an earlier file, replaced by the current one, is not the current play's.
                if (!started_) break;
                started_ = false;
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    Fail(OwnPlayFailure::Player, QString::fromUtf8(mpv_error_string(end->error)));
                else if (end->reason == MPV_END_FILE_REASON_EOF) {
                    state_.ended = true;
                    emit stateChanged();
                }
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                const auto* message = static_cast<const mpv_event_log_message*>(event->data);
                const QString text = QString::fromUtf8(message->text).trimmed();
                // ffmpeg's HLS reader skips a segment it cannot open and goes
                // on: the film would jump or stall. (Other HTTP errors are not
                // told apart from those of a file being replaced; a file that
                // cannot be read ends with an error.)
                if (started_ && text.startsWith(QLatin1String("Failed to open segment")))
                    Fail(OwnPlayFailure::Segment, text);
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* property = static_cast<const mpv_event_property*>(event->data);
                const bool has = property->format != MPV_FORMAT_NONE && property->data;
                // What the replaced file still reports is not the current play's.
                const bool ofFile = event->reply_userdata != kPause && event->reply_userdata != kVolume;
                if (ofFile && !started_) break;
                switch (event->reply_userdata) {
                    case kTimePos:
                        if (has) {
                            state_.position = *static_cast<double*>(property->data);
                            known_ = playing_;
                        }
                        break;
                    case kDuration:
                        if (has) {
                            state_.duration = *static_cast<double*>(property->data);
                            known_ = playing_;
                        }
                        break;
                    case kPause: state_.paused = has && *static_cast<int*>(property->data); break;
                    case kEof: state_.ended = has && *static_cast<int*>(property->data); break;
                    case kWidth: state_.videoWidth = has ? static_cast<int>(*static_cast<std::int64_t*>(property->data)) : 0; break;
                    case kVolume:
                        if (has && !volume_->isSliderDown()) {
                            const QSignalBlocker quiet(volume_);
                            volume_->setValue(static_cast<int>(*static_cast<double*>(property->data)));
                        }
                        break;
                }
                if (!playing_) break;
                ShowControls();
                emit stateChanged();
                break;
            }
            default: break;
        }
    }
}

void OwnPlayer::ShowControls() {
    playPause_->setText(playing_ && !state_.paused ? Tr("暂停") : Tr("播放"));
    const int duration = static_cast<int>(state_.duration);
    if (seek_->maximum() != duration) seek_->setRange(0, duration);
    if (!seek_->isSliderDown()) {
        const QSignalBlocker quiet(seek_);
        seek_->setValue(static_cast<int>(state_.position));
    }
    time_->setText(QString::fromStdString(ClockText(state_.position) + " / " + ClockText(state_.duration)));
}

void OwnPlayer::PlaceControls() {
    view_->setGeometry(rect());
    bar_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    bar_->raise();
}

void OwnPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void OwnPlayer::StandIn(QWidget* widget) {
    if (standIn_) standIn_->removeEventFilter(this);
    standIn_ = widget;
    if (!widget) return;
    widget->installEventFilter(this);
    if (fullScreen_) home_ = widget->geometry();
    else setGeometry(widget->geometry());
}

bool OwnPlayer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == standIn_ && standIn_ && (type == QEvent::Move || type == QEvent::Resize)) {
        if (fullScreen_) home_ = standIn_->geometry();
        else setGeometry(standIn_->geometry());
    }
    if (fullScreen_ && watched == window() && type == QEvent::Resize) setGeometry(window()->rect());
    // Esc and F11 leave full screen from any control of the window, whether
    // or not the window manager has made it the active one yet.
    if (fullScreen_ && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* target = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Escape || key == Qt::Key_F11) && target && target->window() == window()) {
            SetFullScreen(false);
            return true;
        }
    }
    // A double-click on the picture goes in and out of full screen.
    if (watched == view_ && event->type() == QEvent::MouseButtonDblClick) SetFullScreen(!fullScreen_);
    return QWidget::eventFilter(watched, event);
}

void OwnPlayer::SetFullScreen(bool on) {
    QWidget* window = this->window();
    if (on == fullScreen_ || window == this) return;
    fullScreen_ = on;
    if (on) {
        // The player covers its window, which fills the screen; the window's
        // other controls stay where they are, beneath it.
        home_ = geometry();
        windowWasFullScreen_ = window->isFullScreen();
        windowWasMaximized_ = window->isMaximized();
        window->installEventFilter(this);
        qApp->installEventFilter(this);
        window->showFullScreen();
        setGeometry(window->rect());
        raise();
        setFocus();
        ShowNote(this, Tr("按 Esc 退出全屏"), kFullScreenNoteMs);
    } else {
        window->removeEventFilter(this);
        qApp->removeEventFilter(this);
        if (!windowWasFullScreen_) windowWasMaximized_ ? window->showMaximized() : window->showNormal();
        setGeometry(home_);
    }
    for (QShortcut* shortcut : shortcuts_) shortcut->setEnabled(on);
    fullScreenButton_->setText(on ? Tr("退出全屏") : Tr("全屏"));
}

}  // namespace xinglan
