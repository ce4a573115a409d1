/*
 * Prints a payment slip to a password-protected PDF and reads it back with outside programs:
 * pdfimages shows how the page is stored, pdftoppm turns it into a picture and zbarimg scans the
 * barcodes. One SlipTexts feeds the report and also supplies the expected codes, so the print is
 * compared with its own data. The fixture adds the taxpayer that the report loads.
 */
#include "ReceiptFixture.h"
#include "ReportTestKit.h"
#include "components/services/Barcodes.h"
#include "TempFolder.h"
#include "entry/shell/DmFixture.h"

#include "platform/core/Big5.h"
#include "platform/pdf/TAXImage2PDF.h"
#include "receipts/ReceiptReports.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using rctest::Day;

// Returns what the program printed, or a marker such as <zbarimg failed> after a failed start, a
// minute without finishing, a crash or a nonzero exit. The marker holds none of the texts looked
// for, so a failed tool fails the check on its output.
std::string Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<" + program.toStdString() + " failed>";
    return p.readAllStandardOutput().toStdString();
}

class ReceiptPdf : public dmtest::DataModule {
protected:
    void SetUp() override {
        dmtest::DataModule::SetUp();
        vkrtest::EnsureGuiApp();
        AddApplyer("12345678", "451234567", "1", "0", "", "A", vkr::B5("測試商行"));
        setenv("TMPDIR", dir.Sub("tmp").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        dmtest::DataModule::TearDown();
    }
    vkrtest::TempFolder dir;
};

// The slip saved as a protected PDF, printed at 300 dots per inch: its three
// barcodes read back, and the page is stored as one black-and-white image.
TEST_F(ReceiptPdf, SlipBarcodesReadBackFromTheProtectedPdf) {
    const vkr::FixedRecord receipt(&vkr::ReceiptLayout(),
                                   rctest::Receipt({{"DATA_TP", "1"},
                                                    {"BAN", "12345678"},
                                                    {"DATA_YYMM_X5", "10202"},
                                                    {"VAT_FLG_MODE", "1"},
                                                    {"VAT_LOSN_X9", "451234567"},
                                                    {"HSN_CD", "A"},
                                                    {"FLG_TAX_S10", "000000500{"}}));
    const vkr::FixedRecord slip(&vkr::SlipLayout(), rctest::Slip({{"DATA_YYMM_X5", "10704"},
                                                                  {"BAN", "12345678"},
                                                                  {"VAT_LOSN_X9", "451234567"},
                                                                  {"FLG_TAX_N10", "0000012345"},
                                                                  {"DUEDATE", "1070515 "}}));
    // Year 107 is 2018, so the deadline 1070515 is 15 May 2018 and a today of 2 May keeps the slip
    // from being overdue.
    const vkr::SlipTexts s = vkr::BuildSlip(receipt, slip, Day(2018, 5, 2));
    TqrVKRWR302 rep(s, vkr::LoadTaxpayer("12345678"));
    const std::string pdf = dir.Path() + "/slip.pdf";
    ASSERT_TRUE(QReportSavePDF(rep, pdf, "slip-pw-1", 300, 3, 0));

    const QString f = QString::fromStdString(pdf);
    const std::string images = Tool("pdfimages", {"-list", "-upw", "slip-pw-1", f});
    // One grey channel, one bit a pixel, fax coded.
    EXPECT_NE(images.find("gray    1   1  ccitt"), std::string::npos) << images;
    const std::string stem = dir.Path() + "/printed";
    // With -singlefile no page number is added, so the picture is exactly printed.png. If it is
    // not made, zbarimg fails and the loop below reports it.
    Tool("pdftoppm", {"-r", "300", "-png", "-singlefile", "-upw", "slip-pw-1", f, QString::fromStdString(stem)});
    // Other symbologies are switched off so that the bars are read as Code 39 or not at all.
    const std::string out = Tool("zbarimg", {"--quiet", "-Sdisable", "-Scode39.enable",
                                            QString::fromStdString(stem + ".png")});
    for (int i = 0; i < 3; ++i) { // each bar code carries its check character
        // zbarimg reports the check character as part of the data, so the expected text needs it
        // too.
        const std::string encoded = s.Barcode[i] + vkr::Code39CheckChar(s.Barcode[i]);
        EXPECT_NE(out.find("CODE-39:" + encoded + "\n"), std::string::npos) << encoded << "\n" << out;
    }
    EXPECT_NE(vkrtest::PdfText(pdf).find("<pdftotext failed>"), std::string::npos); // needs the password
}

} // namespace
