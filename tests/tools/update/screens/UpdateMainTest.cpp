// The updater's window, offscreen: a run reports into the message list and
// the buttons follow the run.
#include "tools/update/screens/UpdateMain.h"

#include "platform/win/StoreTempDir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

using vkr::update::TfrmUpdateMain;

TEST(UpdateWindow, RunWithoutVersionFileReportsAndEnds) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    vkrtest::TempDir dir;
    TfrmUpdateMain w({dir.Path(), dir.Path(), "https://127.0.0.1:1/vkr/servletvkrupdate", false, {}});
    QEventLoop loop;
    int ended = -1;
    QObject::connect(&w, &TfrmUpdateMain::RunEnded, &loop, [&](bool ok) {
        ended = ok;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    w.StartRun();
    EXPECT_FALSE(w.StartButton()->isEnabled());
    EXPECT_TRUE(w.CancelButton()->isEnabled());
    loop.exec();
    ASSERT_EQ(ended, 0);
    ASSERT_GE(w.MessageList()->topLevelItemCount(), 1);
    EXPECT_EQ(w.MessageList()->topLevelItem(0)->text(1),
              QStringLiteral("版本訊息來源異常，無法更新，請下載最新版程式後重新安裝！"));
    EXPECT_EQ(w.MessageList()->topLevelItem(0)->text(0).size(), 19); // YYYY-MM-DD HH:MM:SS
    EXPECT_TRUE(w.StartButton()->isEnabled());
    EXPECT_FALSE(w.CancelButton()->isEnabled());
    EXPECT_EQ(w.CurrentLabel()->text(), QStringLiteral("目前版本：xxxx xxxxxxxx"));
}
