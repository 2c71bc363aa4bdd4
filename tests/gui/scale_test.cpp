// The windows at a display scale of 150 % (QT_SCALE_FACTOR=1.5, set for this
// program by ctest), as users of 1080p laptops run them: no caption or
// control text is clipped or runs into its neighbour, the proportional
// layout still holds, and the windows are saved as pictures for a look.

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QWebEngineView>

#include "platform/qt_text.h"
#include "platform/skin.h"
#include "support/gui_test_base.h"
#include "support/torrent_controls.h"
#include "ui/shell.h"
#include "platform/window_placement.h"

namespace xinglan::test {
namespace {

class ScaleTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        AttachSkin(kProgramSkin);
    }
    void TearDown() override {
        ctx().torrentSearch.Stop();
        qApp->setStyleSheet(QString());
        GuiTestBase::TearDown();
    }
    static void Save(QWidget* window, const QString& name) {
        const QString dir = QStringLiteral(XINGLAN_BINARY_DIR "/artifacts");
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

// Where a control draws its text, in its parent's coordinates, and whether
// the text fits inside the control; empty for controls without text.
struct Ink {
    QRect rect;
    bool fits = true;
    std::string need;  // what the text needs against what it has
};

std::string Need(QSize text, QSize room) {
    return std::to_string(text.width()) + "x" + std::to_string(text.height()) + " in " +
           std::to_string(room.width()) + "x" + std::to_string(room.height());
}

// The height a line of `text` inks: its glyphs, not the font's line
// spacing (a 13-pixel label holds a 12-pixel font's glyphs).
int InkHeight(const QFontMetrics& fm, const QString& text) { return fm.tightBoundingRect(text).height(); }

Ink InkOf(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const QRect g = w->geometry();
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        if (box->text().isEmpty()) return {};
        // The text goes right of the indicator, where the style puts it.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const QSize text(fm.horizontalAdvance(box->text()), InkHeight(fm, box->text()));
        return {QRect(g.left() + room.left(), g.top() + (g.height() - text.height()) / 2, text.width(),
                      text.height()),
                text.width() <= room.width() && text.height() <= room.height(), Need(text, room.size())};
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty()) return {};
        const QSize text(fm.horizontalAdvance(button->text()), InkHeight(fm, button->text()));
        return {QRect(g.left() + (g.width() - text.width()) / 2, g.top() + (g.height() - text.height()) / 2,
                      text.width(), text.height()),
                text.width() <= g.width() - 2 && text.height() <= g.height(), Need(text, g.size())};
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return {};
        const QRect inside = label->contentsRect();
        if (label->wordWrap()) {
            const QRect need = fm.boundingRect(inside, Qt::TextWordWrap | int(label->alignment()), label->text());
            return {need.translated(g.topLeft()), need.height() <= inside.height(),
                    Need(need.size(), inside.size())};
        }
        const QSize text(fm.horizontalAdvance(label->text()), InkHeight(fm, label->text()));
        return {QRect(g.left() + inside.left(), g.top() + (g.height() - text.height()) / 2, text.width(),
                      text.height()),
                text.width() <= inside.width() && text.height() <= inside.height(), Need(text, inside.size())};
    }
    return {};
}

TEST_F(ScaleTest, TheDisplayIsScaled) {
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
}

TEST_F(ScaleTest, NoTextIsClippedOrRunsIntoItsNeighbour) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    LibraryWindow* library = new LibraryWindow(ctx().program.sites, ctx().librarySession);
    ctx().windows.library = library;
    const std::pair<QWidget*, QString> windows[] = {
        {player, QStringLiteral("player")},
        {library, QStringLiteral("library")},
        {EnsureCoreWindow(ctx()), QStringLiteral("core")},
        {EnsureRecordsWindow(ctx()), QStringLiteral("records")},
        {EnsureTorrentWindow(ctx()), QStringLiteral("torrent")},
        {EnsureUpdateWindow(ctx()), QStringLiteral("update")},
    };
    for (const auto& [window, name] : windows) {
        SCOPED_TRACE(name.toStdString());
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
        std::vector<std::pair<QWidget*, QRect>> inks;
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(window)) continue;
            w->ensurePolished();
            const Ink ink = InkOf(w);
            if (ink.rect.isNull()) continue;
            EXPECT_TRUE(ink.fits) << w->objectName().toStdString() << " clips its text: " << ink.need;
            for (const auto& [other, rect] : inks)
                EXPECT_FALSE(rect.intersects(ink.rect))
                    << w->objectName().toStdString() << " runs into " << other->objectName().toStdString();
            inks.emplace_back(w, ink.rect);
        }
        Save(window, QStringLiteral("scale150_") + name);
        window->hide();
    }
}

