/*
 * Runs whole print jobs over receipt and slip files in a temporary folder and checks the PDFs,
 * previews, counts and messages that come out. A test builds its records with Rec and Slip, sets
 * the mode and choice in opt and calls RunReceiptPrint. Messages gather in asked across runs, so
 * it is cleared before those of a later run are checked. Finished PDFs are opened with qpdf and
 * pdftotext to prove their password. The last two tests cover the listing of files and the
 * captions, without a print run.
 */
#include "ReceiptFixture.h"
#include "ReportTestKit.h"
#include "entry/shell/DmFixture.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"
#include "receipts/VKRPRINT.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using vkr::B5;
namespace fs = std::filesystem;

using rctest::Day;

// Returns the program's exit code, or -1 when it cannot be started, runs for over a minute or
// crashes. The code itself matters, since qpdf answers questions with it.
int Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class PrintRun : public dmtest::DataModule {
protected:
    void SetUp() override {
        // Set before the base set-up and the print run, so that temporary files land below root
        // and not in the shared system folder.
        setenv("TMPDIR", root.Sub("tmp").c_str(), 1);
        dmtest::DataModule::SetUp();
        vkrtest::EnsureGuiApp();
        gApplyYM = "10209";
        // Both folders end in a slash because file names are joined on as plain text.
        folder = root.Sub("receipts") + "/";
        pdf = root.Sub("pdf") + "/";
        AddApplyer("12345678", "451234567", "1", "0", "", "A", B5("測試商行"));
        opt.Folder = folder;
        opt.PdfFolder = pdf;
        opt.ApplyYM = "10209";
    }
    void TearDown() override {
        dmtest::DataModule::TearDown();
        // The environment belongs to the whole process, so a TMPDIR left set would point later
        // tests at this test's root.
        unsetenv("TMPDIR");
    }
    // Builds one receipt record for taxpayer 12345678. The type tp decides the form in the PDF
    // names, 1 for 401 and 3 for 403. The tax has ten characters and ends in { when it is a valid
    // amount. An idTp of C makes the receipt a paid one, which gets no notice.
    std::string Rec(const char* tp, const char* ym, const char* tax, const char* idTp = "W") {
        return rctest::Receipt({{"DATA_TP", tp},
                                {"BAN", "12345678"},
                                {"DATA_YYMM_X5", ym},
                                {"VAT_FLG_MODE", "1"},
                                {"VAT_LOSN_X9", "451234567"},
                                {"HSN_CD", "A"},
                                {"TOTAL_PAID_MK", "0"},
                                {"CHECK_CODE", "ABCDEVWXYZ"},
                                {"FLG_DATE_X7", "1021015"},
                                {"FLG_DATE", "1021015093000"},
                                {"FLG_TMS_X2", "001"},
                                {"DCRD_NUMS", "0"},
                                {"FLG_TAX_S10", tax},
                                {"ID_TP", idTp}});
    }
    // The b before the extension tells this file from the receipt file of the same taxpayer and
    // month. The blank that ends DUEDATE is the place of the overdue mark.
    void Slip(const std::string& ban = "12345678") {
        rctest::WriteB64(folder + ban + "10209b.b64", {rctest::Slip({{"DATA_YYMM_X5", "10208"},
                                                                     {"BAN", ban},
                                                                     {"VAT_LOSN_X9", "451234567"},
                                                                     {"FLG_TAX_N10", "0000001000"},
                                                                     {"DUEDATE", "1020915 "}})});
    }
    // Messages are held in Big5, so the UTF-8 text is converted before the search.
    bool Asked(const std::string& utf8) const {
        return std::any_of(asked.begin(), asked.end(), [&](const std::string& a) {
            return a.find(B5(utf8.c_str())) != std::string::npos;
        });
    }
    std::string folder, pdf;
    vkr::PrintOptions opt;
};

