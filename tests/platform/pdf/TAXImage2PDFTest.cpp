/*
 * Renders small reports and drawn test images to PDF and examines the files from outside with
 * pdfinfo, pdftotext, pdfimages and qpdf, which must be installed. The fixture gives each test its
 * own folder and points TMPDIR into it. The image tests go through a full round trip: a picture is
 * encoded, written, extracted again and compared grey by grey with its source.
 */
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"

#include "platform/core/Big5.h"
#include "platform/pdf/ProtectedPdf.h"
#include "platform/pdf/TAXImage2PDF.h"
#include "platform/win/Paths.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 when the program does not start, runs longer than a minute or crashes, so it cannot
    // be mistaken for a normal exit code.
    int code = -1;
    std::string out;
};
Result Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return r;
}

// A report of `pages` pages, one detail row each.
class PagedReport : public TQuickRep {
public:
    explicit PagedReport(int pages) {
        TQRBand* d = AddBand(rbDetail);
        d->Height = 100;
        // Each detail row starts a new page, which makes the number of rows the number of pages.
        d->ForceNewPage = true;
        auto* l = d->Add<TQRLabel>();
        l->Caption = "page";
        // With pages at 3 the answer is yes while n_ is 0, 1 and 2, and no at 3.
        OnNeedData = [this, pages](TQuickRep&, bool& more) { more = n_++ < pages; };
    }

private:
    int n_ = 0;
};

class Pdf : public ::testing::Test {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        setenv("TMPDIR", dir.Sub("tmp").c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }
    vkrtest::TempFolder dir;
};

TEST_F(Pdf, PagesBecomeNumberedImagesAndTheScratchFolderGoes) {
    PagedReport rep(3);
    std::vector<std::string> images;
    const std::string scratch = dir.Sub("scratch") + "/";
    ASSERT_TRUE(QReportToImages(images, rep, scratch, "WMF", 3, "QRPrinter"));
    ASSERT_EQ(images.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        // File numbers start at 1 and the vector at 0, so images[0] ends in QRPrinter_0001.bmp.
        // The files are bitmaps although the call asks for "WMF".
        const std::string f = scratch + "QRPrinter_000" + std::to_string(i) + ".bmp";
        EXPECT_EQ(images[static_cast<size_t>(i - 1)], f);
        EXPECT_TRUE(fs::exists(f));
    }
    // Three times the page's layout size: A4 at 300 dots per inch.
    const QImage first(QString::fromStdString(images[0]));
    // A4 is 210 mm wide, and 210 / 25.4 * 300 is about 2480; the tolerance allows for rounding in
    // the layout.
    EXPECT_NEAR(first.width(), 2480, 3);

    const std::string out = dir.Path() + "/three.pdf";
    ASSERT_TRUE(QReportSavePDF(rep, out, "pw123456", 300, 3, 0));
    std::error_code ec;
    // With ec given, is_empty returns false on an error instead of throwing, so a folder that does
    // not exist fails the check too.
    EXPECT_TRUE(fs::is_empty(vkr::PrivateTempFolder(), ec)); // no page image left behind
    const Result info = Tool("pdfinfo", {"-upw", "pw123456", QString::fromStdString(out)});
    EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out;
}

TEST_F(Pdf, PasswordProtectedWithARandomOwnerPassword) {
    PagedReport rep(1);
    const std::string out = dir.Path() + "/one.pdf";
    ASSERT_TRUE(QReportSavePDF(rep, out, "secret12", 300, 3, 0));
    const QString f = QString::fromStdString(out);
    // qpdf answers through its exit code: 0 when a password is needed, 2 when the file is not
    // encrypted, which is what the test of the open PDF expects.
    EXPECT_EQ(Tool("qpdf", {"--requires-password", f}).code, 0);
    EXPECT_NE(Tool("pdftotext", {f, "-"}).code, 0);
    EXPECT_EQ(Tool("pdftotext", {"-upw", "secret12", f, "-"}).code, 0);
    EXPECT_NE(
        Tool("qpdf", {"--password=", "--decrypt", f, QString::fromStdString(dir.Path() + "/x.pdf")}).code, 0);
    // Revision 6 with AESv3 is the AES-256 encryption of PDF 2.0.
    const Result enc = Tool("qpdf", {"--password=secret12", "--show-encryption", f});
    EXPECT_NE(enc.out.find("R = 6"), std::string::npos) << enc.out;
    EXPECT_NE(enc.out.find("AESv3"), std::string::npos) << enc.out;
    // The user's password opens the file but is not its owner password.
    EXPECT_NE(enc.out.find("Supplied password is user password"), std::string::npos) << enc.out;

    // Two calls with the same user password must differ, since an owner password that could be
    // derived from the user's would give its holder full rights.
    const std::string a = vkr::RandomOwnerPassword("secret12"), b = vkr::RandomOwnerPassword("secret12");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, "secret12");
}

TEST_F(Pdf, EmptyPasswordMakesAnOpenPdfAndFailuresAreReported) {
    PagedReport rep(1);
    const std::string out = dir.Path() + "/open.pdf";
    ASSERT_TRUE(QReportSavePDF(rep, out, "", 300, 3, 0));
    EXPECT_EQ(Tool("qpdf", {"--requires-password", QString::fromStdString(out)}).code, 2);

    vkrtest::ScriptedInteraction ui;
    vkr::InteractionScope scope(ui);
    PagedReport again(1);
    // The folder does not exist, so writing fails; the call must return false and leave exactly
    // one message.
    EXPECT_FALSE(QReportSavePDF(again, dir.Path() + "/no/such/folder/x.pdf", "secret12", 300, 3, 0));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_NE(ui.Messages[0].Text.find(vkr::B5("產生PDF時發生錯誤")), std::string::npos);
    std::error_code ec;
    // The scratch images must also be gone after a failed save.
    EXPECT_TRUE(fs::is_empty(vkr::PrivateTempFolder(), ec));
}

