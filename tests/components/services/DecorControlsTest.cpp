// The gradient's bands and colours, its painting, and the multi-line button.

#include "components/services/ColorBackground.h"
#include "components/services/screens/ColorBackgroundCtl.h"

#include "QtTestMain.h"
#include "platform/core/Big5.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using vkr::GradientBands;

TEST(GradientBands, HundredRowsBlackToWhiteGiveOneBandPerRowAndTheFirstAboveTheArea) {
    const auto bands = GradientBands(10, 100, ddTopToBottom, 0x000000, 0xFFFFFF);
    // One step per row makes 100 bands, and the empty band that carries the begin colour makes
    // 101.
    ASSERT_EQ(bands.size(), 101u);
    EXPECT_EQ(bands[0].From, -1); // the empty first band, one pixel above row 0
    EXPECT_EQ(bands[0].To, 0);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_EQ(bands[k].From, k - 1);
        EXPECT_EQ(bands[k].To, k);
        // Multiplying before dividing keeps the sum in whole numbers: k = 50 gives 12750 / 100 =
        // 127. The same value then fills the three colour bytes.
        const unsigned grey = 255u * k / 100; // trunc(255 / 100 * k)
        EXPECT_EQ(bands[k].Color, grey | grey << 8 | grey << 16) << k;
    }
}

TEST(GradientBands, TallAreasUseAtMost255StepsAndCoverEveryRow) {
    const auto bands = GradientBands(10, 600, ddTopToBottom, 0xFF0000, 0x000000);
    // 600 rows exceed the limit of 255 steps, so a band is 2 or 3 rows high (600 / 255 is about
    // 2.35), and the empty first band again adds one.
    ASSERT_EQ(bands.size(), 256u);
    EXPECT_EQ(bands[1].To, 2); // trunc(600 / 255)
    EXPECT_EQ(bands[2].To, 4); // trunc(2 * 2.35)
    // Band edges are rounded down, so sharing each edge with the previous band is what rules out
    // gaps and overlaps.
    for (std::size_t k = 1; k < bands.size(); ++k)
        EXPECT_EQ(bands[k].From, bands[k - 1].To);
    EXPECT_EQ(bands[254].To, 597); // trunc(600 / 255 * 254)
    EXPECT_EQ(bands.back().To, 600);
    EXPECT_EQ(bands[100].Color, 0x9B0000u); // 255 - trunc(255 / 255 * 100)
    EXPECT_EQ(bands.front().Color, 0xFF0000u);
    EXPECT_EQ(bands.back().Color, 0u);
}

TEST(GradientBands, DirectionsMirrorAndDegenerateAreasDrawNothing) {
    const auto down = GradientBands(5, 50, ddTopToBottom, 0x0000FF, 0x00FF00);
    const auto up = GradientBands(5, 50, ddBottomToTop, 0x0000FF, 0x00FF00);
    const auto right = GradientBands(50, 5, ddRightToLeft, 0x0000FF, 0x00FF00);
    ASSERT_EQ(down.size(), up.size());
    for (std::size_t k = 0; k < down.size(); ++k) {
        // Mirroring swaps the two ends: the band from 0 to 1 going down becomes the one from 49 to
        // 50 going up.
        EXPECT_EQ(up[k].From, 50 - down[k].To);
        EXPECT_EQ(up[k].To, 50 - down[k].From);
        EXPECT_EQ(up[k].Color, down[k].Color);
        EXPECT_EQ(right[k].From, up[k].From); // the width is the extent now
    }
    EXPECT_EQ(up[0].From, 50); // the empty first band lies below the area
    // An extent of zero or less gives no bands at all, not even the empty first one.
    EXPECT_TRUE(GradientBands(10, 0, ddTopToBottom, 1, 2).empty());
    EXPECT_TRUE(GradientBands(-3, 10, ddLeftToRight, 1, 2).empty());
    for (const auto& b : GradientBands(10, 30, ddLeftToRight, 0x123456, 0x123456))
        EXPECT_EQ(b.Color, 0x123456u);
}

TEST(ColorBackground, PaintsTheGradientAndRepaintsOnAChange) {
    vkrtest::SharedApp();
    TColorBackground bg;
    EXPECT_EQ(bg.width(), 300);
    EXPECT_EQ(bg.height(), 200);
    EXPECT_EQ(bg.BeginColor(), 0xFF0000u);
    bg.resize(20, 100);
    bg.SetBeginColor(0x000000);
    bg.SetEndColor(0xFFFFFF);
    // grab renders the widget without it being shown. No direction has been set yet, so the
    // expected rows also depend on the default running from top to bottom.
    QImage img = bg.grab().toImage();
    // Row 0 is painted by band 1, because band 0 lies outside the widget; the pure begin colour is
    // therefore not visible here.
    EXPECT_EQ(img.pixelColor(5, 0), QColor(2, 2, 2)); // trunc(2.55 * 1)
    EXPECT_EQ(img.pixelColor(5, 99), QColor(255, 255, 255));
    bg.SetDrawDirection(ddLeftToRight);
    img = bg.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 50), QColor(12, 12, 12)); // 20 steps: trunc(255 / 20)
    EXPECT_EQ(img.pixelColor(19, 50), QColor(255, 255, 255));
}

TEST(MultiLineBitBtn, JoinsTheLinesWithCrLfAndShowsThemOnTwoLines) {
    vkrtest::SharedApp();
    TMultiLineBitBtn b;
    b.SetCaption({"OK", vkr::B5("確定")});
    EXPECT_EQ(b.Text(), "OK\r\n" + vkr::B5("確定"));
    // Qt's own text separates the lines with a bare LF and holds Unicode, while Text gives CR LF
    // and the bytes that B5 produces.
    EXPECT_EQ(b.text(), QStringLiteral("OK\n確定"));

    TMultiLineBitBtn fromText;
    fromText.setText(QStringLiteral("A\nB"));
    EXPECT_EQ(fromText.Caption(), (std::vector<std::string>{"A", "B"}));
    fromText.SetCaption({"X", ""});
    // Each line is ended with CR LF, giving two pairs here, and one pair is dropped from the end,
    // so the empty second line survives.
    EXPECT_EQ(fromText.Text(), "X\r\n"); // only the one final CR LF goes
}

} // namespace
