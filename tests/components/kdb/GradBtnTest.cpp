// The gradient button's painting, frame limit, caption and mouse rules, and
// the tiled background.

#include "KdbTestUtil.h"

#include "components/kdb/GradBtn.h"

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(GradBtn, FrameSizeLimitedByTheButtonSize) {
    kdbtest::App();
    TGradBtn b;
    // The limits tested below hold for this default size, so a changed default stops the test
    // here.
    ASSERT_EQ(b.size(), QSize(75, 25));
    b.SetBtnFrameSize(7);
    EXPECT_EQ(b.BtnFrameSize(), 7);
    b.SetBtnFrameSize(8);
    EXPECT_EQ(b.BtnFrameSize(), 7);
}

TEST(GradBtn, PlainCaptionDropsAcceleratorMarks) {
    // A single mark is dropped, a doubled one becomes one character, and a mark at the very end,
    // with nothing to underline, stays.
    EXPECT_EQ(vkr::PlainCaption("&OK"), "OK");
    EXPECT_EQ(vkr::PlainCaption("A&&B"), "A&B");
    EXPECT_EQ(vkr::PlainCaption("End&"), "End&");
    EXPECT_EQ(vkr::Muldv(-7, 3, 2), -10);
    EXPECT_EQ(vkr::Muldv(255, 2000000000, 255), 2000000000);
}

TEST(GradBtn, VerticalCentreGradientRows) {
    kdbtest::App();
    TGradBtn b;
    b.resize(20, 10);
    // Without a frame, rows 0 and 9 show the gradient itself and not the border colours.
    b.SetBtnFrameSize(0);
    b.SetGradient(gsVertCenter);
    b.SetBeginClr(0x000000);
    b.SetEndClr(0xFFFFFF);
    const QImage img = b.Render();
    for (int row : {0, 9})
        EXPECT_EQ(img.pixelColor(10, row), QColor(0, 0, 0)) << row;
    for (int row : {4, 5})
        EXPECT_EQ(img.pixelColor(10, row), QColor(255, 255, 255)) << row;
    // Half of the ten rows is five, and one fifth of 255 is 51.
    EXPECT_EQ(img.pixelColor(10, 1), QColor(51, 51, 51));
}

TEST(GradBtn, HorizontalGradientAndFrameColours) {
    kdbtest::App();
    TGradBtn b;
    b.resize(256, 20);
    b.SetGradient(gsHorizontal);
    b.SetBeginClr(0x0000FF); // red
    b.SetEndClr(0xFF0000);   // blue
    const QImage img = b.Render();
    // Across 256 columns the colour moves one step a pixel: column x has red 255 - x and blue x.
    // Columns 0 and 255 belong to the frame, so 1 and 254 are read.
    EXPECT_EQ(img.pixelColor(1, 10), QColor(254, 0, 1));
    EXPECT_EQ(img.pixelColor(254, 10), QColor(1, 0, 254));
    // Up: highlight on top and left, shadow on bottom and right.
    EXPECT_EQ(img.pixelColor(100, 0), ToQColor(b.BtnHiliteClr()));
    EXPECT_EQ(img.pixelColor(0, 10), ToQColor(b.BtnHiliteClr()));
    EXPECT_EQ(img.pixelColor(100, 19), ToQColor(b.BtnShadowClr()));
    EXPECT_EQ(img.pixelColor(255, 10), ToQColor(b.BtnShadowClr()));
}

// Shows a button in an active window and counts its clicks. The window has to be active for the
// tests that use focus and keys; the host widget owns the button.
struct Shown : ::testing::Test {
    void SetUp() override {
        kdbtest::App();
        host.resize(200, 100);
        btn = new TGradBtn(&host);
        btn->move(10, 10);
        btn->OnClick = [this](QObject*) { ++clicks; };
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    bool app = (kdbtest::App(), true);
    QWidget host;
    TGradBtn* btn = nullptr;
    int clicks = 0;
};

TEST_F(Shown, PressSwapsColoursAndClickRestoresThem) {
    // Both colours are saved before the press, since the press exchanges what BeginColor and
    // EndColor return and the release puts them back.
    const TColor begin = btn->BeginColor(), end = btn->EndColor();
    QTest::mousePress(btn, Qt::LeftButton);
    EXPECT_TRUE(btn->IsDown());
    EXPECT_EQ(btn->BeginColor(), end);
    QTest::mouseRelease(btn, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(btn->IsDown());
    EXPECT_EQ(btn->BeginColor(), begin);
    // The right button only takes the focus.
    QTest::mouseClick(btn, Qt::RightButton);
    EXPECT_EQ(btn->BeginColor(), begin);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Shown, ReleaseOutsideIsNoClick) {
    const TColor begin = btn->BeginColor();
    QTest::mousePress(btn, Qt::LeftButton);
    // Built by hand as a drag: no button caused the event, but the left one is held. The point
    // (150, 50) lies outside the 75 by 25 button.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 50), btn->mapToGlobal(QPointF(150, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(btn, &move);
    EXPECT_FALSE(btn->IsDown());
    // The release also falls outside, so the press ends without a click and with the original
    // colours.
    QTest::mouseRelease(btn, Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(btn->BeginColor(), begin);
}

TEST_F(Shown, EnterClicksAndKeepsTheColours) {
    const TColor begin = btn->BeginColor();
    btn->setFocus();
    QTest::keyClick(btn, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(btn->BeginColor(), begin);
}

TEST(GradBtnModal, ModalResultClosesTheForm) {
    kdbtest::App();
    TForm form;
    auto* b = new TGradBtn(&form);
    b->SetModalResult(mrOk);
    // ShowModal blocks, so the key press is queued beforehand and runs from the event loop inside
    // it. The pointer is captured by value because the lambda runs later.
    QTimer::singleShot(30, [b] {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(Background, TilesThePicture) {
    kdbtest::App();
    QWidget host;
    host.resize(40, 20);
    auto* bg = new TBackground(&host);
    bg->resize(40, 20);
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is handed on, as a pixmap should not
        // be copied while it is being painted.
        QPainter p(&tile);
        p.fillRect(0, 0, 1, 1, Qt::red);
    }
    bg->SetPicture(tile);
    const QImage img = bg->grab().toImage();
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y) {
            // Tiles of 16 pixels start at columns 0, 16 and 32 and rows 0 and 16; the last column
            // and row are cut off at 40 and 20.
            const bool corner = (x == 0 || x == 16 || x == 32) && (y == 0 || y == 16);
            ASSERT_EQ(img.pixelColor(x, y) == QColor(Qt::red), corner) << x << "," << y;
        }
}

} // namespace
