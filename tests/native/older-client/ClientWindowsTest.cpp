// The client library's windows: the transfer clock, the path dialog's search
// over diskette folders, and the Qt windows offscreen.
#include "native/older-client/screens/ClientDialogs.h"

#include "QtTestMain.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "platform/core/Big5.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace qorn;
using vkr::B5;

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Counting starts at 1 because the loop body runs only for ticks that return true; the call that
// returns false, the closing one, is included that way.
int TicksToClose(int size) {
    TransferClock c(size);
    int ticks = 1;
    while (c.Tick())
        ++ticks;
    return ticks;
}

TEST(TransferClockTest, EstimatesTheDurationFromTheSize) {
    // The expected figures fit 1,200 units of size a second, rounded down: 1024 * 1000 / 1200 =
    // 853. Zero and negative sizes get a fixed 1,200 ms instead.
    EXPECT_EQ(TransferClock(1024).TotalMs(), 853);
    EXPECT_EQ(TicksToClose(1024), 10); // about 1 s
    EXPECT_EQ(TransferClock(0).TotalMs(), 1200);
    EXPECT_EQ(TicksToClose(0), 14);
    EXPECT_EQ(TransferClock(-5).TotalMs(), 1200);
    TransferClock c(1200); // 1,000 ms
    for (int i = 0; i < 4; ++i)
        c.Tick();
    EXPECT_EQ(c.Label(), "40 %");
    // Four ticks gave 40 % of 1,000 ms, so a tick stands for 100 ms. Seven more make eleven, one
    // past the end, and the bar and label have to stop at 100 rather than reach 110.
    for (int i = 0; i < 7; ++i)
        c.Tick();
    EXPECT_EQ(c.Bar(), 100);
    EXPECT_EQ(c.Label(), "100 %");
}

class KeyPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drives A: and B: become folders of this test's own; the final 1 overwrites values left
        // by an earlier test.
        setenv("VKR_DRIVE_A", tmp.Sub("a").c_str(), 1);
        setenv("VKR_DRIVE_B", tmp.Sub("b").c_str(), 1);
    }
    vkrtest::TempFolder tmp;
};

TEST_F(KeyPathTest, TheCertificateStaysLoadedWhileTheKeyDisketteIsChanged) {
    // The mixed-case name has to be found as the certificate; with no key beside it, the search
    // keeps the certificate and asks for the key.
    Write(tmp.Path() + "/a/User.CER", "cert");
    KeyPathSearch s;
    auto r = s.Ok("A:\\");
    EXPECT_EQ(r.kind, KeyPathSearch::Outcome::NeedKey);
    EXPECT_EQ(r.caption, B5("找不到個人私密鑰匙檔案"));
    EXPECT_EQ(r.prompt, B5("請輸入您的個人私密鑰匙檔案所在路徑 :"));
    // The key diskette: its certificate is not read again.
    Write(tmp.Path() + "/b/other.cer", "other");
    Write(tmp.Path() + "/b/user.pvk", "key");
    r = s.Ok("B:\\");
    EXPECT_EQ(r.kind, KeyPathSearch::Outcome::Done);
    EXPECT_EQ(std::string(s.Files().certificate.begin(), s.Files().certificate.end()), "cert");
    EXPECT_EQ(std::string(s.Files().key.begin(), s.Files().key.end()), "key");
}

TEST_F(KeyPathTest, MissingAndEmptyFilesAndAPathWithoutItsSeparator) {
    Write(tmp.Path() + "/a/user.pvk", "key");
    Write(tmp.Path() + "/a/user.cer", "");
    KeyPathSearch s;
    auto r = s.Ok("A:\\");
    EXPECT_EQ(r.kind, KeyPathSearch::Outcome::NeedCertificate) << "an empty certificate stays unloaded";
    EXPECT_EQ(r.message, B5("請放入個人憑證磁片後 , 再選 \"確定\" 按鈕 !"));

    KeyPathSearch sub;
    std::filesystem::create_directories(tmp.Path() + "/b/keys");
    Write(tmp.Path() + "/b/keys/user.cer", "cert");
    Write(tmp.Path() + "/b/keys/user.pvk", "key");
    // Without the trailing separator nothing is found, although both files are in the folder. The
    // same search object then succeeds with it, so a failed attempt can be followed by another.
    r = sub.Ok("B:\\keys");
    EXPECT_EQ(r.kind, KeyPathSearch::Outcome::NoneFound);
    EXPECT_EQ(r.caption, B5("找不到檔案"));
    EXPECT_EQ(sub.Ok("B:\\keys\\").kind, KeyPathSearch::Outcome::Done);
    unsetenv("VKR_DRIVE_B");
    KeyPathSearch unset;
    EXPECT_EQ(unset.Ok("B:\\").kind, KeyPathSearch::Outcome::NoneFound);
}

