// The Records window as the user works it: the records file shown at
// start-up, the popup menu at the mouse, the manual add, removing, hiding
// and showing, and what the file holds once the Player window is closed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qt_text.h"
#include "support/desktop_stand_ins.h"
#include "support/file_bytes.h"
#include "support/gui_test_base.h"
#include "text/text.h"
#include "ui/play_flow.h"
#include "ui/records_model.h"
#include "platform/window_placement.h"
#include "ui/shell.h"
#include "support/message_box_recorder.h"

namespace xinglan::test {
namespace {

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class RecordsWindowTest : public GuiTestBase {
protected:
    RecordsWindow* Records() {
        RecordsWindow* w = EnsureRecordsWindow(ctx());
        if (!w->isVisible()) {
            // A Player window still finishing its placement would dock this
            // one away from where the test puts it.
            if (QWidget* p = ctx().windows.player; p && p->isVisible()) {
                EXPECT_TRUE(WaitFor([&] { return OuterGeometrySettled(p); }));
            }
            BringUp(w);
            // Somewhere fully on the screen, so the popup menu is not pushed;
            // placed once the window manager has framed it.
            const QRect place(QPoint(300, 100), OuterGeometry(w).size());
            SetOuterGeometry(w, place);
            EXPECT_TRUE(
                WaitFor([&] {
                    // Qt's idea of the frame may trail the window manager's;
                    // the test goes on once Qt and the screen both agree.
                    return w->isVisible() && OuterGeometrySettled(w) && OuterGeometry(w) == place &&
                           (!UnderWindowManager() || WindowManagerFrame(w) == place);
                }))
                << "settled " << OuterGeometrySettled(w) << " outer " << Text(OuterGeometry(w)) << " client "
                << Text(w->geometry()) << " on screen " << Text(WindowManagerFrame(w));
        }
        return w;
    }
    QAbstractItemModel* Model() { return Records()->recordList()->model(); }
    QWidget* Viewport() { return Records()->recordList()->viewport(); }

    // The rows as "name|address", top first.
    QStringList Rows() {
        QStringList rows;
        QAbstractItemModel* m = Model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + QLatin1Char('|') + m->index(r, 1).data().toString();
        return rows;
    }

    void WriteRecordsFile(const std::string& bytes) {
        testing_support::WriteFileBytes(ctx().recordsHome.path, bytes);
    }
    std::string ReadRecordsFile() { return testing_support::ReadFileBytes(ctx().recordsHome.path); }

    QPoint RowCenter(int row) { return Records()->recordList()->visualRect(Model()->index(row, 0)).center(); }
    void SelectRow(int row) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCenter(row)); }
    // A right-click through the window system, which turns it into the
    // context-menu request.
    void RightClick(QPoint viewportPos) {
        RecordsWindow* w = Records();
        // A click while the last box or menu is still going is blocked by it.
        WaitFor([] {
            return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
                   !QWidget::mouseGrabber();
        });
        QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, Viewport()->mapTo(w, viewportPos));
    }

    // Right-clicks the list at `pos` (viewport coordinates) and picks
    // `item` from the menu that opens there.
    void ChooseFromMenu(const char* item, QPoint pos = {20, 300}) {
        RecordsWindow* w = Records();
        RightClick(pos);
        ASSERT_TRUE(WaitFor([&] { return w->menu()->isVisible(); }, 3000))
            << "no menu after a right-click; window " << Text(w->geometry()) << " on screen "
            << Text(WindowManagerFrame(w)) << " popup " << (QApplication::activePopupWidget() != nullptr)
            << " modal " << (QApplication::activeModalWidget() != nullptr);
        QAction* action = MenuAction(w->menu(), Ui(item));
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(w->menu(), Qt::LeftButton, {}, w->menu()->actionGeometry(action).center());
        WaitFor([&] { return !w->menu()->isVisible(); }, 3000);
    }

    // "手动添加" answered with `typed` (nullopt cancels); the message boxes
    // it showed.
    QStringList AddByHand(std::optional<QString> typed, std::shared_ptr<AnsweredBox>* input = nullptr) {
        MessageBoxRecorder watch;
        auto answered = AnswerNextInputDialog(typed);
        ChooseFromMenu("手动添加");
        WaitFor([&] { return answered->seen; }, 3000);
        Pump(100);
        if (input) *input = answered;
        return watch.texts();
    }
};

