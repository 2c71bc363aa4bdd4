#pragma once
// The play tests' page driver: every operation goes to the real driver and
// is noted as "<operation>" or "<operation> <argument>".

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playback/page_driver.h"
#include "support/gui_test_base.h"
#include "ui/play_flow.h"
#include "ui/windows.h"

namespace xinglan::test {

class RecordingDriver : public PageDriver {
public:
    explicit RecordingDriver(std::unique_ptr<PageDriver> real) : real_(std::move(real)) {}
    std::vector<std::string> calls;
    std::vector<std::size_t> inputSizes;
    // Runs once, from the event loop, when the next input is written: while
    // the play that wrote it waits for the page.
    std::function<void()> onInput;

    bool AttachBrowser(BrowserHandle browser) override {
        calls.push_back("attach");
        return real_->AttachBrowser(browser);
    }
    bool SetInputValue(std::string_view key, std::string_view value, int skip) override {
        calls.push_back("input " + std::string(key));
        inputSizes.push_back(value.size());
        if (auto hook = std::exchange(onInput, nullptr)) QTimer::singleShot(0, qApp, std::move(hook));
        return real_->SetInputValue(key, value, skip);
    }
    bool ClickLink(std::string_view key, int skip, bool clearTarget) override {
        calls.push_back("click " + std::string(key));
        return real_->ClickLink(key, skip, clearTarget);
    }
    void ScrollDocument(int left, int top) override {
        calls.push_back("scroll " + std::to_string(left) + "," + std::to_string(top));
        real_->ScrollDocument(left, top);
    }
    void HidePageScrollbars(BrowserHandle browser) override {
        calls.push_back("hide");
        real_->HidePageScrollbars(browser);
    }
    void Navigate(BrowserHandle browser, const std::string& address) override {
        calls.push_back("navigate " + address);
        real_->Navigate(browser, address);
    }

    // How many operations of one kind ("input", "click", ...) were noted.
    long Count(std::string_view kind) const {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c == kind || (c.starts_with(kind) && c.size() > kind.size() && c[kind.size()] == ' ');
        });
    }

private:
    std::unique_ptr<PageDriver> real_;
};

// A GUI test whose plays go through a RecordingDriver.
class RecordingPlayTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        driver_ = new RecordingDriver(std::move(ctx().browsers.pageDriver));
        ctx().browsers.pageDriver.reset(driver_);
    }
    // The Player window, shown with the first core's page loaded.
    PlayerWindow* Player() {
        PlayerWindow* player = EnsurePlayerWindow(ctx());
        if (!player->isVisible()) {
            player->show();
            WaitFor([&] { return player->isVisible(); });
            EXPECT_TRUE(WaitForPage(player->playerBrowser(),
                                    QString::fromStdString(ctx().program.sites.corePages[0])));
        }
        return player;
    }
    std::vector<std::string>& Calls() { return driver_->calls; }
    // The chooser used as the user uses it; OK to the question, if asked.
    void ChooseCore(int row) {
        CoreWindow* core = EnsureCoreWindow(ctx());
        Click(Player()->coreChoiceLink());
        ASSERT_TRUE(WaitFor([&] { return core->isVisible(); }));
        // Asked only when leaving the first core; an answer left waiting
        // would take a later test's message box.
        std::shared_ptr<AnsweredBox> asked;
        if (ChosenCoreRow(ctx().program.state) == 0 && row != 0)
            asked = AnswerNextMessageBox(QMessageBox::Ok);
        Click(core->coreBoxes()[static_cast<std::size_t>(row)]);
        Pump(50);
        ASSERT_EQ(ChosenCoreRow(ctx().program.state), row);
    }
    void PressPlay() {
        Click(Player()->playButton());  // returns once the play's waits are over
    }

    RecordingDriver* driver_ = nullptr;
};

}  // namespace xinglan::test
