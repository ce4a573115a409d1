// The wait routines and the cancel contract, on a window that the test
// clicks.

#include "check/shell/VKRWSWait.h"
#include "Comm/VkrCommonErrors.h"
#include "ScriptedInteraction.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A wait window that records what it shows; a click made by the test waits
// until the next event processing, as a real one does.
struct FakeWait : chk::IWaitWindow {
    std::vector<std::string> shown;
    bool showing = false, panel = false, progressBar = false, animation = false;
    bool clickPending = false;
    int processed = 0;

    void ShowAnimation(const std::string& msg, Clip clip) override {
        shown.push_back((clip == Clip::FindFile ? "find:" : "copy:") + msg);
        showing = animation = true;
        panel = progressBar = false;
    }
    void ShowProgress(const std::string& msg, int pct, bool canStop) override {
        shown.push_back("prog:" + std::to_string(pct) + ":" + msg);
        showing = progressBar = true;
        animation = false;
        panel = canStop;
    }
    void ShowTransfer(const std::string& msg, bool canStop) override {
        shown.push_back("copy:" + msg);
        showing = animation = true;
        progressBar = false;
        panel = canStop;
    }
    void Hide() override { showing = panel = false; }
    bool ProcessMessages() override {
        ++processed;
        bool c = clickPending && panel && showing;
        clickPending = false;
        return c;
    }
};

class Wait : public ::testing::Test {
protected:
    void SetUp() override {
        old = chk::SetWaitWindow(&win);
        gStopProcess = false;
        ui.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            return answer;
        };
    }
    void TearDown() override { chk::SetWaitWindow(old); }
    FakeWait win;
    chk::IWaitWindow* old = nullptr;
    std::vector<std::string> asked;
    int answer = 6; // Yes
    vkrtest::ScriptedInteraction ui;
};

// The window's own question applies while no operation has handed over a
// handler: a direct show of the design state asks before stopping. (Runs
// first: the hand-over is remembered for the rest of the run.)
TEST_F(Wait, AAOwnQuestionBeforeAnyHandlerIsHandedOver) {
    ASSERT_FALSE(chk::HandlerHandedOver());
    win.ShowProgress("", 0, true); // the design state shown directly
    win.clickPending = true;
    answer = 5; // Ignore
    chk::WaitCheck("a");
    EXPECT_FALSE(gStopProcess); // the animation call hid the panel: no click
    win.ShowProgress("", 0, true);
    win.clickPending = true;
    chk::OwnCancelQuestion();
    EXPECT_FALSE(gStopProcess);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], vkr::B5("是否中斷目前作業？"));
    answer = 6;
    chk::OwnCancelQuestion();
    EXPECT_TRUE(gStopProcess);
    EXPECT_FALSE(win.showing);
}

// A click during a long record loop stops it at the next WaitCheckProg call,
// not before, with the handler's message.
TEST_F(Wait, CancelStopsTheLoopAtTheNextCall) {
    const std::string msg = vkr::B5("審核作業已被中斷!!");
    int done = 0;
    try {
        for (int i = 0; i < 10000; ++i) {
            if (i % 100 == 0) chk::WaitCheckProg("rec", i / 100, chk::StopWith(msg));
            if (i == 4321) win.clickPending = true;
            ++done;
        }
        FAIL() << "the loop was not stopped";
    } catch (const EVkrCancel& e) {
        EXPECT_EQ(e.Message(), msg);
    }
    EXPECT_EQ(done, 4400); // the call at record 4400 took the click
    EXPECT_TRUE(gStopProcess);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Wait, CancelPanelOnlyWithAHandler) {
    chk::WaitCheckProg("a", 10, nullptr);
    EXPECT_TRUE(win.progressBar);
    EXPECT_FALSE(win.panel);
    win.clickPending = true;
    EXPECT_NO_THROW(chk::WaitCheckProg("b", 20, nullptr));
    chk::WaitTrans("c", chk::StopWith("x"));
    EXPECT_TRUE(win.animation);
    EXPECT_FALSE(win.progressBar);
    EXPECT_TRUE(win.panel);
    win.clickPending = true;
    EXPECT_THROW(chk::WaitTrans("d", chk::StopWith("x")), EVkrCancel);
}

TEST_F(Wait, WaitEndHidesWindowAndPanelWhateverWasShown) {
    chk::WaitCheckProg("a", 50, chk::StopWith("x"));
    ASSERT_TRUE(win.panel);
    chk::WaitEnd();
    EXPECT_FALSE(win.showing);
    EXPECT_FALSE(win.panel);
    chk::WaitCheck("b");
    EXPECT_TRUE(win.animation);
    EXPECT_FALSE(win.panel);
    EXPECT_EQ(win.shown.back(), "find:b");
    // Every routine processes the waiting events once.
    EXPECT_EQ(win.processed, 3);
}

} // namespace
