// The launcher run as a program against a stand-in client library: its
// command line, the result files, its boxes and the message to the older
// filing program's window.
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/win/WindowClass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using vkrtest::ReadAll;

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = tmp.Sub("windows") + "/";
        runtime = tmp.Sub("run");
        ::chmod(runtime.c_str(), 0700);
        // The runtime folder is set here and in the child's environment alike, so the test's
        // window and the launcher work with the same one.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("LD_LIBRARY_PATH", VKR_BINARY_DIR "/tests/native/older-client/fake");
        env.insert("VKR_WINDOWS_DIR", QString::fromStdString(win));
        env.insert("VKR_TEST_INTERACTION", QString::fromStdString(tmp.Path() + "/boxes.txt"));
        env.insert("QORN_FAKE_LOG", QString::fromStdString(tmp.Path() + "/calls.txt"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    int Run(const QStringList& args, int result = 0) {
        env.insert("QORN_FAKE_RESULT", QString::number(result));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VKR_BINARY_DIR "/native/older-client/Run_Qorn_Dak", args);
        // Keep the event loop going for the client window's messages.
        QElapsedTimer t;
        t.start();
        while (!p.waitForFinished(20) && t.elapsed() < 60000)
            QCoreApplication::processEvents();
        // A message may arrive just before the launcher exits, so events run for another 100 ms
        // before the caller looks at what it got.
        QTest::qWait(100);
        out = p.readAllStandardOutput().toStdString();
        return p.exitCode();
    }
    // Both files last as long as the fixture, and lines are added to them, so after a second Run
    // they hold the output of both runs.
    std::string Boxes() { return ReadAll(tmp.Path() + "/boxes.txt"); }
    std::string Calls() { return ReadAll(tmp.Path() + "/calls.txt"); }

    vkrtest::TempFolder tmp;
    std::string win, runtime, out;
    QProcessEnvironment env;
};

TEST_F(LauncherTest, FilingWritesTheResultFilesAndTellsTheClientWindow) {
    vkr::WindowClassServer client;
    std::vector<std::array<std::int64_t, 3>> got;
    client.OnMessage = [&](std::uint32_t m, std::int64_t w, std::int64_t l) { got.push_back({m, w, l}); };
    ASSERT_TRUE(client.Claim("TFrmDAKMain"));
    // The old text is longer than the 14 characters of the new one, so a write that did not
    // truncate would leave its tail behind.
    std::ofstream(win + "BEXO_DAK.txt") << "an older and longer result";

    EXPECT_EQ(Run({"2", "0123456789"}), 1);
    EXPECT_EQ(Calls(), "TOTAX [0123456789]\n");
    EXPECT_EQ(ReadAll(win + "BEXO_DAK.txt"), "TEXT-OF-RESULT");
    // The signature has a zero byte in the middle: the count 5 keeps the expected string from
    // ending there, and the launcher has to write by length too.
    EXPECT_EQ(ReadAll(win + "BexoSign.txt"), std::string("SI\0GN", 5));
    EXPECT_EQ(Boxes(), "完成線上報稅\n");
    ASSERT_EQ(got.size(), 1u);
    // The last number carries the result: 0 here, 3 for the refusal below.
    EXPECT_EQ(got[0], (std::array<std::int64_t, 3>{3024, 1, 0}));

    // A refusal of the service: its value in the box and the message.
    EXPECT_EQ(Run({"2"}, 3), 1);
    EXPECT_EQ(Calls(), "TOTAX [0123456789]\nTOTAX []\n");
    EXPECT_EQ(Boxes(), "完成線上報稅\nrude失敗 , 回傳值=3\n");
    EXPECT_EQ(ReadAll(win + "BEXO_DAK.txt"), "") << "emptied before the call";
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (std::array<std::int64_t, 3>{3024, 1, 3}));

    // An incomplete installation reaches the window as -1.
    EXPECT_EQ(Run({"2", "77"}, -101), 1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2][2], -1);
    EXPECT_TRUE(Boxes().ends_with("軟體安裝不完整,請重新下載軟體安裝 !\n"));
}

TEST_F(LauncherTest, WithoutTheClientWindowASuccessfulFilingIsStillShown) {
    EXPECT_EQ(Run({"2", "0123456789"}), 1);
    // No window was claimed in this test, so a second box follows the one for success.
    EXPECT_EQ(Boxes(), "完成線上報稅\n找不到rude視窗程式 !\n");
}

TEST_F(LauncherTest, AResultFileThatCannotBeWrittenIsReported) {
    vkr::WindowClassServer client;
    int messages = 0;
    client.OnMessage = [&](std::uint32_t, std::int64_t, std::int64_t) { ++messages; };
    ASSERT_TRUE(client.Claim("TFrmDAKMain"));
    // Opening a folder for writing fails even for a user who may write anywhere, which removing
    // permissions would not ensure.
    fs::create_directories(win + "BexoSign.txt"); // a folder in the file's place
    EXPECT_EQ(Run({"2", "1"}), 1);
    EXPECT_NE(out.find("Open filename=" + win + "BexoSign.txt file fail !"), std::string::npos) << out;
    EXPECT_EQ(Boxes(), "無法寫入結果檔 " + win + "BexoSign.txt !\n");
    EXPECT_EQ(messages, 0) << "no result is announced that was not stored";
}

TEST_F(LauncherTest, OtherCommandLinesDoNothing) {
    // The three runs share one fixture, so the boxes add up: the single one fits the empty
    // argument list, while 5 and x end without any.
    for (const QStringList& args : {QStringList{"5"}, QStringList{"x"}, QStringList{}}) {
        EXPECT_EQ(Run(args), 1);
    }
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Boxes(), "No input argument !\n");
}

} // namespace

int main(int argc, char** argv) {
    // QProcess and the event loop need an application object, so it is made before the tests run;
    // the core one is enough, as no widgets are shown here.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
