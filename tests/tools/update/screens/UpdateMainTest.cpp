// The updater's window, offscreen: a run reports into the message list and
// the buttons follow the run.
#include "tools/update/screens/UpdateMain.h"

#include "Comm/Encrypts.h"
#include "ScriptedInteraction.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Registry.h"
#include "platform/win/StoreTempDir.h"
#include "tools/update/UpdateRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using vkr::update::TfrmUpdateMain;

namespace {
// The test CA of a local update service, and the settings of a run that
// trust it and keep the registry in the scratch folder.
bool UseTestService(const vkrtest::TempDir& dir) {
    // The prefix "upd" names the files that the tests use later: upd-ca.pem here, upd-server.pem
    // and upd-server.key when they build their server, so this must run first. On failure neither
    // variable is set. On success both outlast the helper, and the tests unset them at their end.
    if (!vkrtest::MakeTestCa(dir.Path(), "upd")) return false;
    ::setenv("VKR_CA_FILE", (dir.Path() + "upd-ca.pem").c_str(), 1);
    ::setenv("VKR_REGISTRY_DIR", (dir.Path() + "reg").c_str(), 1);
    return true;
}
// Starts a run of the window and waits until it has ended.
void RunToEnd(TfrmUpdateMain& w) {
    QEventLoop loop;
    // Connected before StartRun, so the signal cannot be missed. A quit that arrives before exec()
    // is lost, so a run that ended inside StartRun would leave the loop waiting for the timer.
    QObject::connect(&w, &TfrmUpdateMain::RunEnded, &loop, &QEventLoop::quit);
    // Bounds the wait at 20 seconds. A timeout returns just as a finished run does, so callers
    // learn of it only through their own checks.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    w.StartRun();
    loop.exec();
    // Delivers events still queued when the loop quit, so the caller's checks see the window after
    // them.
    QCoreApplication::processEvents();
}
} // namespace

