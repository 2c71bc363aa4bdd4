/*
 * Builds the Player window: the player browser and a small browser on the shared profile, the link
 * box, and the buttons and hyperlinks. Presses leave as signals, and the link box is mirrored into
 * the program state's link text. The player browser's right-click menu and the lazily made own
 * player share one menu, which only pops up while the PlayWatch reports a link. Timed offers go
 * over whichever widget shows the film. EndBrowsers and MakeBrowsers delete and rebuild both
 * browsers together with everything bound to them.
 */
#include "ui/player_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QCloseEvent>
#include <QCompleter>
#include <QFileDialog>
#include <QMenu>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <initializer_list>
#include <utility>

#include "net/sites.h"
#include "ui/browsers.h"
#include "ui/program_state.h"
#include "platform/browsers.h"
#include "platform/note.h"
#include "platform/own_player.h"
#include "platform/play_watch.h"
#include "platform/qt_text.h"
#include "playback/play.h"
#include "playback/positions.h"
#include "ui/proportional_layout.h"
#include "platform/window_placement.h"
#include "ui/shown_text.h"

namespace xinglan {

namespace {
// Every browser starts with no context menu; for the player browser, BindPlayerMenu runs
// afterwards and switches it to the program's own menu.
QWebEngineView* MakeBrowser(Browsers& browsers, QWidget* parent, const char* name, QRect geometry,
                            const std::string& address, bool player = false) {
    QWebEngineView* view = MakeQuietBrowser(browsers.Profile(), parent);
    if (player) SetUpPlayerBrowser(view);
    view->setObjectName(QString::fromUtf8(name));
    view->setGeometry(geometry);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setUrl(QUrl(QString::fromStdString(address)));
    return view;
}
// True when `object` is `outer` or sits anywhere under it in the widget tree; a non-widget object
// gives false.
bool Within(QObject* object, const QWidget* outer) {
    for (QWidget* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (w == outer) return true;
    return false;
}

// A note over the film that acts when its time is up; Esc in the window or a
// click on the film cancels it. Goes once it has acted or been cancelled.
class TimedOffer : public QObject {
public:
    // Parented to the window, so it goes with the window at the latest. The application-wide
    // filter is needed because key presses and clicks arrive at whichever child widget has them,
    // not at the view itself.
    TimedOffer(QWidget* window, QWidget* view, const QString& text, int ms, std::function<void()> take)
        : QObject(window), window_(window), view_(view), take_(std::move(take)) {
        setObjectName(QStringLiteral("next-episode"));
        note_ = ShowNote(view, text, ms);
        // With `this` as the timer's context, an offer deleted first never takes.
        QTimer::singleShot(ms, this, &TimedOffer::Take);
        qApp->installEventFilter(this);
    }

    // The done_ guard makes a second Cancel, or a Cancel after Take, do nothing. note_ is a
    // QPointer, so a label already deleted elsewhere is skipped.
    void Cancel() {
        if (done_) return;
        done_ = true;
        if (note_) {
            note_->hide();
            note_->deleteLater();
        }
        deleteLater();
    }

private:
    // done_ is set and deletion is only scheduled before `take_` runs. A `take_` that starts a new
    // offer, and so cancels this one, therefore finds it finished while the object is still alive.
    // The note is left to run out its own `ms`.
    void Take() {
        if (done_) return;
        done_ = true;
        deleteLater();
        if (take_) take_();
    }

    // Always returns false, so Esc and clicks still reach their targets. Esc counts anywhere in
    // the window or the film, but a click only counts on the film.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_) return false;
        const bool escape = event->type() == QEvent::KeyPress &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                            (Within(watched, window_) || Within(watched, view_));
        const bool click = event->type() == QEvent::MouseButtonPress && Within(watched, view_);
        if (escape || click) Cancel();
        return false;
    }

    QPointer<QWidget> window_;
    QPointer<QWidget> view_;
    std::function<void()> take_;
    QPointer<QLabel> note_;
    bool done_ = false;
};

}  // namespace

// CreateBrowsers must come before FollowOnlyAskedWindows and BindPlayerMenu, which both use
// playerBrowser_.
PlayerWindow::PlayerWindow(const Sites& sites, ProgramState& state, Browsers& browsers)
    : QWidget(nullptr), sites_(sites), state_(state), browsers_(browsers) {
    setObjectName(QStringLiteral("PlayerWindow"));
    setWindowTitle(Ui("星澜云点播1.5正式版"));
    SetOuterGeometry(this, {50, 50, 898, 542});

    // The first core's page; a core given as an address template shows its
    // address without a link.
    CreateBrowsers({-32, 8, 912, 456}, {280, 496, 48, 16});
    linkBox_ = MakeTextBox(this, "编辑框1", {8, 472, 304, 24},
                          Ui("如果播放失败，请多试几次，一般超过3次就不用试了。"));
    playButton_ = MakeButton(this, "按钮1", {320, 472, 64, 24}, Ui("播放"));
    openTorrentButton_ = MakeButton(this, "按钮3", {392, 472, 64, 24}, Ui("打开种子"));
    filmSearchLink_ = MakeHyperlink(this, "超级链接框1", {480, 472, 64, 24}, Ui("电影搜索"));
    forumLink_ = MakeHyperlink(this, "超级链接框2", {552, 472, 48, 24}, Ui("进入论坛"));
    coreChoiceLink_ = MakeHyperlink(this, "超级链接框3", {616, 472, 48, 24}, Ui("核心选择"));
    othersWatchLink_ = MakeHyperlink(this, "超级链接框5", {680, 472, 64, 24}, Ui("大家在看"));
    recordsLink_ = MakeHyperlink(this, "超级链接框6", {752, 472, 56, 24}, Ui("播放记录"));
    appsLink_ = MakeHyperlink(this, "超级链接框7", {808, 472, 48, 24}, Ui("应用中心"));
    bestSizeButton_ = MakeButton(this, "按钮2", {856, 472, 24, 32}, Ui("最佳"));
    bestSizeButton_->setProperty("compact", true);  // two characters in 24 pixels
    linkBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    linkBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linkBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The box's start-up caption is the first link text.
    state_.link = LinkBoxText();

    // Event bindings.
    connect(linkBox_, &QPlainTextEdit::textChanged, this, [this] {
        // While SetLinkText fills the box, this is skipped, so the shown text does not replace the
        // whole text just stored.
        if (!showingLink_) state_.link = LinkBoxText();
    });
    connect(playButton_, &QPushButton::clicked, this, &PlayerWindow::playPressed);
    connect(openTorrentButton_, &QPushButton::clicked, this, &PlayerWindow::openTorrentPressed);
    connect(bestSizeButton_, &QPushButton::clicked, this, &PlayerWindow::bestSizePressed);
    connect(filmSearchLink_, &Hyperlink::pressed, this, &PlayerWindow::filmSearchPressed);
    connect(forumLink_, &Hyperlink::pressed, this, &PlayerWindow::forumPressed);
    connect(coreChoiceLink_, &Hyperlink::pressed, this, &PlayerWindow::coreChoicePressed);
    connect(othersWatchLink_, &Hyperlink::pressed, this, &PlayerWindow::othersWatchPressed);
    connect(recordsLink_, &Hyperlink::pressed, this, &PlayerWindow::recordsPressed);
    connect(appsLink_, &Hyperlink::pressed, this, &PlayerWindow::appsPressed);
    FollowOnlyAskedWindows();
    BindPlayerMenu();
}

PlayerWindow::~PlayerWindow() = default;

// A request that is not user-initiated, is invalid, or has a scheme other than http or https is
// left unanswered and opens nothing. A followed one replaces the current page instead of opening a
// window.
void PlayerWindow::FollowOnlyAskedWindows() {
    // The advertisement a core's page opens by script a few seconds into the
    // film is dropped, so the film plays on. Leaving the request unanswered
    // keeps any separate window from opening.
    QWebEngineView* browser = playerBrowser_;
    // The browser is the connection's context, so the connection dies with it; MakeBrowsers
    // therefore binds again.
    connect(browser->page(), &QWebEnginePage::newWindowRequested, browser,
            [browser](QWebEngineNewWindowRequest& request) {
                const QUrl target = request.requestedUrl();
                const QString scheme = target.scheme();
                if (request.isUserInitiated() && target.isValid() &&
                    (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                    browser->setUrl(target);
            });
}

// The menu is a child of the player browser and is deleted with it. MakeBrowsers builds it anew.
void PlayerWindow::BindPlayerMenu() {
    QWebEngineView* browser = playerBrowser_;
    auto* menu = new QMenu(browser);
    menu->setObjectName(QStringLiteral("播放器菜单"));
    QAction* outside = menu->addAction(Ui("外部播放器播放"));
    connect(outside, &QAction::triggered, this, [this] {
        // Emits only when a play is under way, so the outside player never gets an empty link.
        if (playWatch_ && !playWatch_->Link().empty()) emit outsidePlayerRequested(playWatch_->Link());
    });
    // The film's intro and outro, shown only for a film the program knows.
    introEndAction_ = menu->addAction(Ui("片头到此结束"));
    introEndAction_->setObjectName(QStringLiteral("片头到此结束"));
    outroStartAction_ = menu->addAction(Ui("片尾从此开始"));
    outroStartAction_->setObjectName(QStringLiteral("片尾从此开始"));
    clearMarksAction_ = menu->addAction(Ui("清除片头片尾"));
    clearMarksAction_->setObjectName(QStringLiteral("清除片头片尾"));
    // The mark actions start hidden until the flow names a position.
    ShowFilmMarkChoices(std::nullopt);
    connect(introEndAction_, &QAction::triggered, this, &PlayerWindow::introEndRequested);
    connect(outroStartAction_, &QAction::triggered, this, &PlayerWindow::outroStartRequested);
    connect(clearMarksAction_, &QAction::triggered, this, &PlayerWindow::clearMarksRequested);
    // Whatever shows the menu, the flow says first what it offers.
    connect(menu, &QMenu::aboutToShow, this, &PlayerWindow::playerMenuOpening);
    menu_ = menu;
    browser->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page's own menu is never shown, because the policy is now CustomContextMenu rather than
    // the default.
    connect(browser, &QWidget::customContextMenuRequested, menu, [this, browser, menu](const QPoint& at) {
        // Only while something plays: the page's own menu is not the program's.
        if (playWatch_ && !playWatch_->Link().empty()) menu->popup(browser->mapToGlobal(at));
    });
}

BrowserHandle PlayerWindow::Browser() const { return BrowserHandleOf(playerBrowser_); }

// Hides all three mark actions when there is no position. Otherwise it shows them and appends the
// clock text of `position` in full-width brackets to the intro and outro labels. The clear label
// keeps its text. The null check covers calls made before BindPlayerMenu has made the actions.
void PlayerWindow::ShowFilmMarkChoices(std::optional<double> position) {
    for (QAction* action : {introEndAction_, outroStartAction_, clearMarksAction_})
        if (action) action->setVisible(position.has_value());
    if (!position || !introEndAction_) return;
    const QString at = Ui("（") + QString::fromStdString(ClockText(*position)) + Ui("）");
    introEndAction_->setText(Ui("片头到此结束") + at);
    outroStartAction_->setText(Ui("片尾从此开始") + at);
}

// Returns null while there is no player browser, that is, after EndBrowsers. A later call then
// makes a new own player once MakeBrowsers has run.
OwnPlayer* PlayerWindow::ownPlayer() {
    if (!ownPlayer_ && playerBrowser_) {
        ownPlayer_ = new OwnPlayer(this);
        ownPlayer_->hide();
        ownPlayer_->StandIn(playerBrowser_);
        // The same menu as over a page.
        ownPlayer_->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is the connection's context, so the connection ends when the menu is deleted.
        connect(ownPlayer_, &QWidget::customContextMenuRequested, menu_, [this](const QPoint& at) {
            if (playWatch_ && !playWatch_->Link().empty() && ownPlayer_)
                menu_->popup(ownPlayer_->mapToGlobal(at));
        });
    }
    return ownPlayer_;
}

// Loading about:blank ends the page's playback, so its sound does not run on under the own player.
void PlayerWindow::ShowOwnPlayer() {
    if (!ownPlayer()) return;
    // The core page's film stops under it.
    playerBrowser_->setUrl(QUrl(QStringLiteral("about:blank")));
    ownPlayer_->show();
    ownPlayer_->raise();
}

// The player browser is not reloaded here and stays blank until something loads a page into it.
void PlayerWindow::ShowPlayerBrowser() {
    if (!ownPlayer_) return;
    ownPlayer_->Stop();
    ownPlayer_->hide();
}

// The notes go over whichever shows the film.
QWidget* PlayerWindow::FilmSurface() const {
    // Returns null after EndBrowsers when no own player is showing, and the note callers then show
    // nothing.
    if (ownPlayer_ && ownPlayer_->isVisible()) return ownPlayer_;
    return playerBrowser_;
}

void PlayerWindow::ShowNoteOverPlayer(const QString& text, int ms) {
    if (QWidget* surface = FilmSurface()) ShowNote(surface, text, ms);
}

// The previous offer is cancelled even when no new one can be made. With no film surface, `take`
// never runs.
void PlayerWindow::OfferOverPlayer(const QString& text, int ms, std::function<void()> take) {
    CancelOffer();
    if (QWidget* surface = FilmSurface()) offer_ = new TimedOffer(this, surface, text, ms, std::move(take));
}

void PlayerWindow::CancelOffer() {
    // offer_ only ever holds a TimedOffer. It becomes null by itself once the offer deletes itself
    // after acting.
    if (auto* offer = static_cast<TimedOffer*>(offer_.data())) offer->Cancel();
    offer_.clear();
}

// smallBrowser_ is not registered and keeps its fixed geometry when the window is resized.
void PlayerWindow::RegisterControls(ProportionalLayout& layout) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             linkBox_, filmSearchLink_, playButton_, bestSizeButton_, openTorrentButton_, playerBrowser_, forumLink_,
             coreChoiceLink_, othersWatchLink_, recordsLink_, appsLink_})
        layout.RegisterForLayout(control);
}

