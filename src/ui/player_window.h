#pragma once
// The Player window: the start-up window, with the player browser showing the
// chosen core's page, the link box and the program's main hyperlinks.

#include <QRect>
#include <QWidget>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "platform/browser_handle.h"
#include "ui/controls.h"

class QAction;
class QFileDialog;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWebEngineView;

namespace xinglan {

struct Browsers;
struct ProgramState;
struct Sites;
class OwnPlayer;
class PlayWatch;
class ProportionalLayout;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    // The browsers open the first core of `sites` and its file host, made in
    // `browsers`' profile; the link box shows and writes `state`'s link.
    PlayerWindow(const Sites& sites, ProgramState& state, Browsers& browsers);
    ~PlayerWindow() override;

    // The window's controls, for tests and the layout; other windows and
    // flows go through the signals and the functions below.
    QWebEngineView* playerBrowser() const { return playerBrowser_; }
    QWebEngineView* smallBrowser() const { return smallBrowser_; }
    QPlainTextEdit* linkBox() const { return linkBox_; }
    QPushButton* playButton() const { return playButton_; }
    QPushButton* openTorrentButton() const { return openTorrentButton_; }
    Hyperlink* filmSearchLink() const { return filmSearchLink_; }
    Hyperlink* forumLink() const { return forumLink_; }
    Hyperlink* coreChoiceLink() const { return coreChoiceLink_; }
    Hyperlink* othersWatchLink() const { return othersWatchLink_; }
    Hyperlink* recordsLink() const { return recordsLink_; }
    Hyperlink* appsLink() const { return appsLink_; }
    QPushButton* bestSizeButton() const { return bestSizeButton_; }
    // What plays in the player browser; goes with it (null after EndBrowsers).
    PlayWatch* playWatch() const { return playWatch_; }
    // The program's own player, in the player browser's place and over it
    // while it is shown; made when first asked for (null after EndBrowsers).
    OwnPlayer* ownPlayer();
    // Which of the two shows the film: the own player (over the player
    // browser, which is left blank) or the player browser (the own player
    // stopped and hidden).
    void ShowOwnPlayer();
    void ShowPlayerBrowser();
    // The player browser as the page driver knows it.
    BrowserHandle Browser() const;
    // The player browser's menu offers to mark the intro's end and the
    // outro's start at `position` of the film that plays, and to clear
    // them; none: no film the marks would be kept for.
    void ShowFilmMarkChoices(std::optional<double> position);
    // A short note over the player browser (ShowNote), while it exists.
    void ShowNoteOverPlayer(const QString& text, int ms);
    // `text` over the player browser for `ms`, then `take` runs, unless Esc
    // in the window or a click on the film cancels it first. One at a time:
    // a newer offer or CancelOffer() ends the one before.
    void OfferOverPlayer(const QString& text, int ms, std::function<void()> take);
    void CancelOffer();
    // The controls that keep their proportions as the window is resized,
    // registered with `layout`.
    void RegisterControls(ProportionalLayout& layout);

    // The program state's link text (the hand-off slot of PlayLink), which
    // the link box shows; setting it keeps the whole text, however much of
    // it shows, and what the user types in the box becomes the link text.
    std::string LinkText() const;
    void SetLinkText(std::string gbk);
    // "启动窗口组件没了": the window and its controls back to fixed places.
    void RestoreLayout();
    // Loads `address` in the player browser, while it exists.
    void LoadInPlayerBrowser(const std::string& address);
    // Deletes both browsers (their pages end before the profile can).
    void EndBrowsers();
    // After EndBrowsers: both browsers again where they were, on the
    // context's profile (a new one), the first core's page loading.
    void MakeBrowsers();

    // 通用对话框1: the open-file dialog, made when first asked for (it is
    // never visible otherwise).
    QFileDialog* CommonDialog();

signals:
    // What the person asked for.
    void playPressed();
    void openTorrentPressed();
    void bestSizePressed();
    void filmSearchPressed();
    void forumPressed();
    void coreChoicePressed();
    void othersWatchPressed();
    void recordsPressed();
    void appsPressed();
    // The player browser's menu: the current play to the outside player.
    void outsidePlayerRequested(const std::string& link);
    // The player browser's menu: the film's intro ends here, its outro
    // starts here, both marks go.
    void introEndRequested();
    void outroStartRequested();
    void clearMarksRequested();
    // The player browser's menu is about to show (ShowFilmMarkChoices).
    void playerMenuOpening();
    // The window's close box: the program is asked to end.
    void closeRequested();
    // What happened to the window.
    void moved();
    // The browsers are about to go (the program ends): what plays is left now.
    void browsersEnding();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // A new window a person asked for opens its target in the player
    // browser; one a script opened by itself is dropped.
    void FollowOnlyAskedWindows();
    void BindPlayerMenu();
    void CreateBrowsers(QRect playerGeometry, QRect smallGeometry);
    QWidget* FilmSurface() const;
    // The link box's text as the program reads it.
    std::shared_ptr<const std::string> LinkBoxText() const;

    const Sites& sites_;
    ProgramState& state_;
    Browsers& browsers_;
    QWebEngineView* playerBrowser_;   // 超文本浏览框1
    QWebEngineView* smallBrowser_;    // 超文本浏览框2
    // Where the browsers were when EndBrowsers ended them.
    std::optional<std::pair<QRect, QRect>> endedGeometry_;
    QPlainTextEdit* linkBox_;         // 编辑框1
    QPushButton* playButton_;         // 按钮1
    QPushButton* openTorrentButton_;  // 按钮3
    Hyperlink* filmSearchLink_;       // 超级链接框1
    Hyperlink* forumLink_;            // 超级链接框2
    Hyperlink* coreChoiceLink_;       // 超级链接框3
    Hyperlink* othersWatchLink_;      // 超级链接框5
    Hyperlink* recordsLink_;          // 超级链接框6
    Hyperlink* appsLink_;             // 超级链接框7
    QPushButton* bestSizeButton_;     // 按钮2
    PlayWatch* playWatch_;
    QAction* introEndAction_ = nullptr;
    QAction* outroStartAction_ = nullptr;
    QAction* clearMarksAction_ = nullptr;
    QPointer<OwnPlayer> ownPlayer_;
    QMenu* menu_ = nullptr;  // the player's right-click menu
    QPointer<QObject> offer_;
    QFileDialog* commonDialog_ = nullptr;
    // Set while the link box is given the link text, so the box's change
    // is not taken for the user's.
    bool showingLink_ = false;
};

}  // namespace xinglan