TEST(UpdateWindow, RunWithoutVersionFileReportsAndEnds) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt reads the platform variable while the application is constructed, and widgets need a
    // living application. It is declared before the window so that it is destroyed after it.
    QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    vkrtest::TempDir dir;
    TfrmUpdateMain w({dir.Path(), dir.Path(), "https://127.0.0.1:1/vkr/servletvkrupdate", false, {}, {}});
    QEventLoop loop;
    // Three states: -1 while no run has ended, 0 for a failed run, 1 for a successful one. A
    // timeout therefore leaves -1 and fails the check for 0 instead of passing as a failed run.
    int ended = -1;
    QObject::connect(&w, &TfrmUpdateMain::RunEnded, &loop, [&](bool ok) {
        ended = ok;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    w.StartRun();
    // Checked before the loop starts, so StartRun itself has to switch the buttons before it
    // returns.
    EXPECT_FALSE(w.StartButton()->isEnabled());
    EXPECT_TRUE(w.CancelButton()->isEnabled());
    loop.exec();
    ASSERT_EQ(ended, 0);
    // Stops the test here when the list is empty, because topLevelItem(0) would be null in the
    // lines below.
    ASSERT_GE(w.MessageList()->topLevelItemCount(), 1);
    EXPECT_EQ(w.MessageList()->topLevelItem(0)->text(1),
              QStringLiteral("版本訊息來源異常，無法更新，請下載最新版程式後重新安裝！"));
    EXPECT_EQ(w.MessageList()->topLevelItem(0)->text(0).size(), 19); // YYYY-MM-DD HH:MM:SS
    EXPECT_TRUE(w.StartButton()->isEnabled());
    EXPECT_FALSE(w.CancelButton()->isEnabled());
    EXPECT_EQ(w.CurrentLabel()->text(), QStringLiteral("目前版本：xxxx xxxxxxxx"));
}

TEST(UpdateWindow, HiddenPagesHoldTheDeveloperToolsAndSettings) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    vkrtest::TempDir dir;
    ::setenv("VKR_REGISTRY_DIR", (dir.Path() + "reg").c_str(), 1);
    TfrmUpdateMain w({dir.Path(), dir.Path(), "https://127.0.0.1:1/vkr/servletvkrupdate", false, {}, {}});
    w.show();
    QTabWidget* pages = w.HiddenPages();
    ASSERT_NE(pages, nullptr);
    // This means something only after show(): children of a window not yet shown report themselves
    // invisible anyway.
    EXPECT_FALSE(pages->isVisible());
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("設定"));
    // the version edit goes into the registry value Version
    EXPECT_EQ(w.VersionEdit()->text(), QStringLiteral("1000"));
    w.VersionEdit()->setText(QStringLiteral("1234"));
    ASSERT_TRUE(w.WriteVersionValue());
    EXPECT_EQ(vkr::update::ReadSuiteString("Version"), "1234");
    // a file compressed and unpacked again comes back the same
    const std::string file = dir.Path() + "plain.bin";
    // The temporary stream closes at the end of this statement, so all 3003 bytes are in the file
    // before it is compressed.
    std::ofstream(file, std::ios::binary) << std::string(3000, 'z') << "end";
    w.CompressChosen(file);
    // With the original moved aside, a new plain.bin can come only from unpacking plain.bin.zcv,
    // which drops the last extension.
    std::filesystem::rename(file, file + ".orig");
    w.DecompressChosen(file + ".zcv");
    EXPECT_EQ(vkr::update::FileCRC(file), vkr::update::FileCRC(file + ".orig"));
    // a plain version file enciphered reads as the version file
    std::ofstream(dir.Path() + "plain.ini") << "[Version]\nnow=1001\n[VersionDate]\ndate=20261220\n";
    // The result goes to the fixed name "version" beside the source, not to a name made from
    // plain.ini.
    w.CipherChosen(true, dir.Path() + "plain.ini");
    std::string v, d;
    ASSERT_TRUE(FnGetVersionFromEncryptFile(dir.Path() + "version", v, d));
    EXPECT_EQ(v + " " + d, "1001 20261220");
    w.ListSpecialFolders();
    const QStringList rows = w.RawText()->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 58);
    // contains() compares whole rows, so the blank at the end counts: the number is followed by an
    // empty path.
    EXPECT_TRUE(rows.contains(QStringLiteral("CSIDL_PROFILES=62 ")));
    ::unsetenv("VKR_REGISTRY_DIR");
}

TEST(UpdateWindow, CaptionAndNewestVersionFollowTheRun) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    vkrtest::TempDir dir;
    ASSERT_TRUE(UseTestService(dir));
    // Every request gets the same reply. It lists no files to fetch, and the blanks around 1001
    // must be gone by the time the label shows it.
    vkrtest::TestHttpServer server(
        [](const vkrtest::HttpSeen&) {
            vkrtest::HttpReply r;
            r.body = "<?xml version=\"1.0\"?>\n<Zurvo>\n<Version> 1001 "
                     "</Version><VersionDate>20261220</VersionDate>"
                     "<Code>-2</Code><Msg></Msg>\n</Zurvo>\n";
            return r;
        },
        dir.Path() + "upd-server.pem", dir.Path() + "upd-server.key");
    // Written before the window is built, since its label is checked before any run starts.
    ASSERT_TRUE(vkr::WriteVersionFile(dir.Path() + "version", "1000", "20261201"));
    TfrmUpdateMain w({dir.Path(), dir.Path(), server.Url("/vkr/servletvkrupdate"), false, {}, {}});
    EXPECT_EQ(w.NewestLabel()->text(), QStringLiteral("最新版本：xxxx xxxxxxxx"));
    // the installed version shows from the start, during the run too
    EXPECT_EQ(w.CurrentLabel()->text(), QStringLiteral("目前版本：1000 20261201"));
    RunToEnd(w);
    EXPECT_EQ(w.NewestLabel()->text(), QStringLiteral("最新版本：1001 20261220"));
    const QStringList args = QCoreApplication::arguments();
    // Without a program argument the blank stays, so the caption ends in " )".
    EXPECT_EQ(w.windowTitle(), "Update Program V1.04(" + QCoreApplication::applicationFilePath() + " " +
                                   (args.size() > 1 ? args[1] : QString()) + ")");
    // a service on the test host marks the caption
    std::filesystem::remove(dir.Path() + "version");
    ::setenv("VKR_TEST_SERVER", "test.service.vkr.example", 1);
    // The host in this address equals VKR_TEST_SERVER, set just above; the mark in the caption
    // depends on it.
    TfrmUpdateMain test(
        {dir.Path(), dir.Path(), "https://test.service.vkr.example/vkr/servletvkrupdate", false, {}, {}});
    QEventLoop again;
    QObject::connect(&test, &TfrmUpdateMain::RunEnded, &again, &QEventLoop::quit);
    QTimer::singleShot(20000, &again, &QEventLoop::quit);
    test.StartRun();
    again.exec();
    EXPECT_TRUE(test.windowTitle().startsWith("Update Program V1.04("));
    EXPECT_TRUE(test.windowTitle().endsWith(QStringLiteral(")(測試版)")));
    ::unsetenv("VKR_TEST_SERVER");
    ::unsetenv("VKR_CA_FILE");
    ::unsetenv("VKR_REGISTRY_DIR");
}

