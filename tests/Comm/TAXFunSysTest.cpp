// OS version texts and keys, the retired-system gate, path parts, process
// counts, texts sent to windows, the daily log and the exception notifier.
#include "Comm/TAXFunSys.h"
#include "Comm/TAXChk.h"
#include "Comm/TAXException.h"
#include "Comm/TAXFunType.h"
#include "Comm/TAXVar.h"
#include "Comm/VkrCommonOs.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Forms.h"
#include "platform/win/OsInfo.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"

#include "TestFiles.h"
#include "platform/core/Strings.h"
#include "platform/win/StoreTempDir.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using vkr::OsFacts;

namespace {

// The build supplies the path of this small program, which the tests start to have a process to
// count or a window to send to.
const std::string kHelper = PROCS_HELPER;

// A system as the management service reports it.
OsFacts Service(const char* version, const char* osType, const char* csd, const char* productType,
                OsFacts::Wow64 wow = OsFacts::Wow64::No) {
    OsFacts f;
    f.serviceOk = true;
    f.svcVersion = version;
    std::string v = version;
    // The build number is the part after the last dot: "6.1.7601" gives "7601".
    f.svcBuildNumber = v.substr(v.rfind('.') + 1);
    f.svcOSType = osType;
    f.svcCSDVersion = csd;
    f.svcProductType = productType;
    f.wow64 = wow;
    return f;
}

// A system as only the version call reports it.
OsFacts Call(int platform, int major, int minor, unsigned build, const char* csd, int productType,
             OsFacts::Wow64 wow = OsFacts::Wow64::No) {
    OsFacts f;
    // serviceOk keeps its default, so code under test has only the version call to go by.
    f.callOk = true;
    f.platformId = platform;
    f.major = major;
    f.minor = minor;
    f.buildField = build;
    f.csdVersion = csd;
    f.productType = productType;
    f.wow64 = wow;
    return f;
}

// The facts provider is shared by the whole program, so TearDown passes an empty one to bring back
// the default for later tests.
class OsTest : public ::testing::Test {
protected:
    void Use(const OsFacts& f) {
        // The facts are captured by copy because the provider is called after Use has returned.
        vkr::SetOsFactsProvider([f] { return f; });
    }
    void TearDown() override { vkr::SetOsFactsProvider({}); }
};

} // namespace

TEST_F(OsTest, VersionKeysOfTheManagementService) {
    // The key opens with 2 for OS type 18, 1 for 17 and X for others. Product type 1 adds _W and
    // type 3 adds _S, followed by 1 under WOW64 and 0 otherwise; a domain controller gets neither.
    // Mode 0 shortens "Service Pack 1" to _SP1 and appends other texts such as RC1 directly, while
    // mode 1 keeps the full text with underscores for blanks.
    struct Case {
        OsFacts facts;
        const char* key0;
        const char* key1;
    } cases[] = {
        {Service("6.1.7601", "18", "Service Pack 1", "1", OsFacts::Wow64::Yes), "2-6.1.7601_W1_x64_SP1",
         "2-6.1.7601_W1_x64_Service_Pack_1"},
        {Service("5.1.2600", "18", "Service Pack 3", "1"), "2-5.1.2600_W0_x86_SP3",
         "2-5.1.2600_W0_x86_Service_Pack_3"},
        {Service("6.1.7601", "18", "RC1", "1"), "2-6.1.7601_W0_x86RC1", "2-6.1.7601_W0_x86_RC1"},
        {Service("5.2.3790", "18", "", "2"), "2-5.2.3790_x86", "2-5.2.3790_x86"},       // domain controller
        {Service("6.0.6002", "18", "", "3"), "2-6.0.6002_S0_x86", "2-6.0.6002_S0_x86"}, // server
        {Service("4.10.2222", "17", "", ""), "1-4.10.2222_x86", "1-4.10.2222_x86"},
        {Service("10.0.19045", "99", "", "1"), "X-10.0.19045_W0_x86", "X-10.0.19045_W0_x86"},
    };
    for (const auto& c : cases) {
        Use(c.facts);
        EXPECT_EQ(GetOSVersionV2(0), c.key0);
        EXPECT_EQ(GetOSVersionV2(1), c.key1);
    }
}

