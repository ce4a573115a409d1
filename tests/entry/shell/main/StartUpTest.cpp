// The program's run from start to end, with the windows replaced by steps.

#include "MainFixture.h"

#include "Comm/Encrypts.h"
#include "Comm/VkrCommon.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/uConstant.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowClass.h"

#include <QCoreApplication>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using vkr::B5;

namespace {

// Returns the step marks of the log in file order. The text searched for is 17 characters long, so
// taking 18 keeps one digit after it: a line holding "Application_Open_3" gives exactly that,
// whatever stands before or after. Lines without the mark are skipped, so other log entries don't
// disturb the comparison.
std::vector<std::string> LogSteps(const std::string& file) {
    std::vector<std::string> out;
    std::istringstream in(maintest::ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        size_t p = line.find("Application_Open_");
        if (p != std::string::npos) out.push_back(line.substr(p, 18));
    }
    return out;
}

} // namespace

// Each step appends its name to the shared order list, so a test can see both which steps ran and
// in what sequence. The list isn't emptied between runs inside one test.
class StartUp : public maintest::FreshMachine {
protected:
    // Steps that record their order; the period choice answers chosen.
    vkr::StartUpSteps Steps(bool chosen) {
        // The lambdas hold a pointer to the fixture, so the returned steps must not outlive it.
        // The answer for the period is captured by value because SelectDB is called after this
        // function has returned.
        vkr::StartUpSteps s;
        // The default lets the run pass as the first instance; the test of a second start replaces
        // this step.
        s.OtherInstance = [] { return false; };
        s.ShowLogo = [this] { order.push_back("logo"); };
        s.SelectDB = [this, chosen] {
            order.push_back("period");
            return chosen;
        };
        s.VersionOffer = [this] { order.push_back("offer"); };
        s.CreateModules = [this] { order.push_back("modules"); };
        s.Upgrades = [this] { order.push_back("upgrades"); };
        s.RunLoop = [this] {
            order.push_back("loop");
            return 0;
        };
        return s;
    }
    // Leaves a key behind that a cancelled run has to remove and a second start has to keep.
    void AddUploadCrcKey() {
        vkr::Registry reg;
        reg.OpenKey(std::string(vkr::kVkrKey) + "\\UploadCRC", true);
        reg.WriteString("12345678", "abc");
    }
    bool UploadCrcKeyExists() {
        vkr::Registry reg;
        return reg.KeyExists(std::string(vkr::kVkrKey) + "\\UploadCRC");
    }
    std::vector<std::string> order;
};

TEST_F(StartUp, ARunWritesTheStartLogInOrderAndNeverCutsIt) {
    auto s = Steps(true);
    EXPECT_EQ(vkr::RunVkrMain(s), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"logo", "period", "offer", "modules", "upgrades", "loop"}));
    std::string log = vkr::StartLogFile();
    EXPECT_EQ(log, DataRoot() + "Log/vkrMENU.log"); // its folder was made for the first line
    std::vector<std::string> once = {"Application_Open_0", "Application_Open_1", "Application_Open_2",
                                     "Application_Open_3", "Application_Open_4"};
    EXPECT_EQ(LogSteps(log), once);
    // The same steps run again on the same log file. Ten marks afterwards, 0 to 4 twice, show that
    // the second run appended and didn't truncate.
    vkr::RunVkrMain(s);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(LogSteps(log), twice);
}

// A settings store that cannot be used ends the run before the period is
// asked, once, naming the store; a damaged one is set aside and the run goes on.
TEST_F(StartUp, TheSettingsStoreDecidesOnceBeforeThePeriod) {
    const std::string store = vkr::RegistryFile(vkr::RegRoot::CurrentUser);
    // A folder at this path can't be opened as a file, whatever rights the account running the
    // test has.
    fs::create_directories(store); // a folder where the store's file should be
    auto s = Steps(true);
    EXPECT_EQ(vkr::RunVkrMain(s), 1);
    // The logo comes before the store check and the period after it, so a failure there leaves
    // just the first entry.
    EXPECT_EQ(order, std::vector<std::string>{"logo"});
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find(store), std::string::npos);
    // This remove takes a folder only while it is empty, so it also relies on the failed run
    // having put nothing inside.
    fs::remove(store);

    maintest::WriteFile(store, std::string(3000, 'x')); // no database at all
    // Without this the "logo" of the failed run would still head the list. The messages are not
    // cleared, which is why the second one is found at index 1 below.
    order.clear();
    EXPECT_EQ(vkr::RunVkrMain(s), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"logo", "period", "offer", "modules", "upgrades", "loop"}));
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_NE(ui.Texts()[1].find(B5("已損壞")), std::string::npos);
    // Only the start of the new name is checked; what follows ".damaged-" is left open.
    EXPECT_NE(ui.Texts()[1].find(store + ".damaged-"), std::string::npos);
}

