#pragma once
// Helpers for the Library window's tests: open it against the demo
// catalogue, pick tabs and rows like a user, and read the lists back.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "demo-sites/catalogue_site.h"
#include "platform/qt_text.h"
#include "support/gui_test_base.h"
#include "ui/library_window.h"

namespace xinglan::test {

// The script escape of a word of Chinese characters: %u and four hex digits each.
inline std::string EscapedCjk(const std::string& utf8) {
    std::string out;
    for (const QChar c : QString::fromStdString(utf8))
        out += "%u" + QString("%1").arg(c.unicode(), 4, 16, QChar('0')).toUpper().toStdString();
    return out;
}

// The Library window's parts, found as a user's tools would: by their
// names, which are unique in the window.
template <typename T>
T* LibraryPart(LibraryWindow* w, const char* utf8Name) {
    T* part = w ? w->findChild<T*>(QString::fromUtf8(utf8Name)) : nullptr;
    EXPECT_NE(part, nullptr) << "no " << utf8Name << " in the Library window";
    return part;
}
inline QTabBar* Tabs(LibraryWindow* w) { return LibraryPart<QTabBar>(w, "高级选择夹1"); }
inline QTableView* FilmList(LibraryWindow* w) { return LibraryPart<QTableView>(w, "超级列表框1"); }
inline QTreeWidget* AddressList(LibraryWindow* w) { return LibraryPart<QTreeWidget>(w, "超级列表框2"); }
inline QLineEdit* KeywordEdit(LibraryWindow* w) { return LibraryPart<QLineEdit>(w, "编辑框2"); }
inline QPushButton* SearchButton(LibraryWindow* w) { return LibraryPart<QPushButton>(w, "按钮1"); }
inline QPushButton* PrevButton(LibraryWindow* w) { return LibraryPart<QPushButton>(w, "按钮2"); }
inline QPushButton* NextButton(LibraryWindow* w) { return LibraryPart<QPushButton>(w, "按钮3"); }
inline QCheckBox* HarvestBox(LibraryWindow* w) { return LibraryPart<QCheckBox>(w, "选择框1"); }
inline QCheckBox* BothBox(LibraryWindow* w) { return LibraryPart<QCheckBox>(w, "选择框2"); }
inline QComboBox* RegionCombo(LibraryWindow* w) { return LibraryPart<QComboBox>(w, "组合框1"); }
inline QMenu* Menu(LibraryWindow* w) { return LibraryPart<QMenu>(w, "菜单"); }
// An item of the address list's menu, by its caption.
inline QAction* MenuItem(LibraryWindow* w, const char* utf8Caption) {
    QMenu* menu = Menu(w);
    if (menu)
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(utf8Caption)) return a;
    ADD_FAILURE() << "no menu item " << utf8Caption;
    return nullptr;
}

class LibraryTestBase : public GuiTestBase {
protected:
    void TearDown() override {
        demo::CatalogueSiteControl(demoSites()).categoryPageDelayMs = 0;
        demo::CatalogueSiteControl(demoSites()).holdPages = false;
        demo::CatalogueSiteControl(demoSites()).heldFilmId = 0;
        GuiTestBase::TearDown();
    }

    // Opens the window and waits until its first listing is shown.
    LibraryWindow* OpenLibrary() {
        LibraryWindow* w = ShowLibraryWindow(ctx());
        Settle(w);
        return w;
    }

    // Waits until what the last press started is shown: the window's
    // handlers return at once and their pages come later.
    static void Settle(QWidget* inWindow) {
        auto* w = inWindow ? qobject_cast<LibraryWindow*>(inWindow->window()) : nullptr;
        if (!w) return;
        EXPECT_TRUE(WaitFor([w] { return !w->FilmListBusy() && !w->AddressListBusy(); }, 30000))
            << "the Library window's listing never ended";
    }

    // A click like GuiTestBase's that waits for what it started in the Library window.
    static void Click(QWidget* widget) {
        GuiTestBase::Click(widget);
        Settle(widget);
    }

    // Picks `tab` with the mouse where it can be seen, else with the keyboard.
    static void PickTab(LibraryWindow* w, int tab) {
        QTabBar* bar = Tabs(w);
        const QRect rect = bar->tabRect(tab);
        if (bar->rect().contains(rect)) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, rect.center());
        } else {
            bar->setCurrentIndex(tab);
        }
        Settle(w);
    }

    // Clicks the check box like a user (the click toggles it first).
    static void ClickBox(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }

    // Rows by their place in the list, for either list of the window.
    static int RowCount(const QAbstractItemView* list) { return list ? list->model()->rowCount() : 0; }

    static void ClickRow(QAbstractItemView* list, int row) {
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid()) << "no row " << row;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
        Settle(list);
    }

    static void DoubleClickRow(QAbstractItemView* list, int row) {
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid()) << "no row " << row;
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Settle(list);
    }

    static QString Cell(const QAbstractItemView* list, int row, int column) {
        return list->model()->index(row, column).data().toString();
    }

    static std::vector<QString> Column(const QAbstractItemView* list, int column) {
        std::vector<QString> out;
        for (int i = 0; i < RowCount(list); ++i) out.push_back(Cell(list, i, column));
        return out;
    }

    // Request targets the catalogue received since the test began.
    static std::vector<std::string> CatalogueRequests() {
        return demoSites().Reports(demo::kCatalogueChannel);
    }
    static std::size_t CountRequests(const std::string& target) {
        std::size_t n = 0;
        for (const auto& r : CatalogueRequests()) n += r == target;
        return n;
    }

    static QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
};

}  // namespace xinglan::test