TEST_F(OsTest, VersionCallIsTheFallBack) {
    // The version call gives "5.1" without the build, where the service gives "5.1.2600", so the
    // same system has a different key depending on the source.
    Use(Call(2, 5, 1, 2600, "Service Pack 2", 1));
    TWinOSVersionInfo info;
    ASSERT_TRUE(GetOSVersionFullInfo(info));
    EXPECT_EQ(info.Version, "5.1");
    EXPECT_EQ(info.BuildNumber, "2600");
    EXPECT_EQ(info.PlatformId, "2");
    EXPECT_EQ(GetOSVersionV2(0), "2-5.1_W0_x86_SP2");
    // With neither source available there is nothing to fill in, and the function answers false.
    Use(OsFacts{});
    EXPECT_FALSE(GetOSVersionFullInfo(info));
}

TEST_F(OsTest, VersionTextsOfTheVersionCall) {
    // On platform 1 the build field also carries the version in its upper half, and only the low
    // 16 bits are the build: 67766222 is 0x040A07CE, that is 4, 10 and 0x07CE = 1998. The longest
    // text keeps a blank at its end when there is no service pack.
    struct Case {
        OsFacts facts;
        const char* common;
        const char* shortText;
        const char* withSp;
    } cases[] = {
        {Call(2, 6, 1, 7601, "Service Pack 1", 1, OsFacts::Wow64::Yes), "2-6.1.7601", "2-6.1.7601_W1",
         "2-6.1.7601_W1 x64 Service Pack 1"},
        {Call(2, 5, 2, 3790, "Service Pack 2", 2), "2-5.2.3790", "2-5.2.3790",
         "2-5.2.3790 x86 Service Pack 2"},
        {Call(2, 5, 2, 3790, "", 3), "2-5.2.3790", "2-5.2.3790_S0", "2-5.2.3790_S0 x86 "},
        {Call(1, 4, 0, 67109814, "", 0), "1-4.0.950", "1-4.0.950", "1-4.0.950 x86 "},
        {Call(1, 4, 10, 67766222, "", 0), "1-4.10.1998", "1-4.10.1998", "1-4.10.1998 x86 "},
        {Call(1, 4, 10, 67766446, "", 0), "1-4.10.2222", "1-4.10.2222", "1-4.10.2222 x86 "},
        {Call(1, 4, 90, 73010104, "", 0), "1-4.90.3000", "1-4.90.3000", "1-4.90.3000 x86 "},
    };
    for (const auto& c : cases) {
        Use(c.facts);
        EXPECT_EQ(GetOSVersion(), c.common);
        EXPECT_EQ(GetOSVersion(false), c.shortText);
        EXPECT_EQ(GetOSVersion(true), c.withSp);
    }
    // Without facts the two forms differ: the short text says so in a word, while the common one
    // is empty.
    Use(OsFacts{});
    EXPECT_EQ(GetOSVersion(false), "Unknow");
    EXPECT_EQ(GetOSVersion(), "");
}

TEST_F(OsTest, Wow64TestThatFailsRaises) {
    Use(Call(2, 6, 1, 7601, "", 1, OsFacts::Wow64::Fails));
    try {
        ChkWOW64Bit();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Bad process handle");
    }
    // A system without the WOW64 test counts as 32-bit, whereas a test that exists but fails must
    // raise.
    Use(Call(2, 6, 1, 7601, "", 1, OsFacts::Wow64::NoTest));
    EXPECT_FALSE(ChkWOW64Bit());
}

