// Program start, browser, component registration and the plain-text logs.
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrCommonDates.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Locale.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "ScriptedInteraction.h"
#include "TestFiles.h"
#include "platform/win/StoreTempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using vkr::B5;

namespace {

const std::string kHelper = PROCS_HELPER;

// The unnamed stream is closed at the end of its statement, so the bytes are written before chmod
// and before a caller starts the file. Binary mode keeps CR LF as given.
void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) ::chmod(path.c_str(), 0755);
}

// A log test runs with known formats and a known gSysDate.
class LogTest : public ::testing::Test {
protected:
    // gSysDate and the formats are process-wide; the reset here and in TearDown keeps one test's
    // LongTimeFormat from reaching the next.
    void SetUp() override {
        vkr::ResetSystemFormats();
        vkr::SystemFormats().ShortDateFormat = "yyyy/MM/DD";
        gSysDate = "1151221";
        log_ = dir_.Path() + "VKR.log";
    }
    void TearDown() override { vkr::ResetSystemFormats(); }
    vkrtest::TempDir dir_;
    std::string log_;
};

// Environment for the registry store and the program folder of one test.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VKR_REGISTRY_DIR", (dir_.Path() + "reg").c_str(), 1);
        std::filesystem::create_directories(dir_.Path() + "prog");
        ::setenv("VKR_PROGRAM_DIR", (dir_.Path() + "prog").c_str(), 1);
        // The log has to be created first, because WriteVkrLog drops its text when the file is
        // missing. LogMessages later reads the same file.
        gUpLoadLogFile = dir_.Path() + "upload.log";
        NewVkrLog(gUpLoadLogFile);
        // The callback holds this, so TearDown has to remove it before the fixture is destroyed;
        // it records the target instead of starting a desktop program.
        vkr::SetDesktopOpener([this](const std::string& t) {
            opened_.push_back(t);
            return true;
        });
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            shown_.push_back(r.Text);
            return 1;
        };
    }
    void TearDown() override {
        vkr::SetDesktopOpener({});
        ::unsetenv("VKR_REGISTRY_DIR");
        ::unsetenv("VKR_PROGRAM_DIR");
        gUpLoadLogFile.clear();
    }
    void SetBrowserCommand(const std::string& value) {
        vkr::Registry reg(vkr::RegRoot::ClassesRoot);
        ASSERT_TRUE(reg.OpenKey("\\Applications\\iexplore.exe\\shell\\open\\command", true));
        reg.WriteString("", value);
    }
    // The messages of the upload log after its first line.
    std::vector<std::string> LogMessages() {
        // pos stands on the CR LF before the next line. From "[date]：text" only the text after the
        // separator is kept; a line without the separator is kept whole. The loop ends when
        // nothing follows the last CR LF, or when a line has none and end becomes npos.
        std::vector<std::string> out;
        std::string text = vkrtest::ReadAll(gUpLoadLogFile);
        std::size_t pos = text.find("\r\n");
        const std::string sep = "]" + B5("：");
        while (pos != std::string::npos && pos + 2 < text.size()) {
            std::size_t end = text.find("\r\n", pos + 2);
            std::string line = text.substr(pos + 2, end - pos - 2);
            std::size_t s = line.find(sep);
            out.push_back(s == std::string::npos ? line : line.substr(s + sep.size()));
            pos = end;
        }
        return out;
    }
    vkrtest::TempDir dir_;
    std::vector<std::string> opened_;
    std::vector<std::string> shown_;
    vkrtest::ScriptedInteraction ui_;
};

} // namespace

TEST_F(LogTest, NewLogHoldsOnlyItsFirstLine) {
    WriteFile(log_, "old line 1\r\nold line 2\r\n");
    // The clock may pass a second during the call, so the text may match the time read before or
    // after it.
    const QDateTime before = QDateTime::currentDateTime();
    NewVkrLog(log_);
    const QDateTime after = QDateTime::currentDateTime();
    const std::string text = vkrtest::ReadAll(log_);
    auto expect = [](const QDateTime& t) {
        return B5("執行日期：") + "1151221" + B5("  執行時間：") + vkr::LongTimeText(t) + "\r\n";
    };
    EXPECT_TRUE(text == expect(before) || text == expect(after)) << vkr::Big5ToUtf8(text);
    // The default long time format of the desktop: "上午 09:05:03".
    EXPECT_NE(text.find(B5("上午 ")) == std::string::npos, text.find(B5("下午 ")) == std::string::npos);
}