// The three-barcode warning names the customer-service number of its
// setting; without one it leaves out the sentence that would name it.
TEST_F(PrintRun, TheBarcodeWarningNamesTheHotlineOnlyWhenOneIsSet) {
    rctest::WriteB64(folder + "1234567810209.b64", {Rec("1", "10208", "000000100{")});
    Slip();
    opt.Mode = vkr::pmPdf;
    opt.Password = "secret12";
    const struct {
        const char* hotline;
        std::string warning;
    } cases[] = {
        {"", B5("繳款書應有三段條碼，繳納前請檢查。")},
        {"0800-000-001", B5("繳款書應有三段條碼，繳納前請檢查。若不足三條，請重新列印或撥客服專線 0800-000-001，由專人為您解決！")},
    };
    // An empty variable counts as no number. The whole message is compared, not a part of it as in
    // Asked: the short warning is the beginning of the long one, so a substring search would find
    // it in both.
    for (const auto& c : cases) {
        setenv("VKR_HOTLINE", c.hotline, 1);
        asked.clear();
        vkr::RunReceiptPrint({"12345678"}, vkr::ListReceiptFiles(folder, {"*.b64"}, "10209"), opt,
                             Day(2013, 10, 20));
        EXPECT_NE(std::find(asked.begin(), asked.end(), c.warning), asked.end()) << c.hotline;
    }
    unsetenv("VKR_HOTLINE");
}

TEST_F(PrintRun, PdfRunWritesProtectedFilesUnderTheirOwnNames) {
    rctest::WriteB64(folder + "1234567810209.b64",
                     {Rec("1", "10208", "000000100{"), Rec("3", "10208", "000000200{")});
    Slip();
    opt.Mode = vkr::pmPdf;
    opt.Password = "secret12";
    const auto res = vkr::RunReceiptPrint({"12345678"}, vkr::ListReceiptFiles(folder, {"*.b64"}, "10209"),
                                          opt, Day(2013, 10, 20));
    // Files are numbered by record: copy and notice of record 1, then those of record 2, then the
    // slip. Record 2 has type 3, so the slip is named 403 although record 1 gave a 401.
    const std::vector<std::string> expected = {
        pdf + "10209_12345678_營業人銷售額與稅額申報書(401)_1.pdf",
        pdf + "10209_12345678_營業稅電子申報繳稅通知_1.pdf",
        pdf + "10209_12345678_營業人銷售額與稅額申報書(403)_2.pdf",
        pdf + "10209_12345678_營業稅電子申報繳稅通知_2.pdf",
        // The slip is filled from the last receipt record visited.
        pdf + "10209_12345678_營業稅繳款書(403).pdf",
    };
    EXPECT_EQ(res.PdfWritten, expected);
    EXPECT_TRUE(res.PdfFailed.empty());
    for (const auto& f : expected)
        EXPECT_TRUE(fs::exists(f)) << f;
    // Stops the test here when there are no messages, because asked.back() below needs at least
    // one.
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(Asked("繳款書應有三段條碼"));
    ASSERT_EQ(ui_.ProgressTexts.size(), 2u);
    EXPECT_EQ(ui_.ProgressTexts[1], B5("產生PDF及存檔中..."));
    // The closing message names every PDF.
    EXPECT_NE(asked.back().find(B5("PDF存檔完成!")), std::string::npos);
    // The message is Big5 while the paths are UTF-8, hence the conversion.
    for (const auto& f : expected)
        EXPECT_NE(asked.back().find(vkr::Utf8ToBig5(f)), std::string::npos);

    const QString one = QString::fromStdString(expected[0]);
    const QString out = QString::fromStdString(root.Path() + "/plain.pdf");
    // With --requires-password, qpdf exits with 0 when a password is needed and with 2 when the
    // file is not encrypted.
    EXPECT_EQ(Tool("qpdf", {"--requires-password", one}), 0);
    EXPECT_NE(Tool("pdftotext", {one, "-"}), 0);
    EXPECT_EQ(Tool("pdftotext", {"-upw", "secret12", one, "-"}), 0);
    EXPECT_NE(Tool("qpdf", {"--password=wrong", "--decrypt", one, out}), 0);
    EXPECT_EQ(Tool("qpdf", {"--password=secret12", "--decrypt", one, out}), 0);
    EXPECT_EQ(Tool("qpdf", {"--requires-password", out}), 2); // decrypted: no password any more
    // Nothing of the run is left in the private temporary folder.
    std::error_code ec;
    // With an error code, is_empty returns false instead of throwing, so a folder that cannot be
    // read fails the check too.
    EXPECT_TRUE(fs::is_empty(vkr::PrivateTempFolder(), ec));
}