// The gate works on the key from GetOSVersionV2(0), so a change to the key's format can silently
// change which systems are turned away. The build decides as well as the version: 6.1.7106 is
// retired, but 6.1.7600 is not.
TEST_F(OsTest, RetiredSystemsAreRecognisedByTheirKeys) {
    struct Case {
        const char* version;
        const char* osType;
        bool retired;
    } cases[] = {
        {"4.0.950", "17", true},    // Windows 95
        {"4.10.1998", "17", false}, // Windows 98
        {"4.10.2222", "17", true},  // Windows 98 second edition
        {"4.90.3000", "17", false}, // ME
        {"5.0.2195", "18", false},  // 2000
        {"5.1.2600", "18", true},   // XP
        {"5.2.3790", "18", true},   // Server 2003, XP x64
        {"6.0.6000", "18", true},   // Vista
        {"6.0.6001", "18", true},   // Vista SP1, Server 2008
        {"6.0.6002", "18", true},   // Vista SP2
        {"6.1.7106", "18", true},   // a Windows 7 pre-release
        {"6.1.7600", "18", false},  // Windows 7
        {"6.1.7601", "18", false},  // Windows 7 SP1
        {"10.0.19045", "18", false},
    };
    for (const auto& c : cases) {
        Use(Service(c.version, c.osType, "", "1"));
        EXPECT_EQ(vkr::IsRetiredOsKey(GetOSVersionV2(0)), c.retired) << c.version;
    }
    // This machine, as the default provider reports it, is never retired.
    vkr::SetOsFactsProvider({});
    EXPECT_FALSE(vkr::IsRetiredOsKey(GetOSVersionV2(0)));
}

// 08:01:00 is the first moment past the cutoff, and 08:00:59.999 is still before it. Date and time
// count together, so midnight of the next day is past although its clock time is earlier.
TEST(OsGate, TheMinuteAfterEightOnTheDayIsTheCutoff) {
    const QDate day(2018, 8, 20);
    struct Case {
        QDateTime when;
        bool past;
    } cases[] = {
        {QDateTime(day, QTime(8, 0, 0)), false},
        {QDateTime(day, QTime(8, 0, 59, 999)), false},
        {QDateTime(day, QTime(8, 1, 0)), true},
        {QDateTime(day, QTime(7, 59, 59)), false},
        {QDateTime(QDate(2018, 8, 19), QTime(23, 59)), false},
        {QDateTime(QDate(2018, 8, 21), QTime(0, 0)), true},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vkr::IsPastTls10Cutoff(c.when), c.past) << c.when.toString().toStdString();
}

// The name is split at its first dot, so "b.c.txt" gives "b" and "c.txt", not "b.c" and "txt".
// Both kinds of slash separate folders, and a part that is absent reads as empty.
TEST(PathInfo, PartsOfAPath) {
    const std::string p = "C:\\a\\b.c.txt";
    EXPECT_EQ(GetPathInfo(p, 0), "b.c.txt");
    EXPECT_EQ(GetPathInfo(p, 1), "b");
    EXPECT_EQ(GetPathInfo(p, 2), "c.txt");
    EXPECT_EQ(GetPathInfo(p, 3), "C:\\a");
    EXPECT_EQ(GetPathInfo(p, 4), "C:\\a\\b");
    EXPECT_EQ(GetPathInfo("/srv/vkr/VKRMain", 2), "");
    EXPECT_EQ(GetPathInfo("/srv/vkr/VKRMain", 4), "/srv/vkr/VKRMain");
    EXPECT_EQ(GetPathInfo("name.txt", 3), "");
}