TEST_F(LogTest, WriteAppendsDatedLinesInBig5) {
    vkr::SystemFormats().LongTimeFormat = "hh:mm:ss";
    NewVkrLog(log_);
    const std::string first = vkrtest::ReadAll(log_);
    const QDateTime before = QDateTime::currentDateTime();
    WriteVkrLog(log_, B5("檢查完成"));
    WriteVkrLog(log_, "");
    const QDateTime after = QDateTime::currentDateTime();
    const std::string text = vkrtest::ReadAll(log_);
    ASSERT_EQ(text.compare(0, first.size(), first), 0);
    auto line = [](const QDateTime& t, const std::string& msg) {
        return "[" + vkr::FormatDateTime("yyyy/MM/dd hh:mm:ss", t) + "]" + B5("：") + msg + "\r\n";
    };
    const std::string rest = text.substr(first.size());
    bool match = false;
    // Each of the two lines has its own time stamp, so a second that ends between them gives
    // different times; the four pairs of before and after cover this.
    for (const auto& a : {before, after})
        for (const auto& b : {before, after})
            match = match || rest == line(a, B5("檢查完成")) + line(b, "");
    EXPECT_TRUE(match) << vkr::Big5ToUtf8(rest);
    // The full-width colon after the bracket, in Big5.
    EXPECT_NE(rest.find("]\xA1\x47"), std::string::npos);
}

TEST_F(LogTest, NothingIsWrittenWhileTheLogIsMissing) {
    WriteVkrLog(log_, "lost");
    WriteVkrLog("", "lost");
    EXPECT_FALSE(std::filesystem::exists(log_));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    // A log in a folder that does not exist is no error either.
    NewVkrLog(dir_.Path() + "no/such/folder/x.log");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST(ExecFile, WaitsWhileTheCallersTimerFires) {
    // Timer events need an application object, and they fire during ExecFile only if it keeps
    // handling events while it waits.
    QCoreApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    ExecFile(kHelper, "sleep 300 5", SW_SHOWNORMAL);
    // The bound is 10 ms under the helper's 300 so that timer rounding does not fail the test;
    // about 30 ticks fit in that time, and 5 leaves room for a slow machine.
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_GE(ticks, 5);

    // A Windows-style name "x.exe" starts the program "x"; a missing program
    // returns at once.
    clock.restart();
    ExecFile(kHelper + ".exe", "sleep 200 0", SW_SHOWNORMAL);
    EXPECT_GE(clock.elapsed(), 190);
    clock.restart();
    ExecFile("/no/such/program.exe", "", SW_SHOWNORMAL);
    EXPECT_LT(clock.elapsed(), 100);
}

TEST(ExecFile, ParametersBecomeArgumentsNotCommands) {
    vkrtest::TempDir dir;
    const std::string out = dir.Path() + "out.txt";
    // This file comes into being only if the last parameter is run as a command instead of being
    // handed over as text.
    const std::string pwned = dir.Path() + "pwned";
    // sh -c 'printf "%s|" "$@" > out' x "a b" "; touch pwned"
    ExecFile("/bin/sh", "-c \"printf '%s|' \"\"$@\"\" > " + out + "\" x \"a b\" \"; touch " + pwned + "\"",
             SW_SHOWNORMAL);
    // The shell takes x as its $0, so "$@" begins with the second parameter: a b keeps its blank
    // and the semicolon stays plain text.
    EXPECT_EQ(vkrtest::ReadAll(out), "a b|; touch " + pwned + "|");
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_F(ShellTest, DocumentsGoToTheDesktopWithoutWaiting) {
    const std::string doc = dir_.Path() + "Notice.TXT";
    WriteFile(doc, "x");
    // The name differs in case from the file on disk, and the opener must get the spelling of the
    // disk.
    ExecFile(dir_.Path() + "notice.txt", "", SW_SHOWNORMAL);
    EXPECT_EQ(opened_, std::vector<std::string>{doc});
}

TEST_F(ShellTest, GetIExplorePathTakesThePathBetweenTheQuotes) {
    EXPECT_EQ(GetIExplorePath(), "");
    struct Case {
        const char* value;
        const char* path;
    } cases[] = {
        {"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" %1",
         "C:\\Program Files\\Internet Explorer\\iexplore.exe"},
        {"\"/usr/bin/browser\"", "/usr/bin/browser"},
        {"/usr/bin/browser %1", ""},
        {"\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SetBrowserCommand(c.value);
        EXPECT_EQ(GetIExplorePath(), c.path) << c.value;
    }
}

TEST_F(ShellTest, WebLinkWithoutBrowserEntryUsesTheDesktop) {
    ExecWebLink("https://example.invalid/pay?a=1&b=2", SW_SHOWNORMAL);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/pay?a=1&b=2"});
    // The log first names the way chosen, then the reason why the browser was not started
    // directly.
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{B5("使用ShellExecute開啟瀏覽器"), B5("無法從登錄檔抓到IE的路徑")}));
}

TEST_F(ShellTest, WebLinkWithMissingBrowserFileUsesTheDesktop) {
    // Here the entry is readable but its path names no file, so the second message differs from
    // that of a missing entry.
    SetBrowserCommand("\"" + dir_.Path() + "missing-browser\" %1");
    ExecWebLink("https://example.invalid/", SW_SHOWNORMAL);
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{B5("使用ShellExecute開啟瀏覽器"),
                                                       B5("已抓到IE的路路徑，但IE的執行檔不存在")}));
}