TEST_F(PrintRun, RecordsAndTaxpayersStopOnlyWhereTheyFail) {
    vkrtest::RecordingViewer viewer(root.Path());
    opt.Mode = vkr::pmPreview;
    // Record 1 holds a tax payable that is not a number: only it is skipped.
    rctest::WriteB64(folder + "1234567810209.b64",
                     {Rec("1", "10208", "00000x100{"), Rec("1", "10208", "000000100{")});
    // A file that does not decode.
    rctest::WriteFile(folder + "2234567810209.b64", "%%% not base64 %%%");
    const auto entries = vkr::ListReceiptFiles(folder, {"*.b64"}, "10209");
    // The entries name both taxpayers but 12345678 alone is selected, which leaves the broken file
    // to the second run. Record 2 gives one copy and one notice, hence two previews.
    const auto res = vkr::RunReceiptPrint({"12345678"}, entries, opt, Day(2013, 10, 20));
    EXPECT_EQ(res.ReceiptCopies, 1);
    EXPECT_EQ(res.Notices, 1);
    EXPECT_EQ(viewer.Previews.size(), 2u);
    EXPECT_TRUE(Asked("第 1 筆資料有誤"));

    asked.clear();
    viewer.Previews.clear();
    const auto res2 = vkr::RunReceiptPrint({"22345678"}, vkr::ListReceiptFiles(folder, {"*.b64"}, "10209"),
                                           opt, Day(2013, 10, 20));
    EXPECT_EQ(res2.ReceiptCopies, 0);
    EXPECT_TRUE(viewer.Previews.empty());
    // The broken file yields one message, with the full path so that the user can find the file.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(folder + "2234567810209.b64"), std::string::npos);
}

TEST_F(PrintRun, MonthlyPeriodMarkedBimonthlyStopsTheCopiesButNotTheSlip) {
    vkrtest::RecordingViewer viewer(root.Path());
    opt.Mode = vkr::pmPreview;
    // The data month sets off the error: 10207 here, where the runs that print normally have
    // 10208.
    rctest::WriteB64(folder + "1234567810209.b64", {Rec("1", "10207", "000000100{")});
    Slip();
    // The entry list may be empty; the run still finds the taxpayer's files through the options.
    const auto res = vkr::RunReceiptPrint({"12345678"}, {}, opt, Day(2013, 10, 20));
    EXPECT_TRUE(Asked("按期按月註記錯誤"));
    EXPECT_EQ(res.ReceiptCopies, 0);
    EXPECT_EQ(res.Notices, 0);
    EXPECT_EQ(res.Slips, 1);

    // With only the notice asked there is no such test.
    asked.clear();
    // The flags stand for receipt copy, notice and slip, in that order. The same record with month
    // 10207 now gives its notice.
    opt.Choice = {false, true, false};
    const auto notice = vkr::RunReceiptPrint({"12345678"}, {}, opt, Day(2013, 10, 20));
    EXPECT_EQ(notice.Notices, 1);
    EXPECT_FALSE(Asked("按期按月註記錯誤"));
}

TEST_F(PrintRun, DialogClosedByItsWindowButtonOutputsNothingButStillSays) {
    vkrtest::RecordingViewer viewer(root.Path());
    opt.Mode = vkr::pmNone;
    rctest::WriteB64(folder + "1234567810209.b64", {Rec("1", "10207", "000000100{")});
    // The D that ends DUEDATE is the overdue mark, so an overdue warning would have a cause if the
    // slip were output.
    rctest::WriteB64(folder + "1234567810209b.b64",
                     {rctest::Slip({{"FLG_TAX_N10", "0000001000"}, {"DUEDATE", "1020915D"}})});
    vkr::RunReceiptPrint({"12345678"}, {}, opt, Day(2013, 10, 20));
    EXPECT_TRUE(viewer.Previews.empty());
    EXPECT_TRUE(viewer.Prints.empty());
    EXPECT_TRUE(Asked("按期按月註記錯誤"));
    EXPECT_FALSE(Asked("繳款書應有三段條碼")); // the slip's messages need an output
    EXPECT_FALSE(Asked("已逾繳款期限"));
}