TEST_F(RecordsWindowTest, StartUpShowsTheFileRowsInFileOrder) {
    WriteRecordsFile("a----b\r\n" + Gbk("泰囧") + "----thunder://QUFh\r\nno separator\r\nc----d");
    LoadRecords(ctx().recordsHome);
    EXPECT_EQ(Rows(), (QStringList{"a|b", Ui("泰囧|thunder://QUFh"), "c|d"}));
    // Only the names show: the address column is there but zero wide.
    EXPECT_EQ(Records()->recordList()->horizontalHeader()->sectionSize(1), 0);
    EXPECT_GT(Records()->recordList()->horizontalHeader()->sectionSize(0), 0);
    // A second load (start-up runs it once) adds nothing.
    LoadRecords(ctx().recordsHome);
    EXPECT_EQ(Model()->rowCount(), 3);
}

TEST_F(RecordsWindowTest, ManualAdd) {
    struct Case {
        const char* typed;  // nullptr: the box is cancelled
        bool refused;
        const char* topRow;
    };
    const Case cases[] = {
        {"泰囧----星澜云点播在线观看国语中字.rmvb", false, "泰囧|星澜云点播在线观看国语中字.rmvb"},
        {"----abc", false, "|abc"},
        {"a-----b", false, "a|-b"},
        {" a ---- b ", false, " a | b "},
        {"a----b----c", true, nullptr},  // the file could not give it back
        {"no separator", true, nullptr},
        {"", true, nullptr},
        {nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(cancelled)");
        const QStringList before = Rows();
        std::shared_ptr<AnsweredBox> input;
        const QStringList boxes =
            AddByHand(c.typed ? std::optional<QString>(Ui(c.typed)) : std::nullopt, &input);
        ASSERT_TRUE(input->seen) << "no input box";
        EXPECT_EQ(input->text, Ui("请手动添加分割线为如泰囧----星澜云点播在线观看国语中字.rmvb"));
        EXPECT_TRUE(input->title.isEmpty()) << input->title.toStdString();
        if (c.refused) {
            EXPECT_EQ(boxes, QStringList{Ui("请输入正确的文本")});
            EXPECT_EQ(Rows(), before);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char(',')).toStdString();
            ASSERT_EQ(Rows().size(), before.size() + 1);
            EXPECT_EQ(Rows().first(), Ui(c.topRow));
            EXPECT_EQ(Rows().mid(1), before);
        }
    }
}

TEST_F(RecordsWindowTest, PopupMenuOpensAtTheMouse) {
    AddRecordAtTop(ctx().recordsHome, "a", "b");
    const QPoint at(30, 40);
    RightClick(at);
    QMenu* menu = Records()->menu();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 3000));
    EXPECT_EQ(menu->pos(), Viewport()->mapToGlobal(at));
    menu->close();
}

TEST_F(RecordsWindowTest, RemoveTakesTheSelectedRowAndNothingWithoutSelection) {
    for (const char* n : {"c", "b", "a"})
        ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, n, std::string(n) + "1"));
    Records()->recordList()->clearSelection();
    ChooseFromMenu("移除");
    EXPECT_EQ(Rows(), (QStringList{"a|a1", "b|b1", "c|c1"}));

    SelectRow(1);
    ChooseFromMenu("移除", RowCenter(1));
    EXPECT_EQ(Rows(), (QStringList{"a|a1", "c|c1"}));
}

// The removal reaches the disk soon, without waiting for the close.
TEST_F(RecordsWindowTest, RemoveAllThenClosingThePlayerLeavesNoFile) {
    WriteRecordsFile("a----b\r\nc----d\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LoadRecords(ctx().recordsHome);
    ASSERT_EQ(Model()->rowCount(), 2);
    ChooseFromMenu("全部移除");
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(ctx().recordsHome.path); }));
    player->close();
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(ctx().recordsHome.path));
}

