#include "platform/own_player.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include "net/http_client.h"
#include "platform/browsers.h"
#include "platform/note.h"
#include "platform/own_player_relay.h"
#include "playback/positions.h"

namespace xinglan {

namespace {

constexpr int kFullScreenNoteMs = 3000;
constexpr int kBarHeight = 32;
// The controls go this long after the pointer last moved over a film that
// plays.
constexpr int kControlsIdleMs = 3000;
// Seconds of film between two reports of the position.
constexpr double kPositionStep = 0.25;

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

// mpv's picture in the player: the widget it is drawn in, and whether mpv
// can draw there yet.
class MpvView {
public:
    virtual ~MpvView() = default;
    virtual QWidget* Widget() = 0;
    virtual bool Ready() const = 0;

protected:
    // Once mpv can draw: the play waiting for it starts.
    static void BecameReady(OwnPlayer* player) {
        QMetaObject::invokeMethod(player, [player] { player->Load(); }, Qt::QueuedConnection);
    }
};

namespace {

// Drawn by mpv itself through OpenGL into the widget's framebuffer: the
// cheap way with a graphics card, whose decoder's frames stay on it.
class MpvGlView : public QOpenGLWidget, public MpvView {
public:
    MpvGlView(OwnPlayer* player, mpv_handle* mpv) : QOpenGLWidget(player), player_(player), mpv_(mpv) {}
    ~MpvGlView() override { Free(); }

    QWidget* Widget() override { return this; }
    bool Ready() const override { return render_ != nullptr; }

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
                auto* view = static_cast<MpvGlView*>(self);
                QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection);
            },
            this);
        BecameReady(player_);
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

// Drawn by mpv into memory at the widget's size, which the widget copies
// to the window as it is. Without a graphics card OpenGL is a rasterizer
// in software: a QOpenGLWidget has the whole window composed through it at
// every frame, which cost 8 to 16 times what decoding the film does.
class MpvSoftView : public QWidget, public MpvView {
public:
    MpvSoftView(QWidget* parent, mpv_handle* mpv) : QWidget(parent) {
        // Every pixel is the picture's or mpv's black bars.
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (!mpv) return;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&render_, mpv, params) < 0) {
            render_ = nullptr;
            return;
        }
        // From mpv's thread: one call waiting at a time however often it asks.
        mpv_render_context_set_update_callback(
            render_,
            [](void* self) {
                auto* view = static_cast<MpvSoftView*>(self);
                if (!view->asked_.exchange(true))
                    QMetaObject::invokeMethod(view, [view] { view->TakeUpdate(); }, Qt::QueuedConnection);
            },
            this);
    }
    ~MpvSoftView() override {
        if (render_) mpv_render_context_free(render_);
    }

    QWidget* Widget() override { return this; }
    bool Ready() const override { return render_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (frame_.isNull()) {
            painter.fillRect(event->rect(), Qt::black);
            return;
        }
        const qreal ratio = frame_.devicePixelRatio();
        const QRect area = event->rect();
        painter.drawImage(area.topLeft(), frame_,
                          QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The frame shown, drawn again at the new size.
        if (!frame_.isNull()) Render();
    }

private:
    void TakeUpdate() {
        asked_ = false;
        if (render_ && (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) {
            Render();
            update();
        }
    }

    void Render() {
        const qreal ratio = devicePixelRatioF();
        const QSize size(qRound(width() * ratio), qRound(height() * ratio));
        if (size.isEmpty()) return;
        if (frame_.size() != size) {
            // mpv's fast path wants lines and buffer on 64-byte boundaries.
            const qsizetype stride = (static_cast<qsizetype>(size.width()) * 4 + 63) / 64 * 64;
            frame_ = QImage();
            buffer_.reset(static_cast<uchar*>(std::aligned_alloc(64, stride * size.height())));
            if (!buffer_) return;
            frame_ = QImage(buffer_.get(), size.width(), size.height(), stride, QImage::Format_RGB32);
            frame_.setDevicePixelRatio(ratio);
        }
        int area[2] = {size.width(), size.height()};
        std::size_t stride = static_cast<std::size_t>(frame_.bytesPerLine());
        // QImage::Format_RGB32 holds 0xffRRGGBB words.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        char format[] = "bgr0";
#else
        char format[] = "0rgb";
#endif
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, area},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, buffer_.get()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render_, params);
    }

    struct Free {
        void operator()(uchar* bytes) const { std::free(bytes); }
    };
    mpv_render_context* render_ = nullptr;
    std::atomic<bool> asked_{false};
    std::unique_ptr<uchar, Free> buffer_;
    QImage frame_;  // over buffer_
};

OwnPlayer::Drawing g_drawing = OwnPlayer::Drawing::Automatic;

}  // namespace

