#pragma once
// The Player window: the start-up window, with the player browser showing the
// chosen core's page, the link box and the program's main hyperlinks.

#include <QWidget>
#include <memory>
#include <string>

#include "ui/controls.h"

class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QWebEngineView;

namespace xinglan {

struct AppContext;
class PlayWatch;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerWindow(AppContext& ctx);
    ~PlayerWindow() override;

    QWebEngineView* playerBrowser;   // 超文本浏览框1
    QWebEngineView* smallBrowser;    // 超文本浏览框2
    QPlainTextEdit* linkBox;         // 编辑框1
    QPushButton* playButton;         // 按钮1
    QPushButton* openTorrentButton;  // 按钮3
    Hyperlink* filmSearchLink;       // 超级链接框1
    Hyperlink* forumLink;            // 超级链接框2
    Hyperlink* coreChoiceLink;       // 超级链接框3
    Hyperlink* othersWatchLink;      // 超级链接框5
    Hyperlink* recordsLink;          // 超级链接框6
    Hyperlink* appsLink;             // 超级链接框7
    QPushButton* bestSizeButton;     // 按钮2
    // What plays in the player browser; goes with it.
    PlayWatch* playWatch;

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

    // 通用对话框1: the open-file dialog, made when first asked for (it is
    // never visible otherwise).
    QFileDialog* CommonDialog();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The link box's text as the program reads it.
    std::shared_ptr<const std::string> LinkBoxText() const;

    AppContext& ctx_;
    QFileDialog* commonDialog_ = nullptr;
    // Set while the link box is given the link text, so the box's change
    // is not taken for the user's.
    bool showingLink_ = false;
};

}  // namespace xinglan