TEST_F(PrintRun, MissingReceiptAndNoticeConditions) {
    vkrtest::RecordingViewer viewer(root.Path());
    opt.Mode = vkr::pmPreview;
    // A slip file alone is not enough, because the printed slip also takes data from the receipt.
    Slip("87654321");
    opt.Choice = {false, false, true};
    auto res = vkr::RunReceiptPrint({"87654321"}, {}, opt, Day(2013, 10, 20));
    EXPECT_EQ(res.Slips, 0);
    EXPECT_TRUE(Asked("回執聯不存在，無法產生繳款書！"));
    asked.clear();
    // With the slip no longer chosen, the message about the missing receipt drops its part on the
    // slip.
    opt.Choice = {true, true, false};
    vkr::RunReceiptPrint({"87654321"}, {}, opt, Day(2013, 10, 20));
    EXPECT_FALSE(Asked("無法產生繳款書"));
    EXPECT_TRUE(Asked("回執聯不存在"));

    // No notice for a paid receipt or a tax of zero.
    rctest::WriteB64(folder + "1234567810209.b64",
                     {Rec("1", "10208", "000000000{"), Rec("1", "10208", "000000100{", "C")});
    // The choice still asks for copies and notices, so the zero comes from the records and not
    // from the options.
    res = vkr::RunReceiptPrint({"12345678"}, {}, opt, Day(2013, 10, 20));
    EXPECT_EQ(res.ReceiptCopies, 2);
    EXPECT_EQ(res.Notices, 0);
}

// A name is eight digits, a five-digit month, an optional b and the extension in either case.
// 12a45678 drops out for its letter, 62345678 for its x, 42345678 for its extension and 32345678
// because 10208 lies before the filing month.
TEST_F(PrintRun, ListsReceiptFilesOfTheFilingMonthAndLater) {
    for (const char* f :
         {"1234567810209.b64", "1234567810209b.b64", "2234567810210.B64", "3234567810208.b64",
          "12a4567810209.b64", "4234567810209.txt", "5234567810209b.b64", "6234567810209x.b64",
          "2234567810209.b64", "1234567810211.b64"})
        rctest::WriteFile(folder + f, "");
    auto bans = [](const std::vector<vkr::ReceiptFileEntry>& e) {
        std::vector<std::string> out;
        for (const auto& x : e)
            out.push_back(x.Ban + "@" + x.Month);
        return out;
    };
    // each taxpayer once, with its latest month
    EXPECT_EQ(bans(vkr::ListReceiptFiles(folder, {"*.b64"}, "10209")),
              (std::vector<std::string>{"12345678@10211", "22345678@10210", "52345678@10209"}));
    // The slip mask passes over receipt files, so 12345678 is listed with 10209 although it has a
    // receipt for 10211.
    EXPECT_EQ(bans(vkr::ListReceiptFiles(folder, {"*b.b64"}, "10209")),
              (std::vector<std::string>{"12345678@10209", "52345678@10209"}));
}

TEST(PrintChoices, CaptionsAndMasks) {
    struct C {
        bool r, n, s;
        const char* caption;
        const char* mask;
    } cases[] = {{true, true, true, "申報回執聯、繳稅通知與繳款書列印", "*.b64"},
                 {true, true, false, "申報回執聯與繳稅通知列印", "*.b64"},
                 {false, true, true, "繳稅通知與繳款書列印", "*.b64"},
                 {true, false, true, "申報回執聯與繳款書列印", "*.b64"},
                 {true, false, false, "申報回執聯列印", "*.b64"},
                 {false, true, false, "繳稅通知列印", "*.b64"},
                 {false, false, true, "申報繳款書列印", "*b.b64"},
                 {false, false, false, "申報回執聯列印", "*.b64"}};
    // The mask narrows to slip files when the slip is chosen alone; the other choices take *.b64.
    // Choosing nothing gives the caption and mask of the receipt alone.
    for (const C& c : cases) {
        vkr::PrintChoice p{c.r, c.n, c.s};
        std::string caption;
        std::vector<std::string> masks;
        vkr::NormalisePrintChoice(p, caption, masks);
        EXPECT_EQ(caption, B5(c.caption));
        EXPECT_EQ(masks, std::vector<std::string>{c.mask});
    }
}

} // namespace
