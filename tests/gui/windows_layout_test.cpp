// Every window's caption and outer geometry, and every control's name, kind,
// geometry and caption or initial content, as the windows are designed.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QWebEngineView>

#include "platform/qt_text.h"
#include "support/gui_test_base.h"
#include "platform/window_placement.h"

namespace xinglan::test {
namespace {

enum class Win { Player, Library, Core, Records, Torrent, Update };

// Names the six top-level windows the tables refer to; Open turns each value into the live window.
QWidget* Open(AppContext& ctx, Win w) {
    switch (w) {
        // Each case returns the window already held in the context if there is one and creates it
        // otherwise, so repeated calls across rows and tests reuse one instance per window;
        // nullptr is reached only for a value outside the enum.
        case Win::Player:
            return EnsurePlayerWindow(ctx);
        case Win::Library:
            // As designed, before its created event lists a category page.
            if (!ctx.windows.library)
                ctx.windows.library = new LibraryWindow(ctx.program.sites, ctx.librarySession);
            return ctx.windows.library;
        case Win::Core:
            return EnsureCoreWindow(ctx);
        case Win::Records:
            return EnsureRecordsWindow(ctx);
        case Win::Torrent:
            return EnsureTorrentWindow(ctx);
        case Win::Update:
            return EnsureUpdateWindow(ctx);
    }
    return nullptr;
}

// outer is the rectangle including any window frame, as x, y, width, height; for example Records
// must sit at (50, 50) and measure 134 by 520.
struct WindowRow {
    Win window;
    const char* caption;
    QRect outer;
};

// The Records window comes first: once the Player window exists, the
// Records window's created event places it beside that one.
const WindowRow kWindows[] = {
    {Win::Records, "电影预存+播放记录", {50, 50, 134, 520}},
    {Win::Player, "星澜云点播1.5正式版", {50, 50, 898, 542}},
    {Win::Library, "星澜云点播", {50, 50, 624, 584}},
    {Win::Core, "核心", {50, 50, 96, 122}},
    {Win::Torrent, "星澜云点播种子搜索", {50, 50, 496, 579}},
    {Win::Update, "发现新版本，正在自动更新……", {50, 50, 296, 212}},
};

// Selects the branch of Describe that checks a control; CheckOn and CheckOff are the same widget
// type and differ only in the checked state they require.
enum class Kind {
    Browser,
    TextBox,
    LineEdit,
    Button,
    Hyperlink,
    CheckOn,
    CheckOff,
    Label,
    Combo,
    Progress,
    List,
    Tabs
};

// name is the object name looked up among the window's descendants and must match exactly one of
// them; geometry is compared exactly against the widget's geometry relative to its parent.
struct ControlRow {
    Win window;
    const char* name;
    Kind kind;
    QRect geometry;
    const char*
        caption;  // text, initial content; for lists "col:width|col:width"; for tabs and combos "a|b|c"
};

// Rows of one window need not be adjacent or ordered: each row opens its window again through Open
// and finds the control by name, so a negative x such as the first browser's -32 is compared as
// written.
const ControlRow kControls[] = {
    {Win::Player, "超文本浏览框1", Kind::Browser, {-32, 8, 912, 456}, ""},
    {Win::Player, "超文本浏览框2", Kind::Browser, {280, 496, 48, 16}, ""},
    {Win::Player,
     "编辑框1",
     Kind::TextBox,
     {8, 472, 304, 24},
     "如果播放失败，请多试几次，一般超过3次就不用试了。"},
    {Win::Player, "按钮1", Kind::Button, {320, 472, 64, 24}, "播放"},
    {Win::Player, "按钮3", Kind::Button, {392, 472, 64, 24}, "打开种子"},
    {Win::Player, "超级链接框1", Kind::Hyperlink, {480, 472, 64, 24}, "电影搜索"},
    {Win::Player, "超级链接框2", Kind::Hyperlink, {552, 472, 48, 24}, "进入论坛"},
    {Win::Player, "超级链接框3", Kind::Hyperlink, {616, 472, 48, 24}, "核心选择"},
    {Win::Player, "超级链接框5", Kind::Hyperlink, {680, 472, 64, 24}, "大家在看"},
    {Win::Player, "超级链接框6", Kind::Hyperlink, {752, 472, 56, 24}, "播放记录"},
    {Win::Player, "超级链接框7", Kind::Hyperlink, {808, 472, 48, 24}, "应用中心"},
    {Win::Player, "按钮2", Kind::Button, {856, 472, 24, 32}, "最佳"},

    {Win::Library,
     "高级选择夹1",
     Kind::Tabs,
     {0, 0, 616, 40},
     "电影|电视剧|综艺片|动作片|喜剧片|爱情片|科幻片|恐怖片|剧情片|战争片|其他片|国产剧|港台剧|欧美剧|日韩剧|"
     "新马泰|漫画|3D电影"},
    {Win::Library,
     "超级列表框1",
     Kind::List,
     {0, 48, 624, 256},
     "序号:40|名称:120|地区:80|主演:200|地址:175"},
    {Win::Library, "超级链接框1", Kind::Hyperlink, {8, 312, 112, 24}, "启动窗口组件没了"},
    {Win::Library, "编辑框2", Kind::LineEdit, {128, 312, 88, 24}, ""},
    {Win::Library, "按钮1", Kind::Button, {216, 312, 56, 24}, "搜索"},
    {Win::Library, "选择框1", Kind::CheckOff, {272, 312, 80, 24}, "获取此地区所有"},
    {Win::Library, "组合框1", Kind::Combo, {352, 312, 56, 20}, "大陆|台湾|韩国|欧美|日本|香港|其他"},
    {Win::Library, "按钮2", Kind::Button, {432, 312, 64, 24}, "上页"},
    {Win::Library, "按钮3", Kind::Button, {544, 312, 64, 24}, "下页"},
    {Win::Library, "选择框3", Kind::CheckOn, {8, 336, 72, 24}, "电影"},
    {Win::Library, "选择框4", Kind::CheckOff, {88, 336, 80, 24}, "快播"},
    {Win::Library, "选择框5", Kind::CheckOff, {176, 336, 80, 24}, "百度影音"},
    {Win::Library, "选择框6", Kind::CheckOff, {264, 336, 80, 24}, "快播2"},
    {Win::Library, "选择框7", Kind::CheckOff, {352, 336, 72, 24}, "快播3"},
    {Win::Library, "选择框8", Kind::CheckOff, {432, 336, 88, 24}, "百度影音2"},
    {Win::Library, "选择框2", Kind::CheckOff, {512, 336, 96, 24}, "获取双重资源"},
    {Win::Library, "超级列表框2", Kind::List, {0, 360, 616, 176}, "播放地址:700"},

    {Win::Core, "选择框1", Kind::CheckOn, {0, 0, 104, 24}, "星澜云点播"},
    {Win::Core, "选择框2", Kind::CheckOff, {0, 24, 104, 24}, "青石云点播"},
    {Win::Core, "选择框3", Kind::CheckOff, {0, 48, 104, 24}, "流萤云点播"},
    {Win::Core, "选择框4", Kind::CheckOff, {0, 72, 104, 24}, "远帆云点播"},
    {Win::Core, "选择框5", Kind::CheckOff, {0, 96, 104, 24}, "松涛云点播"},

    {Win::Records, "超级列表框1", Kind::List, {0, 0, 128, 464}, "名称:240|播放地址:0"},
    {Win::Records, "超级链接框1", Kind::Hyperlink, {8, 464, 112, 24}, "退出"},

    {Win::Torrent, "按钮1", Kind::Button, {8, 16, 72, 32}, "搜索"},
    {Win::Torrent, "编辑框1", Kind::LineEdit, {88, 16, 392, 32}, ""},
    {Win::Torrent, "选择框2", Kind::CheckOn, {16, 56, 72, 24}, "1号搜索"},
    {Win::Torrent, "选择框1", Kind::CheckOff, {88, 56, 72, 24}, "2号搜索"},
    {Win::Torrent, "选择框3", Kind::CheckOn, {328, 56, 72, 24}, "全部获取"},
    {Win::Torrent, "选择框4", Kind::CheckOff, {408, 56, 72, 24}, "页数获取"},
    {Win::Torrent, "超级列表框1", Kind::List, {8, 96, 484, 360}, "名称:300|哈希值:180"},
    {Win::Torrent,
     "标签1",
     Kind::Label,
     {8, 456, 472, 32},
     "友情提示：1号搜索资源多速度快，不过资源多数重复，2号搜索资源少速度慢，资源不重复，精品。另外一号站点哈"
     "希值，在播放或者下载的时候自动转换。"},
    {Win::Torrent, "按钮3", Kind::Button, {16, 488, 80, 32}, "上页"},
    {Win::Torrent, "标签2", Kind::Label, {112, 488, 272, 32}, ""},
    {Win::Torrent, "按钮2", Kind::Button, {408, 488, 80, 32}, "下页"},

    {Win::Update, "进度条1", Kind::Progress, {3, 4, 285, 20}, ""},
    {Win::Update, "标签_已完成百分比", Kind::Label, {3, 24, 240, 16}, "已完成：0%"},
    {Win::Update, "标签_总大小", Kind::Label, {157, 24, 60, 16}, "0.00MB"},
    {Win::Update, "标签_下载速度", Kind::Label, {218, 26, 70, 13}, "0 KB/秒"},
    {Win::Update, "编辑框_更新历史", Kind::TextBox, {1, 42, 288, 141}, ""},
};

// items lists the menu's action texts in order, separated by '|'.
struct MenuRow {
    Win window;
    const char* items;
};

// Only the windows listed here are checked for a popup menu.
const MenuRow kMenus[] = {
    {Win::Library, "加入预存|添加全部|种子搜索|外部播放器播放"},
    {Win::Records, "移除|全部移除|手动添加|外部播放器播放"},
    {Win::Torrent, "复制哈希值|迅雷下载"},
};

// Empty parts are dropped, so "a||b|" becomes the two items a and b; table captions and menu rows
// go through the same conversion.
QStringList Split(const char* joined) { return Ui(joined).split(QLatin1Char('|'), Qt::SkipEmptyParts); }

// The control's caption or content in the table's notation, or "<kind?>"
// when the control is not of the expected kind.
QString Describe(QWidget* w, Kind kind) {
    // Each case casts with qobject_cast and, on a mismatch, returns a marker in angle brackets
    // that no table caption contains, so the comparison fails and the failure message names the
    // cause.
    switch (kind) {
        case Kind::Browser:
            // A browser has no caption, so a match yields the empty string that its rows hold.
            return qobject_cast<QWebEngineView*>(w) ? QString() : QStringLiteral("<not a browser>");
        case Kind::TextBox: {
            auto* e = qobject_cast<QPlainTextEdit*>(w);
            return e ? e->toPlainText() : QStringLiteral("<not a text box>");
        }
        case Kind::LineEdit: {
            auto* e = qobject_cast<QLineEdit*>(w);
            return e ? e->text() : QStringLiteral("<not an edit box>");
        }
        case Kind::Button: {
            auto* b = qobject_cast<QPushButton*>(w);
            return b ? b->text() : QStringLiteral("<not a button>");
        }
        case Kind::Hyperlink: {
            auto* l = qobject_cast<Hyperlink*>(w);
            return l ? l->text() : QStringLiteral("<not a hyperlink>");
        }
        case Kind::CheckOn:
        case Kind::CheckOff: {
            auto* c = qobject_cast<QCheckBox*>(w);
            if (!c) return QStringLiteral("<not a check box>");
            // CheckOn rows require a checked box and CheckOff rows an unchecked one; a box in the
            // other state fails even when its text matches.
            if (c->isChecked() != (kind == Kind::CheckOn)) return QStringLiteral("<wrong state>");
            return c->text();
        }
        case Kind::Label: {
            auto* l = qobject_cast<QLabel*>(w);
            // A widget that is also a Hyperlink is rejected here, so a hyperlink cannot satisfy a
            // Label row.
            return l && !qobject_cast<Hyperlink*>(w) ? l->text() : QStringLiteral("<not a label>");
        }
        case Kind::Combo: {
            auto* c = qobject_cast<QComboBox*>(w);
            if (!c) return QStringLiteral("<not a combo box>");
            // The combo must display its first item; the full item list is then joined with '|' to
            // match the row's caption.
            if (c->currentText() != c->itemText(0)) return QStringLiteral("<wrong text>");
            QStringList items;
            for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
            return items.join(QLatin1Char('|'));
        }
        case Kind::Progress: {
            auto* p = qobject_cast<QProgressBar*>(w);
            // QProgressBar reports minimum() - 1 after a reset, so "at or below the minimum"
            // accepts both a reset bar and one set to its minimum.
            return p && p->value() <= p->minimum() ? QString()
                                                   : QStringLiteral("<not an empty progress bar>");
        }
        case Kind::List: {
            // A tree without branches, or a table without grid or row numbers.
            const QHeaderView* header = nullptr;
            const QAbstractItemModel* m = nullptr;
            bool report = false;
            // QTreeView also matches a QTreeWidget; the report check differs per type, with trees
            // needing no root decoration.
            if (auto* tree = qobject_cast<QTreeView*>(w)) {
                header = tree->header();
                m = tree->model();
                report = !tree->rootIsDecorated();
            } else if (auto* table = qobject_cast<QTableView*>(w)) {
                header = table->horizontalHeader();
                m = table->model();
                report = !table->showGrid() && table->verticalHeader()->isHidden();
            }
            if (!header || !m) return QStringLiteral("<not a list view>");
            // A list must start with no rows and in report form; columns are then rendered as
            // "title:width", e.g. "序号:40", to match the row's caption.
            if (m->rowCount() != 0 || !report) return QStringLiteral("<not an empty report>");
            QStringList cols;
            for (int i = 0; i < m->columnCount(); ++i)
                cols << m->headerData(i, Qt::Horizontal).toString() + QLatin1Char(':') +
                            QString::number(header->sectionSize(i));
            return cols.join(QLatin1Char('|'));
        }
        case Kind::Tabs: {
            auto* t = qobject_cast<QTabBar*>(w);
            if (!t) return QStringLiteral("<not a tab strip>");
            // The tab strip must use the SimSun family; any other font returns a marker before the
            // tab texts are compared.
            if (t->font().family() != QLatin1String("SimSun")) return QStringLiteral("<not SimSun>");
            QStringList tabs;
            for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
            return tabs.join(QLatin1Char('|'));
        }
    }
    // Reached only for a value outside the enum.
    return {};
}

// ctx() comes from GuiTestBase and carries the windows that Open creates and reuses.
class WindowsLayoutTest : public GuiTestBase {};

// Windows are shown one at a time in kWindows order and hidden again before the next.
TEST_F(WindowsLayoutTest, EveryWindowHasItsCaptionAndOuterGeometry) {
    for (const WindowRow& row : kWindows) {
        QWidget* w = Open(ctx(), row.window);
        ASSERT_NE(w, nullptr);
        w->show();
        ASSERT_TRUE(WaitFor([&] { return w->isVisible(); }));
        EXPECT_EQ(w->windowTitle(), Ui(row.caption));
        // Without a window manager there is no frame; with one the frame is
        // part of the outer rectangle, known some time after showing.
        WaitFor([&] { return OuterGeometrySettled(w) && OuterGeometry(w) == row.outer; });
        EXPECT_EQ(OuterGeometry(w).size(), row.outer.size()) << row.caption;
        EXPECT_EQ(OuterGeometry(w).topLeft(), row.outer.topLeft()) << row.caption;
        // And so the user sees it on the screen.
        if (UnderWindowManager()) {
            // Under a window manager the frame it reports must also equal the designed outer
            // rectangle.
            EXPECT_TRUE(WaitFor([&] { return WindowManagerFrame(w) == row.outer; })) << row.caption;
        }
        w->hide();
    }
}

// A window may already exist from an earlier row or test; Open only creates it the first time.
TEST_F(WindowsLayoutTest, EveryControlHasItsNameKindGeometryAndCaption) {
    for (const ControlRow& row : kControls) {
        QWidget* window = Open(ctx(), row.window);
        SCOPED_TRACE(window->windowTitle().toStdString() + " / " + row.name);
        const auto found = window->findChildren<QWidget*>(QString::fromUtf8(row.name));
        // A missing name or a duplicated name both stop this row, since the following checks need
        // a single widget.
        ASSERT_EQ(found.size(), 1) << "exactly one control is named " << row.name;
        QWidget* w = found.front();
        EXPECT_EQ(w->geometry(), row.geometry);
        // Tabs and combos are normalised through Split so the expected text carries no empty
        // items; Describe joins every item the widget holds, so an empty tab or combo entry would
        // not match.
        const QString expected = (row.kind == Kind::Tabs || row.kind == Kind::Combo)
                                     ? Split(row.caption).join(QLatin1Char('|'))
                                     : Ui(row.caption);
        // Compared as std::string so a mismatch prints both texts in the failure message.
        EXPECT_EQ(Describe(w, row.kind).toStdString(), expected.toStdString());
    }
}

TEST_F(WindowsLayoutTest, PopupMenusHoldTheirItemsInOrder) {
    for (const MenuRow& row : kMenus) {
        QWidget* window = Open(ctx(), row.window);
        // The popup menu is looked up by its object name among the window's descendants, not by
        // its title.
        auto* menu = window->findChild<QMenu*>(Ui("菜单"));
        ASSERT_NE(menu, nullptr) << window->windowTitle().toStdString();
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text();
        // Item order matters: the list of action texts must equal the split row exactly.
        EXPECT_EQ(items, Split(row.items));
    }
}

// The player's main browser must open the first entry of corePages and the small browser the
// file-host page, both read from the program's sites.
TEST_F(WindowsLayoutTest, BrowsersStartOnTheFirstCorePageAndTheFileHost) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    EXPECT_EQ(player->playerBrowser()->url().toString().toStdString(), ctx().program.sites.corePages[0]);
    EXPECT_EQ(player->smallBrowser()->url().toString().toStdString(), ctx().program.sites.fileHostPage);
}

// Ensure creates a window hidden, and Show returns that same instance made visible rather than a
// new one.
TEST_F(WindowsLayoutTest, EachWindowExistsOnceAndShowingBringsUpTheSameOne) {
    CoreWindow* hidden = EnsureCoreWindow(ctx());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(ShowCoreWindow(ctx()), hidden);
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(ShowRecordsWindow(ctx()), EnsureRecordsWindow(ctx()));
    // Showing the library twice must return one pointer, so a second show creates no second
    // window.
    EXPECT_EQ(ShowLibraryWindow(ctx()), ShowLibraryWindow(ctx()));
    EXPECT_EQ(ShowTorrentWindow(ctx()), EnsureTorrentWindow(ctx()));
    EXPECT_EQ(EnsureUpdateWindow(ctx()), EnsureUpdateWindow(ctx()));
    int cores = 0;
    // Counts CoreWindow instances among all top-level widgets; after the ensures and shows above
    // exactly one may exist.
    for (QWidget* w : QApplication::topLevelWidgets()) cores += qobject_cast<CoreWindow*>(w) ? 1 : 0;
    EXPECT_EQ(cores, 1);
}

}  // namespace
}  // namespace xinglan::test
