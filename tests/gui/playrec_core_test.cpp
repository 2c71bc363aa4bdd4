// The Core window's check boxes clicked as the user clicks them: the
// question before leaving the first core, both answers, moves between the
// other cores without a question, and the window hidden after every choice.

#include <QCheckBox>
#include <QTimer>
#include <array>
#include <memory>

#include "platform/qt_text.h"
#include "support/gui_test_base.h"
#include "ui/play_flow.h"

namespace xinglan::test {
namespace {

class CoreWindowTest : public GuiTestBase {
protected:
    CoreWindow* Core() { return EnsureCoreWindow(ctx()); }
    // "核心选择" in the Player window, as the user opens the chooser.
    CoreWindow* Open() {
        CoreWindow* w = Core();
        Click(EnsurePlayerWindow(ctx())->coreChoiceLink());
        EXPECT_TRUE(WaitFor([&] { return w->isVisible(); }));
        return w;
    }
    QCheckBox* Box(int row) { return Find<QCheckBox>(Core(), ("选择框" + std::to_string(row + 1)).c_str()); }
    std::array<bool, 5> States() {
        std::array<bool, 5> s{};
        for (int i = 0; i < 5; ++i) s[static_cast<std::size_t>(i)] = Box(i)->isChecked();
        return s;
    }
    // Clicks box `row` (0-based); `answer` answers the question if one is
    // asked. Returns the question's record.
    std::shared_ptr<AnsweredBox> ClickBox(int row, QMessageBox::StandardButton answer) {
        Open();
        auto asked = AnswerNextMessageBox(answer);
        Click(Box(row));
        Pump(50);
        return asked;
    }
};

constexpr bool T = true, F = false;

TEST_F(CoreWindowTest, LeavingTheFirstCoreAsksAndOkSwitches) {
    auto asked = ClickBox(2, QMessageBox::Ok);
    ASSERT_TRUE(asked->seen);
    EXPECT_EQ(asked->text,
              Ui("当前云点播是星澜云点播（无广告无弹窗）是否更换流萤云点播不保证流萤云点播没有广告"));
    EXPECT_TRUE(asked->title.isEmpty());
    EXPECT_EQ(States(), (std::array<bool, 5>{F, F, T, F, F}));
    EXPECT_FALSE(ctx().windows.core->isVisible());
    EXPECT_EQ(ChosenCoreRow(ctx().program.state), 2);
}

TEST_F(CoreWindowTest, CancelKeepsTheFirstCore) {
    auto asked = ClickBox(4, QMessageBox::Cancel);
    ASSERT_TRUE(asked->seen);
    EXPECT_EQ(States(), (std::array<bool, 5>{T, F, F, F, F}));
    EXPECT_FALSE(ctx().windows.core->isVisible());
    EXPECT_EQ(ChosenCoreRow(ctx().program.state), 0);
}

TEST_F(CoreWindowTest, MovesBetweenOtherCoresAskNothing) {
    ASSERT_TRUE(ClickBox(3, QMessageBox::Ok)->seen);
    // No box may open from here on: one that did would be cancelled, and
    // the choice would then not be made.
    for (int row : {2, 1, 1, 4}) {
        SCOPED_TRACE(row);
        CoreWindow* w = Open();
        bool opened = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                opened = true;
                box->reject();
            }
        });
        watch.start(20);
        Click(Box(row));
        Pump(50);
        EXPECT_FALSE(opened);
        std::array<bool, 5> only{};
        only[static_cast<std::size_t>(row)] = true;
        EXPECT_EQ(States(), only);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(CoreWindowTest, FirstBoxClickedWhileChosenStaysOn) {
    Open();
    Click(Box(0));
    Pump(50);
    EXPECT_EQ(States(), (std::array<bool, 5>{T, F, F, F, F}));
    EXPECT_FALSE(ctx().windows.core->isVisible());
    // Back from another core to the first one: no question either.
    ASSERT_TRUE(ClickBox(1, QMessageBox::Ok)->seen);
    Open();
    Click(Box(0));
    Pump(50);
    EXPECT_EQ(States(), (std::array<bool, 5>{T, F, F, F, F}));
}

TEST_F(CoreWindowTest, QuestionQuotesTheCaptionAsItReads) {
    Box(1)->setText(Ui("新名字"));
    auto asked = ClickBox(1, QMessageBox::Cancel);
    ASSERT_TRUE(asked->seen);
    EXPECT_EQ(asked->text, Ui("当前云点播是星澜云点播（无广告无弹窗）是否更换新名字不保证新名字没有广告"));
}

}  // namespace
}  // namespace xinglan::test