TEST_F(RecordsWindowTest, ClosingThePlayerWritesTheAddedEntryFirst) {
    WriteRecordsFile("a----b\r\nc----d\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LoadRecords(ctx().recordsHome);
    AddByHand(Ui("泰囧----http://x.example/1.rmvb"));
    player->close();
    EXPECT_EQ(ReadRecordsFile(), Gbk("泰囧") + "----http://x.example/1.rmvb\r\na----b\r\nc----d\r\n");
}

TEST_F(RecordsWindowTest, ClosingBeforeTheLoadKeepsTheFile) {
    // Closed while start-up is still waiting: the file must not be emptied.
    WriteRecordsFile("a----b\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, "early", "x"));
    player->close();
    EXPECT_EQ(ReadRecordsFile(), "early----x\r\na----b\r\n");
}

TEST_F(RecordsWindowTest, AFileThatCannotBeReadIsNotReplaced) {
    // Something other than a readable file where the records file should be.
    ASSERT_EQ(mkfifo(ctx().recordsHome.path.c_str(), 0600), 0);
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LoadRecords(ctx().recordsHome);
    EXPECT_EQ(Model()->rowCount(), 0);
    ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, "a", "b"));
    // The list cannot go there: it goes to the home folder, and says so.
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    player->close();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(std::filesystem::status(ctx().recordsHome.path).type(), std::filesystem::file_type::fifo);
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(ctx().recordsHome.fallbackFolder))
        kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testing_support::ReadFileBytes(kept[0]), "a----b\r\n");
}

TEST_F(RecordsWindowTest, HidingAndShowingKeepsTheRows) {
    WriteRecordsFile("a----1\r\nb----2\r\nc----3\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LoadRecords(ctx().recordsHome);
    RecordsWindow* w = Records();
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 3);

    Click(w->leaveLink());  // "退出"
    ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }));
    Click(player->recordsLink());  // "播放记录"
    ASSERT_TRUE(WaitFor([&] { return w->isVisible(); }));
    EXPECT_EQ(EnsureRecordsWindow(ctx()), w);
    EXPECT_EQ(Rows(), rows);

    // The frame's close box hides it as well; the window and its rows live on.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(ctx().windows.records.data(), w);
    EXPECT_EQ(Rows(), rows);
}

TEST_F(RecordsWindowTest, PlacedBelowThePlayerWindowWhenCreated) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    SetOuterGeometry(player, {60, 40, 898, 542});
    RecordsWindow* w = EnsureRecordsWindow(ctx());
    const QRect p = OuterGeometry(player);
    EXPECT_EQ(OuterGeometry(w), QRect(p.left(), p.top() + p.height(), 134, p.height()));
}

TEST_F(RecordsWindowTest, AddsFromOtherWindowsRefuseWhatTheFileCannotHold) {
    EXPECT_TRUE(AddRecordAtTop(ctx().recordsHome, Gbk("泰囧"), "thunder://QUFh"));
    EXPECT_FALSE(AddRecordAtTop(ctx().recordsHome, "a----b", "c"));
    EXPECT_FALSE(AddRecordAtTop(ctx().recordsHome, "a", "b\r\nc----d"));
    EXPECT_FALSE(AddRecordAtTop(ctx().recordsHome, "a-", "b"));
    EXPECT_EQ(Rows(), QStringList{Ui("泰囧|thunder://QUFh")});
    EXPECT_EQ(RecordAtRow(ctx().recordsHome, 0), (RecordEntry{Gbk("泰囧"), "thunder://QUFh"}));
    EXPECT_EQ(RecordAtRow(ctx().recordsHome, 1), std::nullopt);
    EXPECT_FALSE(RemoveRecord(ctx().recordsHome, -1));
    EXPECT_TRUE(RemoveRecord(ctx().recordsHome, 0));
    EXPECT_EQ(Model()->rowCount(), 0);
}

