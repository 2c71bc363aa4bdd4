// Using a hit: copying its info hash from the popup menu, sending it to the
// torrent client, and playing it by a double-click.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "demo-sites/torrent_sites.h"
#include "platform/qt_text.h"
#include "support/desktop_stand_ins.h"
#include "support/gui_test_base.h"
#include "support/torrent_controls.h"

namespace xinglan::test {
namespace {

// Opens the Torrent window and puts "before" on the clipboard, so a test can tell an untouched
// clipboard from one that was written; TearDown stops the search and its hash reads before the
// base drops the context they work in.
class TorrentHashTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        window = ShowTorrentWindow(ctx());
        ASSERT_NE(window, nullptr);
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        ctx().torrentSearch.Stop();
        ctx().torrentSearch.HashReads().Stop();
        GuiTestBase::TearDown();
    }

    // A whole-result search of `keyword` on the ticked engine, to its end.
    void Harvest(const char* keyword, int rows) {
        Controls(window).keywordEdit->setText(Ui(keyword));
        Click(Controls(window).searchButton);
        // Both waits are needed: the rows can be complete before the status text says the search
        // has ended.
        ASSERT_TRUE(WaitFor([&] { return Controls(window).hitList->topLevelItemCount() == rows; }));
        ASSERT_TRUE(WaitFor([&] { return Controls(window).statusLabel->text().contains(Ui("慢慢享受吧")); }));
    }
    void Select(int row) { Controls(window).hitList->setCurrentItem(Controls(window).hitList->topLevelItem(row)); }
    // Chooses "复制哈希值" and answers the box that follows.
    std::shared_ptr<AnsweredBox> Copy() {
        // Armed before the action fires, since the action can show a modal box that blocks until
        // it is answered; the polling timer answers it from inside that box's event loop.
        auto box = AnswerNextMessageBox(QMessageBox::Ok);
        Controls(window).copyHashAction->trigger();
        EXPECT_TRUE(WaitFor([&] { return box->seen; }));
        return box;
    }
    void DoubleClick(int row) {
        QTreeWidget* list = Controls(window).hitList;
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // Events go to the viewport, which takes an item view's mouse input, at the middle of the
        // row's rectangle in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    QString LinkBox() { return ctx().windows.player->linkBox()->toPlainText(); }
    // The requests both engines' demo sites got, so a test can prove a copy reached neither.
    std::size_t Requests() const {
        return demoSites().Reports("engine1").size() + demoSites().Reports("engine2").size();
    }

    TorrentWindow* window = nullptr;
};

// An engine2 hit holds its 40-character hash in column 1, so copying takes it as it stands, and
// the box shows no icon.
TEST_F(TorrentHashTest, Engine2HashIsCopiedAsItStandsWithoutARequest) {
    Click(Controls(window).engine2Box);
    Harvest("星辰", 10);
    Select(3);
    const QString hash = Controls(window).hitList->topLevelItem(3)->text(1);
    ASSERT_EQ(hash.size(), 40);
    const std::size_t before = Requests();

    auto box = Copy();
    EXPECT_EQ(box->text, Ui("复制成功"));
    EXPECT_EQ(box->icon, QMessageBox::NoIcon);
    EXPECT_EQ(QApplication::clipboard()->text(), hash);
    EXPECT_EQ(Requests(), before);
}

TEST_F(TorrentHashTest, Engine1HitPageIsReadForItsInfoHash) {
    Harvest("晨曦", 7);
    Select(2);
    const QString address = Controls(window).hitList->topLevelItem(2)->text(1);
    ASSERT_TRUE(address.startsWith(QString::fromStdString(demoSites().origin(demo::Site::Engine1))));
    demoSites().ClearReports();

    Copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), demo::DemoInfoHash(1, "晨曦", 2));
    ASSERT_EQ(demoSites().Reports("engine1").size(), 1u);
    // The engine1 site's one report, with its first four characters dropped, must be the tail of
    // the hit's address, so the page read was this hit's.
    EXPECT_TRUE(address.endsWith(QString::fromStdString(demoSites().Reports("engine1")[0].substr(4))));
}