TEST(Processes, RunningCopiesAreCountedByFileName) {
    // A copy of the helper under a name of its own, so that other tests
    // running the helper at the same time are not counted.
    vkrtest::TempDir dir;
    // The process id makes the name unique to this run, so the count can start from 0.
    const std::string name = "countme" + std::to_string(::getpid());
    const std::string helper = dir.Path() + name;
    std::filesystem::copy_file(kHelper, helper);
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    const int before = ChkProExecute(helper);
    EXPECT_EQ(before, 0);
    long a = vkr::StartProcess(helper, {"sleep", "5000", "0"});
    long b = vkr::StartProcess(helper, {"sleep", "5000", "0"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Gives both children time to be running under the helper's name before they are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ChkProExecute(helper), before + 2);
    // Only the file name counts: a foreign folder, upper case and an .EXE ending all find the same
    // two processes.
    EXPECT_EQ(ChkProExecute("C:\\Program Files\\VKR\\" + name), before + 2);
    const std::string upper = vkr::UpperAscii(name);
    EXPECT_EQ(ChkProExecute(upper + ".EXE"), before + 2);
    EXPECT_EQ(ChkProExecute("no-such-program.exe"), 0);
    for (long pid : {a, b}) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    }
    // waitpid has collected both children by now; without it, the killed processes would stay in
    // the process table and might still be counted.
    EXPECT_EQ(ChkProExecute(helper), before);
}

TEST(Windows, SendMsgReachesTheWindowOfTheClass) {
    vkrtest::TempDir dir;
    // Windows are looked up through this directory, so an empty one hides those of the user's own
    // session. The old value is put back at the end.
    const std::string old = vkr::GetEnv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    EXPECT_FALSE(SendMsg("hello", "TJDebugViewer", ""));
    long pid = vkr::StartProcess(kHelper, {"instance", "TJDebugViewer", dir.Path() + "notes.txt"});
    ASSERT_GT(pid, 0);
    bool sent = false;
    // The helper needs a moment to open its window, so sending is retried for up to 200 * 20 ms =
    // 4 seconds.
    for (int i = 0; i < 200 && !sent; ++i) {
        sent = SendMsg("hello", "TJDebugViewer", "");
        if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(sent);
    // By title alone.
    EXPECT_TRUE(SendMsg("again", "", "title-" + std::to_string(pid)));
    EXPECT_FALSE(SendMsg("again", "", "no such title"));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    // The helper notes what it receives; the zero byte shows that the text arrives with its
    // terminator.
    EXPECT_NE(vkrtest::ReadAll(dir.Path() + "notes.txt").find(std::string("data hello") + '\0'),
              std::string::npos);
    // An empty old value is treated as a variable that was not set.
    if (old.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
}

// The log folder, program id, debug switch and tracking lines are all global, so they are set
// before each test and reset after it. The temporary folder keeps the logs out of the real one.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        gsTAXLog = dir_.Path();
        gsID = "VKR";
        gbDebug = false;
        vkr::ClearExceptTracking();
    }
    void TearDown() override {
        gsTAXLog.clear();
        gsID.clear();
        gbDebug = false;
        vkr::ClearExceptTracking();
    }
    std::string LogFile() { return vkr::NativePath(vkr::JLogFileName(QDateTime::currentDateTime())); }
    vkrtest::TempDir dir_;
};

TEST_F(DebugLogTest, ExceptionsLeaveNoTraceWhileDebugIsOff) {
    std::runtime_error e("boom");
    AnyExceptionNotify(&e, nullptr, false);
    // Not even an empty log file or its heading may appear.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(DebugLogTest, ReportsCarryMessageStackAndContext) {
    vkr::AddExceptTracking("form: VKR210");
    const auto lines = vkr::ExceptionReportLines("boom");
    // The least a report can hold here is the message, one stack frame and the tracking line, in
    // that order.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "boom");
    EXPECT_EQ(lines.back(), "form: VKR210");
    EXPECT_EQ(lines[1].rfind("0x", 0), 0u); // a frame: address and offset

    gbDebug = true;
    std::runtime_error e("boom");
    AnyExceptionNotify(&e, nullptr, false);
    const std::string text = vkrtest::ReadAll(LogFile());
    // The log file starts with one line naming the system, ahead of the first report.
    EXPECT_EQ(text.rfind("<!--OS:" + GetOSVersion(true) + "-->\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("#boom\r\n"), std::string::npos);
    EXPECT_NE(text.find("form: VKR210\r\n"), std::string::npos);
}

// While a program's tracking runs (from its start), an exception the
// application's handler catches is reported too; after it, none is.
TEST_F(DebugLogTest, TheRunsTrackingReportsWhatTheApplicationCatches) {
    gbDebug = true;
    int handled = 0;
    // The handler refers to a local variable, so it has to be removed before the test returns.
    Application.OnException = [&](QObject*, const std::exception&) { ++handled; };
    {
        // Reporting lasts as long as this object: the end of the block stops it and also drops the
        // tracking lines.
        vkr::ExceptionTracking tracking;
        vkr::AddExceptTracking("screen: VKRWS121");
        Application.HandleException(nullptr, std::runtime_error("caught at the loop"));
    }
    Application.HandleException(nullptr, std::runtime_error("after the run"));
    Application.OnException = nullptr;
    EXPECT_EQ(handled, 2); // the program's own handler still answers each
    const std::string text = vkrtest::ReadAll(LogFile());
    EXPECT_NE(text.find("#caught at the loop\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("screen: VKRWS121\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after the run"), std::string::npos) << text;
    EXPECT_TRUE(vkr::ExceptTrackingLines().empty());
}

// Two calls give three lines, because a new file first gets its system line, and the second call
// does not repeat it.
TEST_F(DebugLogTest, DailyLogLinesAndName) {
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(vkr::JLogFileName(now), dir_.Path() + "VKR-" + now.toString("yyyyMMdd").toStdString() + ".log");
    JLog("first");
    JLog(vkr::B5("第二"));
    const std::string text = vkrtest::ReadAll(LogFile());
    std::vector<std::string> lines;
    std::size_t pos = 0, end;
    while ((end = text.find("\r\n", pos)) != std::string::npos) {
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    // Nothing is left after the last line break, so the final line is complete too.
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(lines[0].rfind("<!--OS:", 0), 0u);
    // "yy/mm/dd (hh:mm:ss:zzz) #" then the text
    for (const auto& [line, msg] :
         {std::pair{lines[1], std::string("first")}, std::pair{lines[2], vkr::B5("第二")}}) {
        // The prefix is 8 characters of date, a blank, a bracket, 12 of time and ") #", which
        // makes 25. Lengths are in bytes, so the two Big5 characters of the second message add 4.
        ASSERT_EQ(line.size(), 25 + msg.size()) << line;
        EXPECT_EQ(line.substr(0, 8), now.toString("yy/MM/dd").toStdString());
        EXPECT_EQ(line[8], ' ');
        EXPECT_EQ(line[9], '(');
        EXPECT_EQ(line[12], ':');
        EXPECT_EQ(line[18], ':');
        EXPECT_EQ(line.substr(22, 3), ") #"); // three digits of milliseconds before it
        EXPECT_EQ(line.substr(25), msg);
    }
    // No log folder, no log.
    gsTAXLog = dir_.Path() + "missing/";
    // A folder that does not exist is not created, and the call returns without an error.
    JLog("x");
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "missing"));
}

// Checks entries at or near the ends of the tables, where a missing or extra entry would shift the
// index.
TEST(Tables, FullWidthAndUnits) {
    EXPECT_EQ(vkr::FullWidthLower[0], vkr::B5("ａ"));
    EXPECT_EQ(vkr::FullWidthLower[25], vkr::B5("ｚ"));
    EXPECT_EQ(vkr::FullWidthUpper[25], vkr::B5("Ｚ"));
    EXPECT_EQ(vkr::FullWidthDigit[9], vkr::B5("９"));
    EXPECT_EQ(casCUnit[3], vkr::B5("天"));
    EXPECT_STREQ(casNF[0], "!");
    EXPECT_STREQ(CSIDLNameValue.front(), "CSIDL_DESKTOP=0");
    EXPECT_STREQ(CSIDLNameValue.back(), "ENVIRONMENT_VARIABLE=65536");
}