void OwnPlayer::DrawWith(Drawing drawing) { g_drawing = drawing; }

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
                                          {"keep-open", "yes"}, {"idle", "yes"}, {"network-timeout", "15"},
                                          // mpv's own scripts: statistics, console, profiles.
                                          {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
                                          {"load-auto-profiles", "no"},
                                          // Drawn into memory: the filter mpv's OpenGL drawing uses by
                                          // default, on the thread that draws (helpers cost more in
                                          // waking than they save).
                                          {"zimg-scaler", "bilinear"}, {"zimg-threads", "1"},
                                          // The desktop's sound servers, then the card; JACK and SDL
                                          // cost a quarter of a second more to fail where none answers.
                                          {"ao", "pipewire,pulse,alsa"},
                                          // A film's next two minutes and last half minute at 2 Mbit/s;
                                          // mpv's own bounds are 150 and 50 MiB.
                                          {"demuxer-max-bytes", "32MiB"}, {"demuxer-max-back-bytes", "8MiB"}})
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
    const bool software = g_drawing == Drawing::Automatic ? OpenGlIsSoftware() : g_drawing == Drawing::Software;
    if (software) view_ = new MpvSoftView(this, mpv_);
    else view_ = new MpvGlView(this, mpv_);
    picture_ = view_->Widget();
    picture_->setObjectName(QStringLiteral("own-player-picture"));
    picture_->installEventFilter(this);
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
    // Over a film that plays, the controls show while the pointer moves over
    // it, as a page's player's do; hidden, they cost the film's frames
    // nothing, where shown each frame draws them again.
    hideControlsTimer_ = new QTimer(this);
    hideControlsTimer_->setSingleShot(true);
    hideControlsTimer_->setInterval(kControlsIdleMs);
    connect(hideControlsTimer_, &QTimer::timeout, this, &OwnPlayer::HideIdleControls);
    setMouseTracking(true);
    picture_->setMouseTracking(true);
    RevealControls();
}

OwnPlayer::~OwnPlayer() {
    if (!mpv_) return;
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    // The render context goes before the player it draws.
    picture_ = nullptr;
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
    RevealControls();
    if (!mpv_) {
        QTimer::singleShot(0, this, [this] { Fail(OwnPlayFailure::Player, QStringLiteral("no player")); });
        return;
    }
    loadPending_ = true;
    // Without its render context mpv would play the sound alone; the OpenGL
    // view makes it when first shown.
    if (view_->Ready()) Load();
}

void OwnPlayer::Load() {
    if (!loadPending_ || !playing_ || !mpv_ || !view_->Ready()) return;
    loadPending_ = false;
    QString address = QString::fromStdString(request_.address);
    const bool relayed = request_.playlist || PathEndsWith(request_.address, ".m3u8");
    if (relayed) {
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
    // What the relay gives is a playlist: mpv need not guess its format.
    const char* options = relayed ? "demuxer-lavf-format=hls" : "";
    const char* command[] = {"loadfile", target.constData(), "replace", options, nullptr};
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
    toldPosition_ = -1;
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
    RevealControls();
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
                    case kPause:
                        state_.paused = has && *static_cast<int*>(property->data);
                        if (state_.paused) RevealControls();
                        break;
                    case kEof:
                        state_.ended = has && *static_cast<int*>(property->data);
                        if (state_.ended) RevealControls();
                        break;
                    case kWidth: state_.videoWidth = has ? static_cast<int>(*static_cast<std::int64_t*>(property->data)) : 0; break;
                    case kVolume:
                        if (has && !volume_->isSliderDown()) {
                            const QSignalBlocker quiet(volume_);
                            volume_->setValue(static_cast<int>(*static_cast<double*>(property->data)));
                        }
                        break;
                }
                if (!playing_) break;
                // The position moves at every frame; what follows it needs
                // to hear of it a few times a second.
                if (event->reply_userdata == kTimePos && std::abs(state_.position - toldPosition_) < kPositionStep)
                    break;
                toldPosition_ = state_.position;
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

void OwnPlayer::RevealControls() {
    bar_->show();
    bar_->raise();
    hideControlsTimer_->start();
}

void OwnPlayer::HideIdleControls() {
    const bool running = playing_ && shown_ && !state_.paused && !state_.ended && !failed_;
    if (!running || bar_->underMouse() || seek_->isSliderDown() || volume_->isSliderDown()) {
        hideControlsTimer_->start();
        return;
    }
    bar_->hide();
}

void OwnPlayer::mouseMoveEvent(QMouseEvent* event) {
    RevealControls();
    QWidget::mouseMoveEvent(event);
}

void OwnPlayer::PlaceControls() {
    picture_->setGeometry(rect());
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
    if (watched == picture_ && type == QEvent::MouseMove) RevealControls();
    // A double-click on the picture goes in and out of full screen.
    if (watched == picture_ && event->type() == QEvent::MouseButtonDblClick) SetFullScreen(!fullScreen_);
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
