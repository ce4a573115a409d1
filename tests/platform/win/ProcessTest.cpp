// Starting programs, waiting for them with a live event loop, and claiming
// window classes across processes.
#include "platform/win/Process.h"
#include "platform/win/Paths.h"
#include "platform/win/WindowClass.h"

#include "TestFiles.h"
#include "platform/win/StoreTempDir.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

// The first argument picks what this program does: exit, sleep or instance. Arguments it cannot
// match make it end with code 2.
const std::string kHelper = PROCS_HELPER;

// Polls every 20 ms on the steady clock, so a change of the system time cannot shorten or stretch
// the limit. The last look after the deadline catches a condition that came true during the final
// sleep.
template <class Pred> bool WaitFor(Pred pred, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// The guard matters because kill() takes 0 as the whole process group and -1 as every process it
// may signal, and -1 is what a failed StartProcess returns. waitpid blocks until the child is
// gone, so callers can check the aftermath without polling.
void Kill(long pid) {
    if (pid <= 0) return;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

} // namespace

TEST(Process, WaitKeepsTheEventLoopRunning) {
    QCoreApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // 400 ms leaves room for about 40 ticks of the 10 ms timer. Asking for only 10 tolerates a
    // slow machine, while a wait that blocked the loop would leave the count at 0.
    long pid = vkr::StartProcess(kHelper, {"sleep", "400", "7"});
    ASSERT_GT(pid, 0);
    vkr::WaitResult r = vkr::WaitForProcess(pid);
    EXPECT_EQ(r.end, vkr::WaitEnd::Exited);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_GE(ticks, 10); // the caller's timer kept firing during the wait
}

TEST(Process, ExitCodesPassThrough) {
    QCoreApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    // 255 is the largest code that fits the eight bits of an exit status.
    for (int code : {0, 1, 42, 255}) {
        long pid = vkr::StartProcess(kHelper, {"exit", std::to_string(code)});
        ASSERT_GT(pid, 0);
        vkr::WaitResult r = vkr::WaitForProcess(pid);
        EXPECT_EQ(r.end, vkr::WaitEnd::Exited);
        EXPECT_EQ(r.exitCode, code);
    }
}

TEST(Process, KilledProcessGivesSignalCode) {
    long pid = vkr::StartProcess(kHelper, {"sleep", "10000", "0"});
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // A death by signal still counts as Exited; the code is 128 plus the signal, so SIGTERM (15)
    // gives 143. Had the signal been lost, the helper would end with 0 after ten seconds.
    vkr::WaitResult r = vkr::WaitForProcess(pid); // no application object: plain wait
    EXPECT_EQ(r.end, vkr::WaitEnd::Exited);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);
}

TEST(Process, MissingProgramIsNotStarted) {
    EXPECT_EQ(vkr::StartProcess("/nonexistent/program", {}), -1);
    EXPECT_EQ(vkr::StartProcess("no-such-program-anywhere-xyz", {}), -1);
    // The -1 of a failed start may be handed straight to the wait, which reports an error.
    EXPECT_EQ(vkr::WaitForProcess(-1).end, vkr::WaitEnd::Error);
}