// A test picture of w x h pixels whose grey at (x, y) is shade(x, y).
QImage Picture(int w, int h, const std::function<int(int, int)>& shade) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = shade(x, y);
            img.setPixel(x, y, qRgb(g, g, g));
        }
    return img;
}

// The first image of a PDF as poppler decodes it (grey levels, one byte a
// pixel), empty when it cannot be read.
std::vector<unsigned char> StoredGrey(const std::string& pdf, const std::string& password, int& w, int& h) {
    // pdfimages adds "-000.png" to this stem for the first image it extracts.
    const std::string stem = pdf + "-image";
    const Result r = Tool("pdfimages", {"-png", "-f", "1", "-l", "1", "-upw", QString::fromStdString(password),
                                        QString::fromStdString(pdf), QString::fromStdString(stem)});
    // Leaves w and h untouched, so the caller sets them to 0 first and its size checks then fail.
    if (r.code != 0) return {};
    const QImage img(QString::fromStdString(stem + "-000.png"));
    w = img.width();
    h = img.height();
    return img.isNull() ? std::vector<unsigned char>() : vkr::GreyLevels(img);
}

TEST_F(Pdf, PageImagesAreStoredForWhatTheyAreAndReadBackUnchanged) {
    struct Case {
        const char* what;
        std::function<int(int, int)> shade;
        int bits;
        // 0 stands for an image stored as plain grey levels, with no palette.
        size_t palette;
    };
    // Black and white fit one bit without a palette. The greys 255, 195, 135 and 75 are not the
    // even steps two bits can express by themselves, so they need a palette, and eleven greys no
    // longer fit in two bits. With all 256 levels in use, a palette would gain nothing.
    const std::vector<Case> cases = {
        {"black and white", [](int x, int y) { return (x / 3 + y / 5) % 2 ? 255 : 0; }, 1, 0},
        {"blank page", [](int, int) { return 255; }, 1, 0},
        {"two greys", [](int x, int) { return x % 7 ? 200 : 40; }, 2, 2},
        {"four greys", [](int x, int y) { return 255 - 60 * ((x + y) % 4); }, 2, 4},
        {"eleven greys", [](int x, int y) { return 250 - 20 * ((x * y) % 11); }, 4, 11},
        {"many greys", [](int x, int y) { return (x * 3 + y) % 256; }, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A width of 203 is not a multiple of 8: at one bit a pixel a row takes 26 bytes with five
        // bits left over, so wrong row padding would show in the comparison.
        const QImage img = Picture(203, 61, c.shade);
        const vkr::PdfPageImage page = vkr::EncodePageImage(img);
        EXPECT_EQ(page.Bits, c.bits);
        EXPECT_EQ(page.Palette.size(), c.palette);
        const std::string out = dir.Path() + "/enc.pdf";
        vkr::WritePdfPages({page}, out, "secret12", 72);
        int w = 0, h = 0;
        const std::vector<unsigned char> drawn = StoredGrey(out, "secret12", w, h);
        ASSERT_EQ(w, 203);
        ASSERT_EQ(h, 61);
        EXPECT_TRUE(drawn == vkr::GreyLevels(img));
        // Checks the stored form as well, since equal pixels alone would not show whether a
        // palette was used.
        const Result list = Tool("pdfimages", {"-list", "-upw", "secret12", QString::fromStdString(out)});
        EXPECT_NE(list.out.find(c.palette ? "index" : "gray"), std::string::npos) << list.out;
    }
    // A colour pixel becomes its grey.
    QImage colour = Picture(4, 1, [](int, int) { return 255; });
    colour.setPixel(1, 0, qRgb(255, 0, 0));
    // Red counts 11 parts in 32, so pure red becomes 2805 / 32, cut down to 87.
    EXPECT_EQ(vkr::GreyLevels(colour)[1], 255 * 11 / 32);
}

TEST_F(Pdf, ScratchImageOfABlackAndWhitePageTakesOneBitAPixel) {
    const QImage bw = Picture(64, 8, [](int x, int) { return x % 2 ? 255 : 0; });
    // Gives the 64 greys 0, 4, 8 up to 252, too many for one bit.
    const QImage grey = Picture(64, 8, [](int x, int) { return x * 4; });
    QImage colour = bw;
    // One coloured pixel is enough to keep the whole image in RGB32.
    colour.setPixel(3, 3, qRgb(0, 0, 200));
    EXPECT_EQ(vkr::CompactPageImage(bw).format(), QImage::Format_Mono);
    EXPECT_EQ(vkr::CompactPageImage(grey).format(), QImage::Format_Indexed8);
    EXPECT_EQ(vkr::CompactPageImage(colour).format(), QImage::Format_RGB32);
    for (const QImage* img : {&bw, &grey}) {
        const QString f = QString::fromStdString(dir.Path() + "/scratch.bmp");
        ASSERT_TRUE(vkr::CompactPageImage(*img).save(f, "BMP"));
        // The smaller format must lose nothing: the file read back has the same greys as the
        // picture before compacting.
        EXPECT_TRUE(vkr::GreyLevels(QImage(f)) == vkr::GreyLevels(*img));
    }
}

TEST(PdfHelpers, Padding) {
    EXPECT_EQ(PadStr("7", "0", 4, false, true), "0007");
    // Text that is too long loses characters on the left, so the last four digits stay.
    EXPECT_EQ(PadStr("12345", "0", 4, false, true), "2345");
    // The two flags choose the side: true, false fills on the right, and false, true above fills
    // on the left.
    EXPECT_EQ(PadStr("ab", "-", 4, true, false), "ab--");
}

} // namespace