TEST_F(RecordsWindowTest, RowsAreOneLineHighAsInEveryOtherList) {
    WriteRecordsFile("a----b\r\n" + Gbk("泰囧") + "----c\r\n");
    LoadRecords(ctx().recordsHome);
    RecordsWindow* w = Records();
    // A list as the other windows make theirs, under the same skin.
    QTreeWidget* tree = MakeListView(w, "tree", {0, 0, 128, 100}, {{Ui("名称"), 100}});
    auto* item = new QTreeWidgetItem(QStringList{Ui("泰囧")});
    tree->addTopLevelItem(item);
    tree->show();
    ASSERT_TRUE(WaitFor([&] { return tree->visualItemRect(item).height() > 0; }));
    const QRect first = w->recordList()->visualRect(Model()->index(0, 0));
    const QRect second = w->recordList()->visualRect(Model()->index(1, 0));
    EXPECT_EQ(second.height(), tree->visualItemRect(item).height());
    EXPECT_EQ(second.top(), first.bottom() + 1);
    delete tree;
}

TEST_F(RecordsWindowTest, AHundredThousandLinesLoadAndShow) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += Gbk("影片") + std::to_string(i) + "----thunder://QUFh" + std::to_string(i) + "WlZ=\r\n";
    WriteRecordsFile(bytes);
    LoadRecords(ctx().recordsHome);
    RecordsWindow* w = Records();
    ASSERT_EQ(Model()->rowCount(), 100000);
    w->recordList()->scrollToBottom();
    const QModelIndex last = Model()->index(99999, 0);
    const auto lastRowShown = [&] {
        const QRect shown = w->recordList()->visualRect(last);
        return shown.isValid() && shown.top() >= 0 && shown.bottom() < w->recordList()->viewport()->height();
    };
    EXPECT_TRUE(WaitFor(lastRowShown)) << "row at y " << w->recordList()->visualRect(last).top();
    EXPECT_EQ(last.data().toString(), Ui("影片99999"));
    SaveRecords(ctx().recordsHome);
    EXPECT_EQ(ReadRecordsFile(), bytes);
}

// The Player window is closed and the records cannot be saved: the list goes
// to a file in the home folder and a message says so before the program
// ends; only when that fails too does the message say nothing was saved.
class RecordsSaveAtClose : public GuiTestBase {
protected:
    void TearDown() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
        GuiTestBase::TearDown();
    }

    // A file system of 64 KiB at `dir`, filled up; false when this machine
    // does not let the test mount one.
    bool MountFullDisk(const std::filesystem::path& dir, std::string* whyNot) {
        std::filesystem::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
            *whyNot = std::string("mount: ") + std::strerror(errno);
            return false;
        }
        mounted_ = dir;
        return true;
    }
    static void FillUp(const std::filesystem::path& dir) {
        std::ofstream filler(dir / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }

    // Starts with `file` as the records file, adds entries, closes.
    std::string AddAndClose(const std::string& file) {
        if (!file.empty()) testing_support::WriteFileBytes(ctx().recordsHome.path, file);
        LoadRecords(ctx().recordsHome);
        for (int i = 0; i < 300; ++i)
            EXPECT_TRUE(AddRecordAtTop(ctx().recordsHome, Gbk("新片") + std::to_string(i),
                                       "thunder://QUFh" + std::to_string(i)));
        const std::string list = ctx().recordsHome.Records().Compose();
        RunShutdownSequence(ctx());
        return list;
    }

    std::vector<std::filesystem::path> FallbackFiles() {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(ctx().recordsHome.fallbackFolder, ec))
            found.push_back(e.path());
        return found;
    }

    std::filesystem::path mounted_;
};

TEST_F(RecordsSaveAtClose, AFullDiskLeavesTheListInTheHomeFolderAndSaysWhere) {
    const std::filesystem::path disk = tempDir() / "small disk";
    std::string whyNot;
    if (!MountFullDisk(disk, &whyNot)) GTEST_SKIP() << "cannot mount a small file system here (" << whyNot << ")";
    ctx().recordsHome.path = disk / std::filesystem::path(u8"lanrec记录.dcb");
    const std::string old = "old----entry\r\n";
    testing_support::WriteFileBytes(ctx().recordsHome.path, old);
    FillUp(disk);

    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    const std::string list = AddAndClose("");
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(testing_support::ReadFileBytes(ctx().recordsHome.path), old);
    const auto files = FallbackFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(testing_support::ReadFileBytes(files[0]), list);
    EXPECT_TRUE(QString::fromStdU16String(files[0].filename().u16string()).startsWith(Ui("lanrec记录-未保存-")));
    EXPECT_TRUE(box->text.contains(Ui("保存失败"))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(Ui("磁盘空间不足"))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QString::fromStdU16String(files[0].u16string()))) << box->text.toStdString();
}