// Once engine2 is ticked, engine1 hits are taken as they stand: their address is what gets copied,
// and no page is read.
TEST_F(TorrentHashTest, Engine1HitsReadWithEngine2TickedGiveTheirAddress) {
    Harvest("晨曦", 7);
    Click(Controls(window).engine2Box);
    Select(0);
    demoSites().ClearReports();
    Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), Controls(window).hitList->topLevelItem(0)->text(1));
    EXPECT_EQ(Requests(), 0u);
}

// With no selection the clipboard gets an empty text, yet the same success box is shown.
TEST_F(TorrentHashTest, NothingSelectedCopiesAnEmptyTextAndStillSaysSo) {
    Harvest("晨曦", 7);
    Controls(window).hitList->clearSelection();
    demoSites().ClearReports();
    auto box = Copy();
    EXPECT_EQ(box->text, Ui("复制成功"));
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_EQ(Requests(), 0u);
}

TEST_F(TorrentHashTest, RightClickOpensTheMenuWhereTheMouseIs) {
    Harvest("晨曦", 7);
    QWidget* viewport = Controls(window).hitList->viewport();
    const QPoint at(40, 12);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    // A mouse context-menu event at (40, 12) in the viewport; the menu must open at that point in
    // global coordinates.
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(WaitFor([&] { return Controls(window).menu->isVisible(); }));
    EXPECT_EQ(Controls(window).menu->pos(), viewport->mapToGlobal(at));
    Controls(window).menu->close();
}

// The magnet link a torrent client gets for a hit: its name percent-encoded
// as UTF-8, letters, digits, "-" and "." left as they are.
std::string ExpectedMagnet(const std::string& hash, const QString& name) {
    // An empty exclude list and "_~" to include mean "_" and "~" are encoded too, so only letters,
    // digits, "-" and "." stay; the name "a b" gives "a%20b", and each Chinese character gives
    // three %XX bytes.
    return "magnet:?xt=urn:btih:" + hash + "&dn=" + name.toUtf8().toPercentEncoding({}, "_~").toStdString();
}

TEST_F(TorrentHashTest, ThunderDownloadSendsTheHitPagesHashToTheTorrentClient) {
    DesktopStandIns standIns;
    standIns.RegisterMagnetHandler();
    Harvest("晨曦", 7);
    Select(2);
    const QString name = Controls(window).hitList->topLevelItem(2)->text(0);
    Controls(window).thunderAction->trigger();
    const auto arguments = standIns.WaitForArguments(QStringLiteral("client"));
    ASSERT_TRUE(arguments) << "the torrent client was not started";
    const std::string hash = demo::DemoInfoHash(1, "晨曦", 2);
    ASSERT_EQ(hash.size(), 40u);
    EXPECT_EQ(*arguments, std::vector<std::string>{ExpectedMagnet(hash, name)});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(TorrentHashTest, ThunderDownloadWithoutAHandlerPutsTheLinkOnTheClipboard) {
    DesktopStandIns noHandler;
    Click(Controls(window).engine2Box);
    Harvest("星辰", 10);
    Select(4);
    const QString name = Controls(window).hitList->topLevelItem(4)->text(0);
    const QString hash = Controls(window).hitList->topLevelItem(4)->text(1);
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Controls(window).thunderAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return box->seen; }, 20000));
    EXPECT_EQ(box->text, Ui("没有找到下载工具，磁力链接已复制到剪贴板"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ExpectedMagnet(hash.toStdString(), name));
}

