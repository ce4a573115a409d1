/*
 * Checks the Code 39 bar codes from three sides: the pattern table and check character as plain
 * values, the painted pixels, and what a separate scanner program reads back. The painting tests
 * share the application object from App, paint onto a white QImage and then look at its pixels.
 * Runs turns one pixel row into widths and Elements turns those into the table's narrow and wide
 * digits, so a painted row can be compared directly with the patterns.
 */
#include "components/services/Barcodes.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Qt allows one application object per process, so the painting tests share this one, built on the
// first call. argc and argv are static because QGuiApplication refers to them for as long as it
// lives.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// The runs of equal colour along one row, as widths: bar, space, bar, ...
std::vector<int> Runs(const QImage& img, int y, int from, int to) {
    std::vector<int> runs;
    // Starting as black keeps the bars at even indexes: if the first pixel is white, a run of
    // length 0 is stored ahead of the space.
    bool black = true;
    int len = 0;
    for (int x = from; x < to; ++x) {
        bool b = qGray(img.pixel(x, y)) < 128;
        if (b == black) {
            ++len;
        } else {
            runs.push_back(len);
            black = b;
            len = 1;
        }
    }
    // The last run ends at the limit and not at a colour change, so the loop has not stored it
    // yet.
    runs.push_back(len);
    return runs;
}

// The elements as "0"/"1" for narrow/wide from measured runs.
std::string Elements(const std::vector<int>& runs, int narrow) {
    std::string e;
    for (int r : runs)
        e += r > narrow ? '1' : '0';
    return e;
}

TEST(Code39, TableAndCheckCharacter) {
    EXPECT_STREQ(vkr::Code39Pattern('0'), "000110100");
    EXPECT_STREQ(vkr::Code39Pattern('*'), "010010100");
    EXPECT_EQ(vkr::Code39Pattern('a'), nullptr);
    // Every pattern has nine elements, three of them wide.
    std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
    for (char c : all) {
        // Each character listed must be in the table, since a std::string cannot be built from the
        // null pointer that an unknown one returns.
        std::string p = vkr::Code39Pattern(c);
        ASSERT_EQ(p.size(), 9u) << c;
        EXPECT_EQ(std::count(p.begin(), p.end(), '1'), 3) << c;
    }
    EXPECT_EQ(vkr::Code39CheckChar("CODE39"), 'W'); // 12+24+13+14+3+9 = 75, 75 mod 43 = 32
    EXPECT_EQ(vkr::Code39CheckChar(""), '0');
    EXPECT_EQ(vkr::Code39CheckChar("%%"), '+'); // 42 + 42 = 84, 84 mod 43 = 41
}

TEST(Barcode, WidthOfTheBars) {
    TBarcode b;
    EXPECT_EQ(b.Text, "123456789");
    // Nine characters and a '*' at each end make 11 patterns of 12 units (six narrow of 1, three
    // wide of 2), with 10 gaps of 1 between them: 132 + 10 = 142.
    EXPECT_EQ(b.BarcodeWidth(), 142);
    b.Text = "";
    // Only the two '*' patterns and one gap remain, 12 + 1 + 12 = 25, which LineWidth 3 then
    // scales to 75.
    EXPECT_EQ(b.BarcodeWidth(), 25);
    b.LineWidth = 3;
    EXPECT_EQ(b.BarcodeWidth(), 75);
    EXPECT_STREQ(b.Version(), "20090116-001");
}

TEST(Barcode, PaintedBarsFollowTheTable) {
    App();
    TBarcode b;
    b.Text = "A1";
    b.LineWidth = 2;
    QImage img(b.BarcodeWidth() + 10, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        b.DrawBarcode(p);
    }
    // Stopping at BarcodeWidth leaves out the 10 white pixels at the right, so the row ends with
    // the last bar and gives 4 * 9 + 3 = 39 runs.
    std::vector<int> runs = Runs(img, 10, 0, b.BarcodeWidth());
    std::string expect = std::string(vkr::Code39Pattern('*')) + "0" + vkr::Code39Pattern('A') + "0" +
                         vkr::Code39Pattern('1') + "0" + vkr::Code39Pattern('*');
    EXPECT_EQ(Elements(runs, 2), expect);
    // The bars take the whole height without text, and stop short of it with text.
    EXPECT_LT(qGray(img.pixel(0, 19)), 128);
    b.ShowType = bcoBoth;
    EXPECT_EQ(b.BarHeight(), 2);
}

TEST(SlipBarcode, CheckCharacterAndErrorText) {
    App();
    vkr::TPsBarcode bc;
    bc.Text = "1040907";
    EXPECT_TRUE(bc.CanEncode());
    // The digits add up to 21, the check value of 'L', so the encoded text is 1040907L.
    EXPECT_EQ(bc.EncodedText(), "1040907" + std::string(1, vkr::Code39CheckChar("1040907")));
    QImage img(276, 272, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        vkr::PaintBarCode(p, img.rect(), bc);
    }
    // Bars fill the height; the first element is a bar.
    int first = 0;
    while (first < img.width() && qGray(img.pixel(first, 0)) >= 128)
        ++first;
    ASSERT_LT(first, img.width());
    EXPECT_LT(qGray(img.pixel(first, img.height() - 1)), 128);

    bc.Text = "ab#";
    EXPECT_FALSE(bc.CanEncode());
    QImage err(220, 220, QImage::Format_RGB32);
    err.fill(Qt::white);
    {
        QPainter p(&err);
        vkr::PaintBarCode(p, err.rect(), bc);
    }
    // No full-height bar: only the error text's strokes are dark.
    bool fullBar = false;
    for (int x = 0; x < err.width(); ++x)
        if (qGray(err.pixel(x, 0)) < 128 && qGray(err.pixel(x, err.height() - 1)) < 128) fullBar = true;
    EXPECT_FALSE(fullBar);
    // A blank picture would pass the check above too, so some dark pixels are required as well.
    int dark = 0;
    for (int y = 0; y < err.height(); ++y)
        for (int x = 0; x < err.width(); ++x)
            dark += qGray(err.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
}

TEST(SlipBarcode, ScannerReadsTheText) {
    App();
    if (std::system("command -v zbarimg > /dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg is not installed";
    for (std::string text : {"0809ABC", "AB12-345.6", "1040907170001"}) {
        vkr::TPsBarcode bc;
        bc.Text = text;
        // A quiet zone around the slip's picture, as on paper.
        QImage img(276 + 40, 272 + 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            vkr::PaintBarCode(p, QRect(20, 20, 276, 272), bc);
        }
        std::string file = (std::filesystem::temp_directory_path() / ("vkrbc-" + text + ".png")).string();
        ASSERT_TRUE(img.save(QString::fromStdString(file)));
        // All symbologies are switched off before Code 39 is switched on, so the order of the
        // options matters; --raw leaves out the symbology prefix.
        std::string cmd = "zbarimg --quiet --raw -Sdisable -Scode39.enable " + file + " 2>/dev/null";
        FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buf[256] = {};
        std::string out;
        while (std::fgets(buf, sizeof buf, pipe))
            out += buf;
        ::pclose(pipe);
        std::filesystem::remove(file);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        // The scanner hands back the check character as ordinary data, hence the comparison with
        // EncodedText and not with the bare text.
        EXPECT_EQ(out, bc.EncodedText()) << text;
    }
}

} // namespace