// Prefers the whole text kept by SetWholeText. Otherwise it converts the shown text to GBK and
// puts CR before each LF, so "a\nb" becomes "a\r\nb".
std::shared_ptr<const std::string> PlayerWindow::LinkBoxText() const {
    if (std::shared_ptr<const std::string> whole = WholeText(linkBox_)) return whole;
    // The edit keeps lines apart by '\n' alone.
    const std::string text = ToGbk(linkBox_->toPlainText());
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return std::make_shared<const std::string>(std::move(out));
}

// state_.link is set in the constructor, so it is never null here.
std::string PlayerWindow::LinkText() const { return *state_.link; }

// state_.link is stored before the box changes. The showingLink_ flag then keeps the textChanged
// handler from overwriting it with the box's reading.
void PlayerWindow::SetLinkText(std::string gbk) {
    auto link = std::make_shared<const std::string>(std::move(gbk));
    state_.link = link;
    showingLink_ = true;
    SetWholeText(linkBox_, std::move(link));
    showingLink_ = false;
}

void PlayerWindow::LoadInPlayerBrowser(const std::string& address) {
    if (playerBrowser_) playerBrowser_->setUrl(QUrl(QString::fromStdString(address)));
}

// The player browser opens the first core's page with an empty link. PlayWatch is attached to the
// player browser and is deleted with it.
void PlayerWindow::CreateBrowsers(QRect playerGeometry, QRect smallGeometry) {
    playerBrowser_ = MakeBrowser(browsers_, this, "超文本浏览框1", playerGeometry,
                                 CoreAddressForLink(sites_.corePages[0], {}), /*player=*/true);
    playWatch_ = new PlayWatch(playerBrowser_);
    smallBrowser_ = MakeBrowser(browsers_, this, "超文本浏览框2", smallGeometry, sites_.fileHostPage);
}