// A hit page that cannot be read gives no hash: the box a copy would show,
// nothing started, the clipboard left alone.
TEST_F(TorrentHashTest, ThunderDownloadWithoutAHashSaysWhatACopySays) {
    DesktopStandIns standIns;
    standIns.RegisterMagnetHandler();
    // A row whose page cannot be read gives no hash: the copy's box is shown, the clipboard stays
    // "before", and the client never starts.
    new QTreeWidgetItem(Controls(window).hitList,
                        QStringList{QStringLiteral("film"), QStringLiteral("http://127.0.0.1:1/x")});
    Select(0);
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    Controls(window).thunderAction->trigger();
    ASSERT_TRUE(WaitFor([&] { return box->seen; }, 20000));
    EXPECT_EQ(box->text, Ui("复制成功"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(standIns.Started(QStringLiteral("client")));
}

TEST_F(TorrentHashTest, DoubleClickPlaysTheBareInfoHashOnTheChosenCore) {
    EnsurePlayerWindow(ctx());
    Click(Controls(window).engine2Box);
    Harvest("星辰", 10);
    const QString hash = Controls(window).hitList->topLevelItem(4)->text(1);
    DoubleClick(4);
    // The link box holds the bare 40-character hash; the core page must receive the same text.
    EXPECT_TRUE(WaitFor([&] { return LinkBox() == hash; }));  // no "magnet:" in front
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 15000));
    EXPECT_EQ(demoSites().receivedLinks(1).back(), hash.toStdString());
}

TEST_F(TorrentHashTest, DoubleClickOnAnEngine1HitPlaysTheHashFromItsPage) {
    EnsurePlayerWindow(ctx());
    Harvest("晨曦", 7);
    DoubleClick(1);
    // For an engine1 hit the hash comes from reading its page; the expected value is the demo's
    // hash for the keyword and row 1.
    EXPECT_TRUE(WaitFor([&] { return LinkBox().toStdString() == demo::DemoInfoHash(1, "晨曦", 1); }));
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 15000));
    EXPECT_EQ(demoSites().receivedLinks(1).back(), demo::DemoInfoHash(1, "晨曦", 1));
}

TEST_F(TorrentHashTest, ClosingTheWindowDuringAPlayLeavesThePlayToFinish) {
    EnsurePlayerWindow(ctx());
    Harvest("晨曦", 7);
    // Closed while the play waits for the core page; the window deletes itself.
    QTimer::singleShot(300, window, &QWidget::close);
    DoubleClick(1);
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 15000));
    EXPECT_EQ(demoSites().receivedLinks(1).back(), demo::DemoInfoHash(1, "晨曦", 1));
    EXPECT_TRUE(ctx().windows.torrent.isNull());
}

TEST_F(TorrentHashTest, OfTwoQuickDoubleClicksTheLaterHitIsPlayed) {
    EnsurePlayerWindow(ctx());
    Harvest("晨曦", 7);
    DoubleClick(1);
    DoubleClick(2);
    const std::string later = demo::DemoInfoHash(1, "晨曦", 2);
    ASSERT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }, 15000));
    // The pause gives a play of the earlier hit time to arrive, so the list holding only the later
    // hash shows that the earlier play was dropped.
    Pump(3000);  // time for a play of the earlier hit to arrive, if one were made
    EXPECT_EQ(demoSites().receivedLinks(1), std::vector<std::string>{later});
    EXPECT_EQ(LinkBox().toStdString(), later);
}

TEST_F(TorrentHashTest, DoubleClickOnARowWithoutANameDoesNothing) {
    EnsurePlayerWindow(ctx());
    ctx().windows.player->linkBox()->setPlainText(QStringLiteral("before"));
    new QTreeWidgetItem(Controls(window).hitList,
                        QStringList{QString(), QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567")});
    DoubleClick(0);
    Pump(800);
    EXPECT_EQ(LinkBox(), QStringLiteral("before"));
    EXPECT_TRUE(demoSites().receivedLinks(1).empty());
}

}  // namespace
}  // namespace xinglan::test
