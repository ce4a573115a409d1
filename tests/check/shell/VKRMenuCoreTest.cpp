// The check menu's state and a job run from the menu, on a real period.

#include "check/shell/VKRMenuCore.h"
#include "CheckFixture.h"
#include "Comm/VkrCommonErrors.h"
#include "check/shell/VKRCheckStart.h"
#include "platform/win/Registry.h"

using namespace chktest;
using vkr::B5;

namespace {

// These tests run menu functions in chk against the period that CheckPeriod prepares and compare
// the results with fixed texts and flags. Jobs are small lambdas: RegisterJob puts one under a
// name, RunMenuJob runs it by that name and then reports the re-issue state through a callback.
// What the tests look at afterwards is shared state: the message list asked, the log file, the
// flag GblVKRWD220 and the registry. LastUpload adds the filing rows from which the re-issue state
// is worked out.
class MenuCore : public CheckPeriod {
protected:
    void LastUpload(const std::string& ban, const std::string& qrySen) {
        Exec(
            "VKRWIN",
            "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, DATA_YYMM_X5, QRY_SEN) VALUES (:p0, 'A', :p1, :p2)",
            {ban, period, qrySen});
    }
};

TEST_F(MenuCore, CaptionsAndContactValuesByDate) {
    // The last two digits are the decimals, so a three-digit number gives a one-digit major part:
    // 105 becomes 1.05.
    EXPECT_EQ(chk::VersionCaption("1700"), "Version 17.00");
    EXPECT_EQ(chk::VersionCaption("105"), "Version 1.05");
    EXPECT_EQ(chk::ApplyDateCaption(), B5("申報年期:11204 資料所屬年月:11203"));
    setenv("VKR_HOTLINE", "0800-000-001", 1);
    setenv("VKR_HOTLINE2", "0800-000-002", 1);
    // The two dates are neighbouring days, the last of ROC year 107 and the first of 108, so a
    // switch placed one day off fails here.
    chk::ContactBlock before = chk::ContactValues("1071231"), after = chk::ContactValues("1080101");
    EXPECT_EQ(before.Hotline, "0800-000-001");
    EXPECT_EQ(after.Hotline, "0800-000-002");
    EXPECT_EQ(before.TaxSite, "http://filing.example.test");
    EXPECT_EQ(after.TaxSite, "https://filing.example.test");
    EXPECT_EQ(chk::MenuButtons().size(), 13u);
}

// The re-issue button follows the period's filings whose receipt is missing,
// read again after an upload without a restart.
TEST_F(MenuCore, ReissueStateIsReadAgainAfterAnUpload) {
    LastUpload("12345675", "0");
    EXPECT_FALSE(chk::ReissueAvailable());
    // The job itself inserts the row with QRY_SEN 1, so the callback can get true only if the
    // state is read after the job has run.
    chk::RegisterJob("VKR250", [this](chk::JobMarks&) { LastUpload("22099131", "1"); });
    std::vector<bool> states;
    EXPECT_TRUE(chk::RunMenuJob("VKR250", [&](bool on) { states.push_back(on); }));
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(InOrder(Lines(gLogFile), {"Upload step-Start", "Upload step-1", "Upload step-2",
                                          "Upload step-3", "Upload step-4", "Upload step-End"}));
}

// RunMenuJob catches what a job throws and puts its text in a message. It still returns true, so
// true means that the job was found, not that it succeeded.
TEST_F(MenuCore, FailingJobIsShownAndItsStateStillRead) {
    chk::RegisterJob("VKR280", [](chk::JobMarks&) { throw Exception("broken"); });
    int calls = 0;
    EXPECT_TRUE(chk::RunMenuJob("VKR280", [&](bool) { ++calls; }));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("broken"), std::string::npos);
}

TEST_F(MenuCore, ReturnAndCrossCheckSetTheStepFlag) {
    chk::RegisterJob("VKR220", [](chk::JobMarks&) {});
    chk::RegisterJob("VKR230", [](chk::JobMarks&) {});
    // No callback is given here, so RunMenuJob has to cope with an empty one.
    chk::RunMenuJob("VKR220", {});
    EXPECT_TRUE(GblVKRWD220);
    EXPECT_TRUE(asked.empty());
    // VKR220 left the flag true without a message; VKR230 clears it and shows the notice about the
    // media files.
    chk::RunMenuJob("VKR230", {});
    EXPECT_FALSE(GblVKRWD220);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("進行勾稽審核作業前，\r請先確認欲勾稽之相關媒體檔案需存放於相同路徑之下。"));
    asked.clear();
    EXPECT_FALSE(chk::RunMenuJob("VKR210", {})); // not built in
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], chk::JobMissingMessage("VKR210"));
}

TEST_F(MenuCore, ClosingForgetsEveryFingerprint) {
    {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr\\CRC", true);
        reg.WriteString("12345675", "ABCDEF01");
        reg.WriteString("12345675m", "01020304");
    }
    chk::DeleteCheckFingerprints();
    vkr::Registry reg;
    // The whole CRC key goes with both of its values, while the parent key with the other settings
    // has to stay.
    EXPECT_FALSE(reg.KeyExists("Software\\Quvo\\Vkr\\CRC"));
    EXPECT_TRUE(reg.KeyExists("Software\\Quvo\\Vkr"));
}

} // namespace