TEST_F(ScaleTest, BestSizeKeepsTheControlsInProportion) {
    PlayerWindow* player = EnsurePlayerWindow(ctx());
    player->show();
    // The frame is whole pixels of the screen, two thirds of a pixel here:
    // an outer edge may be off by that rounding, never more.
    const auto near = [](QSize a, QSize b) {
        return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
    };
    ASSERT_TRUE(WaitFor([&] {
        return OuterGeometrySettled(player) && OuterGeometry(player).topLeft() == QPoint(50, 50) &&
               near(OuterGeometry(player).size(), QSize(898, 542));
    }));
    RunStartupSequence(ctx());
    ASSERT_TRUE(WaitFor([&] { return ctx().program.startupDone; }, 30000))
        << "the version check never answered";
    const QSize oldClient = player->size();
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* w : std::initializer_list<QWidget*>{player->linkBox(), player->filmSearchLink(), player->playButton(),
                                                      player->bestSizeButton(), player->openTorrentButton(),
                                                      player->playerBrowser(), player->recordsLink(), player->appsLink()})
        before.emplace_back(w, w->geometry());

    BestSize(ctx().windows, ctx().browsers);
    ASSERT_TRUE(WaitFor([&] { return OuterGeometrySettled(player) && near(OuterGeometry(player).size(), QSize(992, 665)); }))
        << OuterGeometry(player).width() << "x" << OuterGeometry(player).height();
    const double sx = double(player->width()) / oldClient.width();
    const double sy = double(player->height()) / oldClient.height();
    for (const auto& [w, r] : before) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect g = w->geometry();
        // Two steps (height, then width), each flooring; at a fractional
        // scale the window system may answer each with a rounding step of
        // its own, which floors once more.
        EXPECT_NEAR(g.x(), r.x() * sx, 2 * (sx + 1.01));
        EXPECT_NEAR(g.y(), r.y() * sy, 2 * (sy + 1.01));
        EXPECT_NEAR(g.width(), r.width() * sx, 2 * (sx + 1.01));
        EXPECT_NEAR(g.height(), r.height() * sy, 2 * (sy + 1.01));
        EXPECT_TRUE(player->rect().contains(g.center())) << "inside the window";
    }
    Save(player, QStringLiteral("scale150_player_best"));
}

// A full page of engine 1's hits, one line each.
TEST_F(ScaleTest, AFullPageOfEngine1HitsShowsOneLinePerHit) {
    TorrentWindow* window = ShowTorrentWindow(ctx());
    Click(Controls(window).fetchByPageBox);
    Controls(window).keywordEdit->setText(Ui("星辰"));
    Click(Controls(window).searchButton);
    ASSERT_TRUE(WaitFor([&] { return Controls(window).statusLabel->text() == Ui("当前为第1页共有1页"); }));
    QTreeWidget* list = Controls(window).hitList;
    ASSERT_EQ(list->topLevelItemCount(), 30);
    ASSERT_TRUE(list->topLevelItem(0)->text(0).contains(QLatin1Char('\n'))) << "engine 1's names carry line breaks";
    const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
    EXPECT_LT(rowHeight, 2 * list->fontMetrics().height());
    for (int row = 1; row < 30; ++row)
        EXPECT_EQ(list->visualRect(list->model()->index(row, 0)).height(), rowHeight) << row;
    Save(window, QStringLiteral("scale150_torrent_engine1_page"));
}

}  // namespace
}  // namespace xinglan::test
