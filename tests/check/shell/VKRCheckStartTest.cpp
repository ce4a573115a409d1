// Start-up of the check program in-process: the start log, the version stop,
// job runs through the dispatcher and the menu run's steps.

#include "check/shell/VKRCheckStart.h"
#include "CheckFixture.h"
#include "Comm/Encrypts.h"
#include "Comm/VkrCommonErrors.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/win/Paths.h"

#include <cctype>
#include <memory>
#include <stdexcept>

using namespace chktest;
using vkr::B5;

namespace {

// Runs the start-up code in the test's own process on a scratch installation and checks what it
// leaves behind. Each test registers its jobs and sets its hooks first, since the run reads both,
// then calls chk::RunCheckProgram, or the dispatcher directly. The outcome is read back from the
// start log, from the log named by gLogFile and from the message texts gathered in asked. The
// hooks that would end the process only raise the counters terminated and halted, so a test can go
// on and start another run.
class Start : public CheckInstall {
protected:
    void SetUp() override {
        CheckInstall::SetUp();
        // the code folder of a data-entry program that has run once
        fs::create_directories(Root() + "DB/CODE");
        // The start compares this number with the program's own version and stops when they
        // differ, so every test that is to get further needs this file. Here "100" matches major 1
        // and minor 0 below.
        ASSERT_TRUE(vkr::WriteVersionFile(vkr::ProgramFolder() + "version", "100", "1150203"));
        hooks.OwnMajor = 1;
        hooks.OwnMinor = 0;
        // Terminate is the ordinary end of a run, also after a refused period or a failed job;
        // Halt is the stop at the version check.
        hooks.Terminate = [this] { ++terminated; };
        hooks.Halt = [this] { ++halted; };
    }
    std::vector<std::string> StartLines() { return Lines(chk::StartLogFile()); }
    // Both ends are included: Steps(0, 12) gives 13 texts.
    std::vector<std::string> Steps(int from, int to) {
        std::vector<std::string> s;
        for (int i = from; i <= to; ++i)
            s.push_back("vkrCheckInit Step-" + std::to_string(i));
        return s;
    }
    chk::StartHooks hooks;
    int terminated = 0, halted = 0;
};

TEST_F(Start, JobRunInLowerCaseRunsTheJobWithItsPeriod) {
    // Stays empty unless the job runs, so the comparison below shows both that it ran and that the
    // period was already set by then.
    std::string ranWith;
    chk::RegisterJob("VKR220", [&](chk::JobMarks&) { ranWith = gDATAYM; });
    // The third argument has no effect on the run.
    chk::RunCheckProgram({"vkr220", "10502", "extra"}, hooks);
    EXPECT_EQ(ranWith, "10502");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(halted, 0);
    auto lines = StartLines();
    EXPECT_TRUE(InOrder(lines, Steps(0, 12)));
    // One line per completed step; the version comparison between 7 and 8.
    EXPECT_EQ(lines.size(), 14u);
    // Steps 0 to 7 fill indexes 0 to 7, which puts the comparison at index 8; with the 13 steps
    // that makes the 14 lines.
    EXPECT_NE(lines[8].find(B5("版本檔:") + "100---" + B5("程式版本:") + "100"), std::string::npos);
    EXPECT_NE(lines[3].find("vkrCheckInit Step-3---" + vkr::ProgramFolder() + "---100---1150203"),
              std::string::npos);
    // The version file's date 1150203 is split into year 115, month 02 and day 03.
    EXPECT_EQ(DATE_TIME, B5("版本日期：115年02月03日"));
    EXPECT_TRUE(InOrder(Lines(gLogFile), {"IniCheck step-18End", "VkrCheck_Open_0", "<VKR220>"}));
}

TEST_F(Start, UnknownCodeIsShownAsTyped) {
    chk::RunCheckProgram({"vkr999", "10502"}, hooks);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "vkr999" + B5(": 程式尚未建立 "));
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(InOrder(StartLines(), {"vkrCheckInit Step-12"}));
}

// Every code of the dispatcher reaches its job; a job not built in says so
// and does not pretend to have run.
TEST_F(Start, EveryCodeReachesItsJobOrSaysItIsNotBuilt) {
    // This loop needs a registry without jobs: a registered job would run and leave no message.
    for (const std::string& code : chk::JobCodes()) {
        asked.clear();
        chk::ExecVkrCheck(code);
        ASSERT_EQ(asked.size(), 1u) << code;
        EXPECT_EQ(asked[0], chk::JobMissingMessage(code));
    }
    std::vector<std::string> ran;
    // The code is captured by value because the loop variable is gone by the time the job runs.
    for (const std::string& code : chk::JobCodes())
        chk::RegisterJob(code, [&ran, code](chk::JobMarks&) { ran.push_back(code); });
    asked.clear();
    for (std::string code : chk::JobCodes()) {
        for (char& c : code)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Lower case must find the same job. Comparing ran with the whole list then shows that
        // each code ran its own job exactly once.
        chk::ExecVkrCheck(code);
    }
    EXPECT_EQ(ran, chk::JobCodes());
    EXPECT_TRUE(asked.empty());
}

TEST_F(Start, JobMarksWriteTheNumberedPeriodLogLines) {
    // The marks count from 0 and carry the job's code, so five calls end at _4.
    chk::RegisterJob("VKR230", [](chk::JobMarks& m) {
        for (int i = 0; i < 5; ++i)
            m.Mark();
    });
    chk::RunCheckProgram({"VKR230", "10502"}, hooks);
    EXPECT_TRUE(InOrder(Lines(gLogFile),
                        {"<VKR230>", "VkrCheck_Open_VKR230_0", "VkrCheck_Open_VKR230_1",
                         "VkrCheck_Open_VKR230_2", "VkrCheck_Open_VKR230_3", "VkrCheck_Open_VKR230_4"}));
}