// A newer updater that was put in place but cannot be started: the window
// stays and says so, in a box and in the log, instead of closing silently.
TEST(UpdateWindow, ANewUpdaterThatCannotStartIsSaid) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VKR_UPDATE_NO_BOXES", "1", 1);
    QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    vkrtest::TempDir dir;
    ASSERT_TRUE(UseTestService(dir));
    const std::string copy = "no program at all"; // neither an image nor a script: it gets no program mode
    std::ofstream(dir.Path() + "scratch", std::ios::binary) << copy;
    // FileCRC reads a file, hence the scratch copy. The listed CRC then matches the served body,
    // so the run gets past the download to starting the new updater.
    const std::string crc = vkr::update::FileCRC(dir.Path() + "scratch");
    // The handler holds this by reference because the server's address is known only once it is
    // built. It is filled in below, before the run sends a request.
    std::string url;
    vkrtest::TestHttpServer server(
        [&](const vkrtest::HttpSeen& s) {
            vkrtest::HttpReply r;
            // A prefix test: "/f/Update" gets the file, "/vkr/servletvkrupdate" falls through to
            // the list.
            if (s.path.rfind("/f/", 0) == 0) {
                r.body = copy;
                return r;
            }
            r.body =
                "<?xml version=\"1.0\"?>\n<Zurvo>\n<Version>1001</Version><VersionDate>20261220</VersionDate>"
                "<Code>-2</Code><Msg></Msg>\n<UpdateList><Name>Update</Name><Version>1001</Version>"
                "<VersionDate>20261220</VersionDate><DownloadPath>" +
                url + "</DownloadPath><InstallPath>.</InstallPath><Action>U</Action><CRC>" + crc +
                "</CRC></UpdateList>\n</Zurvo>\n";
            return r;
        },
        dir.Path() + "upd-server.pem", dir.Path() + "upd-server.key");
    url = server.Url("/f/Update");
    ASSERT_TRUE(vkr::WriteVersionFile(dir.Path() + "version", "1000", "20261201"));
    vkrtest::ScriptedInteraction ui;
    TfrmUpdateMain w({dir.Path(), dir.Path(), server.Url("/vkr/servletvkrupdate"), false, {}, {}});
    // Shown first, so that the visibility check after the run can tell whether the window closed
    // itself.
    w.show();
    RunToEnd(w);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, vkr::B5("新版更新程式無法啟動：") + dir.Path() + "UpdateTmp");
    bool logged = false;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "Log")) {
        std::ifstream in(e.path(), std::ios::binary);
        // Stays true once one file matches. The log is searched as raw bytes, so the text is
        // converted to Big5 first.
        logged = logged ||
                 std::string(std::istreambuf_iterator<char>(in), {}).find(vkr::B5("新版更新程式無法啟動")) !=
                     std::string::npos;
    }
    EXPECT_TRUE(logged);
    ::unsetenv("VKR_UPDATE_NO_BOXES");
    ::unsetenv("VKR_CA_FILE");
    ::unsetenv("VKR_REGISTRY_DIR");
}