TEST_F(RecordsSaveAtClose, AFolderThatCannotBeWrittenLeavesTheListInTheHomeFolder) {
    // A folder that even root cannot write into: its parent is a file.
    testing_support::WriteFileBytes(tempDir() / "not a folder", "x");
    ctx().recordsHome.path = tempDir() / "not a folder" / std::filesystem::path(u8"lanrec记录.dcb");

    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    const std::string list = AddAndClose("");
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    const auto files = FallbackFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(testing_support::ReadFileBytes(files[0]), list);
    EXPECT_TRUE(box->text.contains(QString::fromStdU16String(files[0].u16string()))) << box->text.toStdString();
}

TEST_F(RecordsSaveAtClose, WhenTheFallbackFailsTooTheMessageSaysNothingWasSaved) {
    testing_support::WriteFileBytes(tempDir() / "not a folder", "x");
    ctx().recordsHome.path = tempDir() / "not a folder" / std::filesystem::path(u8"lanrec记录.dcb");
    ctx().recordsHome.fallbackFolder = tempDir() / "not a folder" / "home";

    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    AddAndClose("");
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_TRUE(box->text.contains(Ui("没能保存"))) << box->text.toStdString();
}

TEST_F(RecordsSaveAtClose, ASaveThatWorksShowsNothing) {
    MessageBoxRecorder watch;
    const std::string list = AddAndClose("old----entry\r\n");
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(testing_support::ReadFileBytes(ctx().recordsHome.path), list);
    EXPECT_TRUE(FallbackFiles().empty());
    EXPECT_TRUE(watch.texts().isEmpty());
}

// "外部播放器播放", the menu's last item: the record's address reaches the
// outside player exactly, as one argument after "--", and a thunder link
// arrives as the address it wraps. The records stay as they were.
TEST_F(RecordsWindowTest, OutsidePlayerGetsTheAddressAsOneArgument) {
    DesktopStandIns standIns;
    standIns.AddPlayer(QStringLiteral("mpv"));
    const std::string odd = "http://127.0.0.1:1/a film \"quoted\" 'too'; rm -rf x.mp4";
    const std::string wrapped = "ftp://127.0.0.1:1/" + Gbk("电影") + " 2.rmvb";
    WriteRecordsFile("odd----" + odd + "\r\nwrapped----" + ThunderEncode(wrapped));
    LoadRecords(ctx().recordsHome);
    QStringList items;
    for (QAction* a : Records()->menu()->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{Ui("移除"), Ui("全部移除"), Ui("手动添加"), Ui("外部播放器播放")}));
    const QStringList before = Rows();

    const struct {
        int row;
        std::string expected;  // UTF-8
    } cases[] = {{0, odd}, {1, GbkToUtf8(wrapped)}};
    for (const auto& c : cases) {
        standIns.Clear();
        SelectRow(c.row);
        ChooseFromMenu("外部播放器播放");
        const auto arguments = standIns.WaitForArguments(QStringLiteral("mpv"));
        ASSERT_TRUE(arguments) << "mpv was not started for row " << c.row;
        EXPECT_EQ(*arguments, (std::vector<std::string>{"--", c.expected}));
    }
    EXPECT_EQ(Rows(), before);
}

TEST_F(RecordsWindowTest, OutsidePlayerMissingIsSaid) {
    DesktopStandIns onlyStandIns(false);
    WriteRecordsFile("film----http://127.0.0.1:1/film.mp4");
    LoadRecords(ctx().recordsHome);
    SelectRow(0);
    auto box = AnswerNextMessageBox(QMessageBox::Ok);
    ChooseFromMenu("外部播放器播放");
    ASSERT_TRUE(WaitFor([&] { return box->seen; }));
    EXPECT_EQ(box->text, Ui("没有找到外部播放器（mpv 或 VLC）"));
}