TEST_F(Start, DifferingOrMissingVersionFileStopsBeforeAnything) {
    // The first pass has a differing version, 101 against 100; the second has no file, which the
    // log shows as "xxxx".
    for (bool missing : {false, true}) {
        asked.clear();
        halted = 0;
        if (missing)
            fs::remove(vkr::ProgramFolder() + "version");
        else
            ASSERT_TRUE(vkr::WriteVersionFile(vkr::ProgramFolder() + "version", "101", "1150203"));
        bool ran = false;
        chk::RegisterJob("VKR220", [&](chk::JobMarks&) { ran = true; });
        chk::RunCheckProgram({"VKR220", "10502"}, hooks);
        EXPECT_FALSE(ran);
        EXPECT_EQ(halted, 1);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], chk::VersionStopMessage());
        auto lines = StartLines();
        // The comparison is the last line of the log, so no later step was reached.
        EXPECT_NE(lines.back().find(B5("版本檔:") + (missing ? "xxxx" : "101")), std::string::npos);
        EXPECT_FALSE(fs::exists(Root() + "DB/10502"));
    }
    // The menu run stops the same way, before the period window.
    bool periodAsked = false;
    // The assignment also returns true, so the window would count as accepted if it were asked.
    // The version file is still missing from the loop's last pass, which is what stops this run.
    hooks.SelectPeriod = [&] { return periodAsked = true; };
    chk::RunCheckProgram({}, hooks);
    EXPECT_FALSE(periodAsked);
}

TEST_F(Start, BadOrMissingPeriodArgumentIsRefused) {
    bool ran = false;
    chk::RegisterJob("VKR210", [&](chk::JobMarks&) { ran = true; });
    // A missing period is treated as an empty one and refused before step 9, through Terminate and
    // not Halt.
    chk::RunCheckProgram({"VKR210"}, hooks);
    EXPECT_FALSE(ran);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], chk::BadPeriodMessage(""));
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(InOrder(StartLines(), {"vkrCheckInit Step-9"}));
}

// An error escaping a job is shown and logged, and the run still ends.
TEST_F(Start, ErrorEscapingAJobIsShownLoggedAndEndsTheRun) {
    chk::RegisterJob("VKR220", [](chk::JobMarks&) { throw Exception("boom"); });
    chk::RunCheckProgram({"VKR220", "10502"}, hooks);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("boom"), std::string::npos);
    EXPECT_TRUE(InOrder(Lines(gLogFile), {"<VKR220>", "boom"}));
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(InOrder(StartLines(), {"vkrCheckInit Step-12"}));

    asked.clear();
    // The log gets the fixed text for a cancel, and no box appears.
    chk::RegisterJob("VKR220", [](chk::JobMarks&) { throw EVkrCancel("stop"); });
    chk::RunCheckProgram({"VKR220", "10502"}, hooks);
    EXPECT_TRUE(asked.empty()); // a cancel is the user's own choice
    EXPECT_TRUE(InOrder(Lines(gLogFile), {"<VKR220>", B5("使用者中斷作業")}));
}

TEST_F(Start, CancelledPeriodWindowEndsTheMenuRun) {
    bool dm = false, menu = false;
    // False stands for a cancelled window; the run must end before the data module is created.
    hooks.SelectPeriod = [] { return false; };
    hooks.CreateDataModule = [&] { dm = true; };
    hooks.RunMenu = [&] { menu = true; };
    chk::RunCheckProgram({}, hooks);
    EXPECT_FALSE(dm);
    EXPECT_FALSE(menu);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(InOrder(StartLines(), {"vkrCheckInit Step-13"}));
}

TEST_F(Start, MenuRunAsksForTheVersionCheckThenShowsTheMenu) {
    std::vector<std::string> order;
    // In a menu run the period comes from this hook, which therefore calls IniCheck itself.
    hooks.SelectPeriod = [&] {
        order.push_back("period");
        return chk::IniCheck("11203");
    };
    hooks.ShowVersionCheck = [&] { order.push_back("version"); };
    hooks.CreateDataModule = [&] { order.push_back("dm"); };
    hooks.RunUpgrades = [&] { order.push_back("upgrades"); };
    hooks.RunMenu = [&] { order.push_back("menu"); };
    answers = {7}; // No
    chk::RunCheckProgram({}, hooks);
    // "version" is absent because the first question was answered No.
    EXPECT_EQ(order, (std::vector<std::string>{"period", "dm", "upgrades", "menu"}));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], B5("是否檢查新版本？"));
    EXPECT_EQ(asked[1], B5("建議營業人在上傳前再檢查一次。"));
    EXPECT_TRUE(
        InOrder(StartLines(), {"vkrCheckInit Step-8", "vkrCheckInit Step-13", "vkrCheckInit Step-14"}));
}

class MenuUpgrades : public CheckPeriod {};

// The menu run's upgrades on a real data module, one log line each.
TEST_F(MenuUpgrades, EachUpgradeWritesItsStep) {
    // RunCheckProgram is not used here, so the test begins the start log itself before the
    // upgrades write to it.
    chk::BeginStartLog();
    auto dm = std::make_unique<TdmVKR>();
    dm->dmVKRCreate();
    chk::MenuRunUpgrades();
    std::vector<std::string> steps;
    for (int i = 15; i <= 21; ++i)
        steps.push_back("vkrCheckInit Step-" + std::to_string(i));
    // The last step carries the suffix End, so the loop cannot build it.
    steps.push_back("vkrCheckInit Step-22End");
    EXPECT_TRUE(InOrder(Lines(chk::StartLogFile()), steps));
}

} // namespace
