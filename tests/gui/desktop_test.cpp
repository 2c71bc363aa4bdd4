// The windows as a user's desktop shows them: Qt's own buttons and dialogs
// in Chinese, the open-file dialog leaving nothing behind, one line per list
// row, and the skin keeping the tab strip's designed font.

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "platform/qt_text.h"
#include "platform/skin.h"
#include "ui/play_flow.h"
#include "support/gui_test_base.h"
#include "support/torrent_controls.h"
#include "platform/window_placement.h"

namespace xinglan::test {
namespace {

class DesktopTest : public GuiTestBase {
protected:
    void TearDown() override {
        qApp->setStyleSheet(QString());
        GuiTestBase::TearDown();
    }
    // A button's caption without its mnemonic: "是(&Y)" reads "是(Y)" on
    // the screen and starts with 是 either way.
    static QString Caption(const QAbstractButton* b) { return b ? QString(b->text()).remove(QLatin1Char('&')) : QString(); }
};

TEST_F(DesktopTest, StandardButtonsAreChinese) {
    ASSERT_TRUE(LoadToolkitChinese()) << "qtbase_zh_CN is installed with Qt's translations";
    QMessageBox box(QMessageBox::NoIcon, QString(), Ui("…是否勾选"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    const std::pair<QMessageBox::StandardButton, const char*> rows[] = {
        {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}};
    for (const auto& [button, caption] : rows) {
        const QString text = Caption(box.button(button));
        EXPECT_TRUE(text.startsWith(Ui(caption))) << text.toStdString() << " is not " << caption;
    }
}

TEST_F(DesktopTest, TheOpenFileDialogIsChinese) {
    ASSERT_TRUE(LoadToolkitChinese());
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    QFileDialog* dialog = player->CommonDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->show();
    ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    // Qt's own dialog, whose labels and buttons are its own widgets.
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        const QString text = label->text();
        EXPECT_FALSE(text.isEmpty()) << name;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")))) << text.toStdString();
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(Caption(buttons->button(QDialogButtonBox::Open)).startsWith(Ui("打开")))
        << Caption(buttons->button(QDialogButtonBox::Open)).toStdString();
    EXPECT_TRUE(Caption(buttons->button(QDialogButtonBox::Cancel)).startsWith(Ui("取消")));
    dialog->reject();
}

// Enter in the file name while its completer shows closes the dialog; the
// completer's popup goes with it, so the next click reaches "播放".
TEST_F(DesktopTest, TheFileNameCompleterClosesWithItsDialog) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    ASSERT_TRUE(WaitFor([&] { return OuterGeometrySettled(player) && player->isVisible() && OuterGeometry(player).topLeft() == QPoint(50, 50); }));
    // Two names that the completer lists for the whole of the first one.
    for (const char* name : {"film.torrent", "film.torrent.torrent"})
        std::ofstream(tempDir() / name, std::ios::binary) << "d4:infod6:lengthi1";
    const QString dir = QString::fromStdU16String(tempDir().u16string());
    player->CommonDialog()->setDirectory(dir);

    bool shownAtEnter = false;
    bool typed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (typed || !dialog || !dialog->isVisible()) return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || !name->isVisible()) return;
        typed = true;
        QTest::keyClicks(name, QStringLiteral("film.torrent"));
        // The completer lists both files once the file model has read the folder.
        const auto popup = [] { return qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget()); };
        shownAtEnter = WaitFor([&] { return popup() && popup()->isVisible() && popup()->model()->rowCount() == 2; });
        QTest::keyClick(popup() ? static_cast<QWidget*>(popup()) : name, Qt::Key_Return);
    });
    user.start(50);
    Click(player->openTorrentButton());
    user.stop();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(shownAtEnter) << "the completer did not list both files";
    EXPECT_TRUE(WaitFor([&] { return LinkBoxText(ctx().windows) == "magnet:?xt=urn:btih:"; }))
        << "the typed file was opened";
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000))
        << "a popup outlived the dialog";

    // The user's next click, through the window as the window system gives it.
    const auto before = ctx().playSession.generation.Latest();
    const QPoint at = player->playButton()->mapTo(player, player->playButton()->rect().center());
    QTest::mouseClick(player->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(WaitFor([&] { return ctx().playSession.generation.Latest() > before; }, 3000))
        << "the click on 播放 was lost";
}

// Engine 1 puts CR LF where its highlight tags were: a row still shows one
// line, while the hit's name keeps them.
TEST_F(DesktopTest, AListRowShowsOneLineWhateverTheNameHolds) {
    TorrentWindow* torrent = ShowTorrentWindow(ctx());
    QTreeWidget* list = test::Controls(torrent).hitList;
    const QString broken = QStringLiteral("Film\r\n2012\r\n1080p");
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Plain name"), QStringLiteral("x")}));
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{broken, QStringLiteral("y")}));
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Plain again"), QStringLiteral("z")}));
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));

    const QModelIndex plain = list->model()->index(0, 0);
    const QModelIndex twisted = list->model()->index(1, 0);
    EXPECT_EQ(list->visualRect(twisted).height(), list->visualRect(plain).height());
    EXPECT_EQ(list->visualRect(list->model()->index(2, 0)).top(), list->visualRect(twisted).bottom() + 1);
    QStyleOptionViewItem option;
    option.initFrom(list);
    EXPECT_EQ(list->itemDelegate()->sizeHint(option, twisted).height(),
              list->itemDelegate()->sizeHint(option, plain).height());
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(twisted.data(), QLocale()), QStringLiteral("Film20121080p"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), broken) << "the stored name stays as the rule made it";
}

TEST_F(DesktopTest, TheTabStripKeepsSimSunWithTheSkinAttached) {
    AttachSkin(kProgramSkin);
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    LibraryWindow* library = new LibraryWindow(ctx().program.sites, ctx().librarySession);
    ctx().windows.library = library;
    library->show();
    ASSERT_TRUE(WaitFor([&] { return library->isVisible(); }));
    library->ensurePolished();
    Find<QTabBar>(library, "高级选择夹1")->ensurePolished();
    EXPECT_EQ(Find<QTabBar>(library, "高级选择夹1")->font().family(), QStringLiteral("SimSun"));
    // The skin's font holds elsewhere: the sheet is in force.
    auto* search = Find<QPushButton>(library, "按钮1");
    ASSERT_NE(search, nullptr);
    search->ensurePolished();
    EXPECT_NE(search->font().family(), QStringLiteral("SimSun"));
    EXPECT_EQ(search->font().pixelSize(), 12);
}

}  // namespace
}  // namespace xinglan::test