// Runs the event loop until the widget is gone or ms pass.
template <class W> bool WaitClosed(QPointer<W>& w, int ms) {
    QElapsedTimer t;
    t.start();
    // The QPointer turns null once the widget is deleted, so it is tested before each isVisible
    // call. The return looks at the widget again instead of the timer, so a close during the last
    // wait still counts.
    while (w && w->isVisible() && t.elapsed() < ms)
        QTest::qWait(20);
    return !w || !w->isVisible();
}

TEST(ClientDialogsTest, TheTransferStatusWindowClosesAtItsTenthTick) {
    QPointer<TTransferStatusDlg> d = new TTransferStatusDlg(1024);
    d->show();
    EXPECT_EQ(d->windowTitle(), vkr::Big5ToQString(TransferStatusTitle()));
    QTest::qWait(450);
    ASSERT_TRUE(d);
    EXPECT_GT(d->Bar()->value(), 0);
    EXPECT_TRUE(d->Percent()->text().endsWith(" %"));
    int ticks = 0;
    // The tick count is taken while finished is emitted, since the dialog may already be gone
    // after WaitClosed.
    QObject::connect(d, &QDialog::finished, [&] { ticks = d->Ticks(); });
    EXPECT_TRUE(WaitClosed(d, 10000));
    EXPECT_EQ(ticks, 10);
}

TEST(ClientDialogsTest, TheAnimationStepsUntilItsMarkIsSet) {
    QPointer<TTransferAnimationDlg> d = new TTransferAnimationDlg(1);
    // The mark is kept outside the dialog, so it is cleared before the window can step; one left
    // true would close it early.
    TransferDone(1) = false;
    d->show();
    EXPECT_TRUE(d->Button(0)->isVisible());
    EXPECT_FALSE(d->Button(1)->isVisible());
    EXPECT_EQ(d->Button(2)->pos(), QPoint(95, 24));
    EXPECT_EQ(d->Button(2)->size(), QSize(39, 34));
    QTest::qWait(1200);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Steps(), 2);
    EXPECT_TRUE(d->Button(1)->isVisible());
    EXPECT_FALSE(d->Button(2)->isVisible());
    TransferDone(0) = true; // the other mark leaves it open
    // Two steps within 1,200 ms mean a step takes at most 600 ms, so this wait leaves time for
    // another one.
    QTest::qWait(600);
    ASSERT_TRUE(d);
    TransferDone(1) = true;
    EXPECT_TRUE(WaitClosed(d, 2000));
    TransferDone(0) = false;
}

TEST(ClientDialogsTest, PinDialogTakesEnterAsOk) {
    TPinDialog d;
    // exec blocks, so the input is queued beforehand and runs once the dialog's own event loop has
    // started.
    QTimer::singleShot(0, [&] {
        d.PinEdit()->setText("123456");
        QTest::keyClick(d.PinEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.Pin(), "123456");
    EXPECT_EQ(d.PinEdit()->echoMode(), QLineEdit::Password);
}

TEST_F(KeyPathTest, PathDialogStaysOpenUntilBothFilesAreLoaded) {
    vkrtest::ScriptedInteraction ui;
    Write(tmp.Path() + "/a/user.cer", "cert");
    Write(tmp.Path() + "/b/user.pvk", "key");
    TPathDialog d;
    EXPECT_EQ(d.PathEdit()->text(), "A:\\");
    // Both clicks happen inside exec: the first loads the certificate from A: and prompts for the
    // key, the second finds the key on B: and accepts. Only the first leaves a text in ui.
    QTimer::singleShot(0, [&] {
        d.OkButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.TitleLabel()->text(), QString::fromUtf8("---個人私密鑰匙檢驗作業---"));
        d.PathEdit()->setText("B:\\");
        d.OkButton()->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{B5("請放入個人私密鑰匙磁片後 , 再選 \"確定\" 按鈕 !")});
    const KeyFiles f = d.TakeFiles();
    EXPECT_EQ(std::string(f.key.begin(), f.key.end()), "key");
}

TEST(ClientDialogsTest, ExchangesRunOnAWorkerWhileWindowsOpenOnTheWindowThread) {
    QtClientWindows windows;
    QThread* gui = QThread::currentThread();
    bool workerThread = false;
    const int r = windows.RunExchange([&] {
        workerThread = QThread::currentThread() != gui;
        // This is called from the worker, while the window has to be created on the window thread.
        // Size 0 gives the 1,200 ms clock, so the window is still up after the 300 ms sleep and
        // the 50 ms wait.
        windows.ShowTransferStatus(0);
        QThread::msleep(300);
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_TRUE(workerThread);
    QTest::qWait(50);
    bool open = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == vkr::Big5ToQString(TransferStatusTitle())) open = true;
    EXPECT_TRUE(open) << "the window was made on the window thread while the exchange ran";
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