// The signal goes out before anything is deleted, so listeners can still read playWatch_ and the
// page.
void PlayerWindow::EndBrowsers() {
    // The page's film is left here, whatever ends the program.
    emit browsersEnding();
    playWatch_ = nullptr;  // goes with the player browser
    // The geometry is saved only while a player browser exists, so a second EndBrowsers keeps the
    // first saved places.
    if (playerBrowser_) endedGeometry_ = {playerBrowser_->geometry(), smallBrowser_->geometry()};
    // The own player stands in for the player browser and is deleted before it.
    delete ownPlayer_.data();
    delete std::exchange(playerBrowser_, nullptr);
    delete std::exchange(smallBrowser_, nullptr);
}

// Does nothing when the browsers still exist or were never ended. The bindings are made again
// because the old ones went with the old browser.
void PlayerWindow::MakeBrowsers() {
    if (playerBrowser_ || !endedGeometry_) return;
    CreateBrowsers(endedGeometry_->first, endedGeometry_->second);
    FollowOnlyAskedWindows();
    BindPlayerMenu();
    // Children created after their parent has been shown stay hidden until shown.
    playerBrowser_->show();
    smallBrowser_->show();
}

// smallBrowser_ and openTorrentButton_ are not in the table and keep wherever they are. The null
// check skips the player browser after EndBrowsers.
void PlayerWindow::RestoreLayout() {
    SetOuterGeometry(this, {50, 50, 898, 542});
    const std::pair<QWidget*, QRect> table[] = {
        {filmSearchLink_, {448, 472, 56, 24}}, {coreChoiceLink_, {560, 472, 48, 24}},
        {forumLink_, {504, 472, 48, 24}},      {othersWatchLink_, {616, 472, 128, 24}},
        {recordsLink_, {744, 472, 64, 24}},    {appsLink_, {808, 472, 48, 24}},
        {bestSizeButton_, {856, 472, 24, 32}}, {playButton_, {320, 472, 64, 24}},
        {linkBox_, {8, 472, 304, 32}},         {playerBrowser_, {-16, 8, 904, 456}},
    };
    for (const auto& [control, rect] : table)
        if (control) control->setGeometry(rect);
}

// Made once and parented to the window; later calls return the same dialog.
QFileDialog* PlayerWindow::CommonDialog() {
    if (!commonDialog_) {
        commonDialog_ = new QFileDialog(this);
        commonDialog_->setObjectName(Ui("通用对话框1"));
        // Qt's own dialog: the same on every desktop, and in Chinese.
        commonDialog_->setOption(QFileDialog::DontUseNativeDialog);
        // The file name's completer pops up a window of its own; Enter in
        // the name closes the dialog without it, and a popup left on the
        // screen would swallow the user's next click.
        connect(commonDialog_, &QDialog::finished, commonDialog_, [dialog = commonDialog_] {
            for (QCompleter* completer : dialog->findChildren<QCompleter*>())
                if (completer->popup()) completer->popup()->hide();
        });
    }
    return commonDialog_;
}

// Ignoring the event keeps the window open. The listener of closeRequested decides whether the
// program ends.
void PlayerWindow::closeEvent(QCloseEvent* event) {
    // Only the shutdown sequence ends the window, with the program.
    event->ignore();
    emit closeRequested();
}

// The base handler runs first, so listeners of moved see the new position.
void PlayerWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit moved();
}

}  // namespace xinglan