TEST_F(ShellTest, WebLinkHandsTheAddressToTheBrowserAsOneArgument) {
    const std::string out = dir_.Path() + "args.txt";
    const std::string pwned = dir_.Path() + "pwned";
    const std::string browser = dir_.Path() + "browser";
    // The script writes under another name and then renames, so the wait below does not see a
    // half-written args.txt.
    WriteFile(browser, "#!/bin/sh\nprintf '%s|' \"$@\" > " + out + ".tmp && mv " + out + ".tmp " + out + "\n",
              true);
    SetBrowserCommand("\"" + browser + "\" %1");
    // Blanks, &, $( ) and ; would split the address or start commands in a shell; the single | at
    // the end of the output shows that one argument arrived.
    const std::string url = "https://example.invalid/?a=1&b=2 $(touch " + pwned + ");touch " + pwned;
    ExecWebLink(url, SW_SHOWNORMAL);
    // ExecWebLink may return before the script is done, so the file is awaited for about 250 * 20
    // ms = 5 s.
    for (int i = 0; i < 250 && !std::filesystem::exists(out); ++i)
        ::usleep(20000);
    EXPECT_EQ(vkrtest::ReadAll(out), url + "|");
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(LogMessages(), std::vector<std::string>{B5("使用Winexec開啟瀏覽器")});
}

TEST_F(ShellTest, CheckComReportsAMissingOrBrokenComponent) {
    EXPECT_FALSE(CheckCom("Notarel.dll"));
    EXPECT_EQ(shown_, std::vector<std::string>{B5("註冊元件錯誤: Notarel.dll 找不到")});
    shown_.clear();
    // A file of the name that is no component library is not registered.
    WriteFile(dir_.Path() + "prog/libNotarel.so", "not a library");
    EXPECT_FALSE(CheckCom("Notarel.dll"));
    ASSERT_EQ(shown_.size(), 1u);
    // rfind from position 0 tests only the beginning, because the reason inside the bracket is not
    // fixed here.
    EXPECT_EQ(shown_[0].rfind(B5("註冊元件錯誤: Notarel.dll ("), 0), 0u);
}

TEST_F(ShellTest, RegComRunsTheRegistrationProgramOfTheProgramFolder) {
    const std::string prog = dir_.Path() + "prog/";
    const std::string out = dir_.Path() + "reg.txt";
    WriteFile(prog + "Regsvr32", "#!/bin/sh\nprintf '%s|' \"$@\" > " + out + "\n", true);
    RegCom(prog, "Notarel.dll", "/s");
    EXPECT_TRUE(shown_.empty());
    // The output is read at once, so RegCom has to wait for the program. The component comes first
    // with its full path, then the option.
    EXPECT_EQ(vkrtest::ReadAll(out), prog + "Notarel.dll|/s|");
}