TEST_F(StartUp, ACancelledPeriodCleansUpOnlyTheSuitesOwnFiles) {
    AddUploadCrcKey();
    std::string own = vkr::PrivateTempFolder();
    maintest::WriteFile(own + "12345678.PKT", "p");
    maintest::WriteFile(own + "a.cert", "c");
    maintest::WriteFile(own + "keep.txt", "k");
    // A folder whose name matches the pattern of the files to delete: the clean-up has to look at
    // the type as well as the ending.
    fs::create_directories(own + "dir.PKT");
    // Same ending, but in the shared temp folder and not in the private one, so the clean-up must
    // not reach it.
    maintest::WriteFile(temp + "x.PKT", "foreign"); // another program's file
    auto s = Steps(false);
    vkr::RunVkrMain(s);
    // A false answer from the period step ends the run before the offer, the modules, the upgrades
    // and the loop.
    EXPECT_EQ(order, (std::vector<std::string>{"logo", "period"}));
    EXPECT_FALSE(fs::exists(own + "12345678.PKT"));
    EXPECT_FALSE(fs::exists(own + "a.cert"));
    EXPECT_TRUE(fs::exists(own + "keep.txt"));
    EXPECT_TRUE(fs::is_directory(own + "dir.PKT"));
    EXPECT_TRUE(fs::exists(temp + "x.PKT"));
    EXPECT_FALSE(UploadCrcKeyExists());
}

TEST_F(StartUp, ASecondStartRaisesTheFirstAndEndsWithoutCleaningUp) {
    // QCoreApplication keeps references to argc and argv, so these are declared before it and live
    // longer.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::string note = root.Path() + "/first.txt";
    // A separate process plays the first instance: it holds the window class name and writes to
    // the note file when it is raised.
    long first = vkr::StartProcess(std::string(VKR_BINARY_DIR) + "/tests/platform/win/procs_helper",
                                   {"instance", vkr::VKRWinMainFormClassName, note});
    ASSERT_GT(first, 0);
    // Waits up to 100 times 50 ms, about five seconds, for the helper to register. The loop also
    // ends on timeout, hence the assertion after it.
    for (int i = 0; i < 100 && !vkr::FindWindowClass(vkr::VKRWinMainFormClassName); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(vkr::FindWindowClass(vkr::VKRWinMainFormClassName));
    AddUploadCrcKey();
    std::string own = vkr::PrivateTempFolder() + "12345678.PKT";
    maintest::WriteFile(own, "p");

    vkr::WindowClassServer claim;
    auto s = Steps(true);
    // Puts the real check in place of the stub. The claim is captured by reference so that its
    // state can be examined after the run.
    s.OtherInstance = [&] { return vkr::ClaimOrRaise(claim); };
    EXPECT_EQ(vkr::RunVkrMain(s), 0);
    // Not even the logo is shown, so the instance check comes before every recorded step.
    EXPECT_TRUE(order.empty());
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, vkr::OtherInstanceMessage());
    EXPECT_FALSE(claim.Claimed());
    // The raise reaches another process, which writes its note in its own time, so the text is
    // polled for and not expected at once.
    for (int i = 0; i < 100 && maintest::ReadFile(note).find("front") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(maintest::ReadFile(note).find("front"), std::string::npos);
    // The first instance may still be using these, so the file and the key must survive the second
    // one's exit.
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(UploadCrcKeyExists());
    ::kill(static_cast<pid_t>(first), SIGTERM);
    vkr::WaitForProcess(first, 5000);
}

TEST_F(StartUp, InstalledVersionAndCaption) {
    vkr::ReadInstalledVersion(); // no version file
    // The version and date live in globals that ReadInstalledVersion fills; with no file they take
    // placeholders that still fit the caption code, where "xxxx" becomes 0.00.
    EXPECT_EQ(gVersion, "xxxx");
    EXPECT_EQ(DATE_TIME, B5("版本日期：xxx年xx月xx日"));
    EXPECT_EQ(vkr::MainCaption(gVersion), "Orvanto (Version 0.00)");
    // The date is three digits of year, two of month and two of day: 1080101 splits into 108, 01
    // and 01.
    ASSERT_TRUE(vkr::WriteVersionFile(program + "version", "312", "1080101"));
    vkr::ReadInstalledVersion();
    EXPECT_EQ(gVersion, "312");
    EXPECT_EQ(DATE_TIME, B5("版本日期：108年01月01日"));
    EXPECT_EQ(vkr::MainCaption("312"), "Orvanto (Version 3.12)");
    // The last two digits go behind the point and short numbers are padded with zeros: "312" gives
    // 3.12 and "3" gives 0.03.
    EXPECT_EQ(vkr::VersionText("3"), "0.03");
}

TEST_F(StartUp, TheVersionCheckOffer) {
    int checks = 0;
    // The answers are set anew before each call, so each offer starts with one known reply.
    ui.Answers = {mrYes};
    vkr::OfferVersionCheck([] { return false; }, [&] { ++checks; });
    ui.Answers = {mrYes};
    vkr::OfferVersionCheck([] { return true; }, [&] { ++checks; });
    ui.Answers = {mrNo};
    vkr::OfferVersionCheck([] { return true; }, [&] { ++checks; });
    // Of the three offers, just the one with a yes and a connection runs the check. The texts add
    // up to five: question and network warning, question alone, then question and advice.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{B5("是否檢查新版本？"),
                                                    B5("本機網路未連線，請確定連線後，再行檢查版本。"),
                                                    B5("是否檢查新版本？"), B5("是否檢查新版本？"),
                                                    B5("建議營業人在上傳前再檢查一次。")}));
}