// A bare info hash in the records goes to the torrent client, which gets it
// as a magnet link; the first player found is the one started.
TEST_F(RecordsWindowTest, OutsidePlayerSendsAHashToTheTorrentClientAndPrefersMpv) {
    DesktopStandIns standIns;
    standIns.AddPlayer(QStringLiteral("vlc"));
    standIns.AddPlayer(QStringLiteral("celluloid"));
    standIns.RegisterMagnetHandler();
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    WriteRecordsFile("hash----" + hash + "\r\nfilm----https://127.0.0.1:1/f.mkv");
    LoadRecords(ctx().recordsHome);
    SelectRow(0);
    ChooseFromMenu("外部播放器播放");
    const auto client = standIns.WaitForArguments(QStringLiteral("client"));
    ASSERT_TRUE(client);
    EXPECT_EQ(*client, (std::vector<std::string>{"magnet:?xt=urn:btih:" + hash}));

    SelectRow(1);
    ChooseFromMenu("外部播放器播放");
    const auto vlc = standIns.WaitForArguments(QStringLiteral("vlc"));
    ASSERT_TRUE(vlc);
    EXPECT_EQ(*vlc, (std::vector<std::string>{"--", "https://127.0.0.1:1/f.mkv"}));
    EXPECT_FALSE(standIns.Started(QStringLiteral("celluloid")));
}

// The records need no window: added by the program and saved, soon and at
// the close, while no Records window was ever made.
TEST_F(RecordsWindowTest, RecordsAreAddedAndSavedWithoutAWindow) {
    WriteRecordsFile("a----b\r\n");
    LoadRecords(ctx().recordsHome);
    ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, Gbk("泰囧"), "thunder://QUFh"));
    EXPECT_TRUE(WaitFor([&] { return ReadRecordsFile() == Gbk("泰囧") + "----thunder://QUFh\r\na----b\r\n"; }))
        << ReadRecordsFile();
    ASSERT_TRUE(RemoveRecord(ctx().recordsHome, 1));
    EXPECT_TRUE(SaveRecords(ctx().recordsHome));
    EXPECT_EQ(ReadRecordsFile(), Gbk("泰囧") + "----thunder://QUFh\r\n");
    EXPECT_TRUE(ctx().windows.records.isNull());
}

// Another process holds the records' lock and never lets go (a copy stuck
// on a stalled disk): the Player window's close still ends, with the run's
// records on disk.
TEST_F(RecordsSaveAtClose, ALockHeldByAnotherProcessDoesNotHoldTheClose) {
    testing_support::WriteFileBytes(ctx().recordsHome.path, "old----entry\r\n");
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LoadRecords(ctx().recordsHome);
    QProcess holder;
    const QString lock = QString::fromStdU16String(LockPath(ctx().recordsHome.path).u16string());
    // The holder is the process itself (exec), so killing it lets go.
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock 9 && exec sleep 600"), lock});
    ASSERT_TRUE(holder.waitForStarted());
    // Held once a try of our own fails.
    ASSERT_TRUE(WaitFor([&] {
        const int fd = ::open(LockPath(ctx().recordsHome.path).c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        return held;
    }));
    ASSERT_TRUE(AddRecordAtTop(ctx().recordsHome, "new", "entry"));
    QElapsedTimer took;
    took.start();
    player->close();
    const qint64 ms = took.elapsed();
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(exitRequests(), std::vector<int>{0});
    EXPECT_EQ(testing_support::ReadFileBytes(ctx().recordsHome.path), "new----entry\r\nold----entry\r\n");
    RecordProperty("close_ms", static_cast<int>(ms));
    // The lock's wait, the save and the browsers' end; never the holder's
    // ten minutes.
    EXPECT_LT(ms, 30000);
}

}  // namespace
}  // namespace xinglan::test