TEST(Process, TimeLimitAndApplicationShutdownEndTheWait) {
    QCoreApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    long pid = vkr::StartProcess(kHelper, {"sleep", "10000", "0"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vkr::WaitForProcess(pid, 100).end, vkr::WaitEnd::TimedOut);
    // Running out of time ends the wait, not the process; the next wait needs it alive.
    EXPECT_TRUE(vkr::ProcessRunning(pid));
    // Queued before the wait, this fires only because the wait itself runs the event loop.
    QTimer::singleShot(50, &app, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(vkr::WaitForProcess(pid).end, vkr::WaitEnd::AppQuitting);
    Kill(pid);
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    // A text with shell characters is one argument, never a command.
    vkrtest::TempDir dir;
    const std::string marker = dir.Path() + "pwned";
    // The shell takes "x" as $0, so $# counts the two texts after it and the exit code is 2.
    // Splitting or joining them would change the code, and running them would create the marker.
    long pid =
        vkr::StartProcess("/bin/sh", {"-c", "exit $#", "x", "a; touch " + marker, "$(touch " + marker + ")"});
    ASSERT_GT(pid, 0);
    vkr::WaitResult r = vkr::WaitForProcess(pid);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(std::ifstream(marker).good());
}

TEST(Process, SplitArguments) {
    // Runs of blanks separate, quotes group, and backslashes and shell characters are ordinary
    // text. Empty input gives no argument, but a bare pair of quotes gives one empty argument.
    // Inside quotes a doubled quote stands for one: "say ""hi""" becomes say "hi".
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {}},
        {"  a  b ", {"a", "b"}},
        {"\"C:\\Program Files\\x.txt\" /s", {"C:\\Program Files\\x.txt", "/s"}},
        {"\"\"", {""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a;b|c $(d)", {"a;b|c", "$(d)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vkr::SplitArguments(c.in), c.out) << c.in;
}

TEST(Process, DesktopOpenerCanBeReplaced) {
    std::string seen;
    vkr::SetDesktopOpener([&](const std::string& t) {
        seen = t;
        return true;
    });
    EXPECT_TRUE(vkr::OpenWithDesktop("https://example.invalid/a b?c=1&d=2"));
    EXPECT_EQ(seen, "https://example.invalid/a b?c=1&d=2");
    // The opener refers to the local variable seen, so it must be taken out before the test
    // returns.
    vkr::SetDesktopOpener({});
}

// Gives each test a run-time folder of its own, so its claims never meet those of the user's
// session. The helpers must see the same variable to meet the test there.
class WindowClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = vkr::GetEnv("XDG_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (old_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    }
    vkrtest::TempDir dir_;
    std::string old_;
};

TEST_F(WindowClassTest, SecondStartBringsFirstToFrontAndRefusesUntilFirstDies) {
    const std::string cls = "TfrmVKRMain";
    const std::string noteA = dir_.Path() + "a.txt";
    long a = vkr::StartProcess(kHelper, {"instance", cls, noteA});
    ASSERT_GT(a, 0);
    // StartProcess returns before the helper has made its claim, hence the polling.
    ASSERT_TRUE(WaitFor([&] { return vkr::FindWindowClass(cls); }));
    // The helper puts its own process id in the title, which shows who holds the class.
    EXPECT_EQ(vkr::WindowClassTitle(cls), "title-" + std::to_string(a));
    EXPECT_FALSE(vkr::FindWindowClass(cls, "another title"));
    EXPECT_FALSE(vkr::FindWindowClass("TSomeOtherClass"));

    long b = vkr::StartProcess(kHelper, {"instance", cls, dir_.Path() + "b.txt"});
    ASSERT_GT(b, 0);
    vkr::WaitResult rb = vkr::WaitForProcess(b, 10000);
    EXPECT_EQ(rb.end, vkr::WaitEnd::Exited);
    // The helper returns 3 when its claim fails, after asking the holder to come to the front; the
    // holder then notes "front" in its file.
    EXPECT_EQ(rb.exitCode, 3);
    EXPECT_TRUE(WaitFor([&] { return vkrtest::ReadAll(noteA).find("front\n") != std::string::npos; }));

    // Messages and data reach the holder; the data's answer comes back.
    EXPECT_TRUE(vkr::PostWindowClassMessage(cls, 1234, 5, -6));
    bool found = false;
    // The explicit length keeps the zero byte in the data. The helper answers with the size it
    // received, so a text cut at the zero would give 2 instead of 4.
    EXPECT_EQ(vkr::SendWindowClassData(cls, std::string("ab\0c", 4), &found), 4);
    EXPECT_TRUE(found);
    EXPECT_TRUE(
        WaitFor([&] { return vkrtest::ReadAll(noteA).find("msg 1234 5 -6\n") != std::string::npos; }));
    EXPECT_EQ(vkr::RunningWindowClasses(), std::vector<std::string>{cls});

    // A holder killed outright leaves no claim: the next start holds the class.
    Kill(a);
    EXPECT_FALSE(vkr::FindWindowClass(cls));
    EXPECT_FALSE(vkr::BringWindowClassToFront(cls));
    // found is still true from the earlier call, so this call has to clear it.
    vkr::SendWindowClassData(cls, "x", &found);
    EXPECT_FALSE(found);
    long c = vkr::StartProcess(kHelper, {"instance", cls, dir_.Path() + "c.txt"});
    ASSERT_GT(c, 0);
    EXPECT_TRUE(WaitFor([&] { return vkr::WindowClassTitle(cls) == "title-" + std::to_string(c); }));
    EXPECT_TRUE(vkr::ProcessRunning(c));
    Kill(c);
}

// The claim works from a run-time folder however deep (a socket's path has
// room for about 107 bytes), and a claim that cannot be made says why.
TEST_F(WindowClassTest, ClaimsWorkFromADeepFolderAndAFailedClaimSaysWhy) {
    // The two names and the slash alone make 121 characters, more than a socket path can hold.
    const std::string deep = dir_.Path() + std::string(60, 'd') + "/" + std::string(60, 'e');
    std::filesystem::create_directories(deep);
    std::filesystem::permissions(deep, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const std::string cls = "TVKRMainForm";
    long a = vkr::StartProcess(kHelper, {"instance", cls, dir_.Path() + "deep.txt"});
    ASSERT_GT(a, 0);
    EXPECT_TRUE(WaitFor([&] { return vkr::FindWindowClass(cls); }));
    EXPECT_EQ(vkr::RunningWindowClasses(), std::vector<std::string>{cls});
    vkr::WindowClassServer second;
    EXPECT_FALSE(second.Claim(cls));
    EXPECT_EQ(second.Error(), ""); // held by the first: no fault of the claim
    Kill(a);

    // a run-time folder whose place for the sockets is taken by a file
    const std::string blocked = dir_.Path() + "blocked";
    std::filesystem::create_directories(blocked);
    std::filesystem::permissions(blocked, std::filesystem::perms::owner_all);
    // A plain file under this name keeps the folder for the sockets from being made.
    vkrtest::WriteAll(blocked + "/vkr-windows", "not a folder");
    ::setenv("XDG_RUNTIME_DIR", blocked.c_str(), 1);
    vkr::WindowClassServer claim;
    EXPECT_FALSE(claim.Claim(cls));
    EXPECT_NE(claim.Error().find("vkr-windows"), std::string::npos) << claim.Error();
}
