/*
 * Runs the cross check of a taxpayer's files against its return and the statistics table, on a
 * test database and a temporary media folder. A typical test stores a return, exports it to the
 * media folder, adds statistics rows and a fingerprinted purchase/sale file, and then calls the
 * whole check or one of its steps. An empty package list from CheckData means the check failed,
 * and the reason is looked up among the messages the fixture collected in asked. Mismatching boxes
 * show up as a report in the viewer's previews, whose PDF is examined word by word.
 */
#include "ReturnFixture.h"

#include "PdfWords.h"
#include "ReportCells.h"

#include "check/returns/CrcRegister.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/returns/VKRWD300.h"
#include "entry/shell/vkrDMLookups.h"

#include <filesystem>

using namespace rtntest;

namespace {

class CrossCheck : public Period {
protected:
    void SetUp() override {
        Period::SetUp();
        // The trailing slash is part of the value: the package list is expected to hold this path
        // followed directly by the taxpayer number and .PAY.
        gUpLoadPath = root.Sub("upload") + "/";
    }
    // A statistics row of the period.
    void Stat(const std::string& ban, const std::string& fmt, double items, double amount = 0, double tax = 0,
              const std::string& pcts = " ") {
        // The row belongs to period 10208. ZTX_AMT and XMP_AMT are inserted as 0, so a test that
        // needs a zero-rate amount updates the row afterwards.
        dmtest::Exec(
            "VKRWIN",
            "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE,"
            " INCLUDE_TAX, PCTS_MODE, P_S_ITEM_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT)"
            " VALUES ('10208', :p0, :p1, '1', ' ', ' ', ' ', :p2, :p3, :p4, :p5, 0, 0)",
            {ban, fmt, pcts, std::to_string(items), std::to_string(amount), std::to_string(tax)});
    }
    // A purchase/sale file of n records that passed its check.
    void Txt(const std::string& ban, int n) {
        // Each record has 81 characters and a line end, 83 bytes together, the size by which the
        // record count is later derived.
        std::string b;
        for (int i = 0; i < n; ++i)
            b += "31" + kLosn + std::string(70, '0') + "\r\n";
        WriteBytes(media + ban + ".TXT", b);
        // Stored under the bare taxpayer number, the name CheckTxtHasModify reads; without it the
        // check would refuse the file as changed.
        chk::AddCRCToReg(ban, chk::CrcOfFile(media + ban + ".TXT"));
    }
    TArrayString Run(const std::string& ban) {
        auto m = GetBanRec(ban);
        return cross.CheckData(media, ban, *m);
    }
    // cross is constructed from returns, so returns must be declared before it.
    chk::TDMVKRWD220 returns;
    chk::TdmVKRWD230 cross{returns};
};

TEST_F(CrossCheck, PassingTaxpayerGetsItsPackageList) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Stat(kSingle, "31", 1);
    Txt(kSingle, 1);
    const TArrayString list = Run(kSingle);
    // The list has fixed slots: return, purchase/sale file and payment file come first, and a slot
    // without a file holds an empty string. The assertion stops the test before a shorter list
    // could be indexed.
    ASSERT_EQ(list.size(), 14u) << AllAsked();
    EXPECT_EQ(list[0], media + kSingle + ".TET");
    EXPECT_EQ(list[1], media + kSingle + ".TXT");
    EXPECT_EQ(list[2], gUpLoadPath + kSingle + ".PAY");
    for (size_t i = 3; i < 14; ++i)
        EXPECT_EQ(list[i], "") << i;
}

TEST_F(CrossCheck, PurchaseSaleFileChangedByOneByteIsCaught) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Stat(kSingle, "31", 1);
    Txt(kSingle, 1);
    // Overwrites one byte in place. Length and record count stay right, so the checksum is what
    // gives the change away.
    Patch(media + kSingle + ".TXT", 20, "9");
    EXPECT_TRUE(Run(kSingle).empty());
    EXPECT_TRUE(Asked("之進銷項資料檔執行勾稽審核失敗")) << AllAsked();
}

TEST_F(CrossCheck, ZeroReturnWithoutPurchaseSaleFileGetsAnEmptyOne) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    // Zero items in the statistics is what makes the missing file acceptable; NotNeedTxt then
    // creates it with no content.
    Stat(kSingle, "31", 0);
    auto m = GetBanRec(kSingle);
    EXPECT_TRUE(cross.NotNeedTxt(media, kSingle, *m));
    EXPECT_TRUE(std::filesystem::exists(media + kSingle + ".TXT"));
    EXPECT_EQ(std::filesystem::file_size(media + kSingle + ".TXT"), 0u);
}

// The statistics say 10,000 and 500. Limits are inclusive: 10,100 with 505 still agrees, while
// 10,101 or a tax of 506 is one dollar too much.
TEST_F(CrossCheck, BoxesWithinTheirToleranceAndOneDollarMore) {
    struct Case {
        const char* amount;
        const char* tax;
        bool same;
    } cases[] = {{"10100", "505", true}, {"10101", "505", false}, {"10000", "506", false}};
    Stat(kSingle, "31", 1, 10000, 500);
    auto m = GetBanRec(kSingle);
    gBranchBan = {kSingle}; // as the check sets it before the comparison
    vkrtest::CutTextViewer cuts;
    for (const Case& c : cases) {
        // Removes the previous case's return so that the export carries just the amounts of this
        // case.
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        Return(kSingle, "1", "1", "0", {{"VEV3_TXL_S_AMT", c.amount}, {"VEV3_TXL_TAX", c.tax}});
        Export(kSingle);
        const size_t shown = viewer->Previews.size();
        // A new object for each case keeps the results of one comparison out of the next.
        chk::TdmVKRWD230 x{returns};
        EXPECT_EQ(x.CompareBoxes(media, kSingle, *m, 1), c.same) << c.amount << "/" << c.tax;
        // The report is shown only when the boxes disagree, so the last preview, examined below,
        // comes from the case 10,000 with 506.
        EXPECT_EQ(viewer->Previews.size(), shown + (c.same ? 0 : 1));
    }
    // The comparison laid out as its table: row (31)'s media-file and
    // return values side by side under their columns, the zero-rate
    // captions in their rows, nothing overlapping or off the margins.
    const std::string pdf = viewer->Previews.back().Pdf;
    ASSERT_FALSE(cuts.Cut.empty());
    EXPECT_EQ(cuts.Cut.back(), std::vector<std::string>{});
    const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
    EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf),
                                       {"營業人媒體檔案與申報書對照表", "[VKRWR231]", "應稅銷售額", "應稅稅額",
                                        "零稅率銷售額", "免稅銷售額", "加(31+32+35+36)應附證明", "免附證明",
                                        "減(33+34)", "(得扣抵)應比例計算進項稅額", "備註：金額後註記[*]者"}),
              std::vector<std::string>{});
    EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{});
    EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{});
    const vkrtest::PdfWord* row31 = b.Word("(31)");
    const vkrtest::PdfWord* taxHead = b.Word("應稅稅額");
    const vkrtest::PdfWord* amountHead = b.Word("應稅銷售額");
    ASSERT_NE(row31, nullptr);
    ASSERT_NE(taxHead, nullptr);
    ASSERT_NE(amountHead, nullptr);
    // Finds a text by position: on the line of (31) within 3 units, not far left of the amount
    // column, and centred within 120 units of the given heading. The same number elsewhere on the
    // page is not taken.
    auto onRow = [&](const std::string& text, const vkrtest::PdfWord& head) {
        std::vector<const vkrtest::PdfWord*> out;
        for (const vkrtest::PdfWord& w : b.Words)
            if (w.Text == text && std::abs(w.Y0 - row31->Y0) < 3 && w.X1 > amountHead->X0 - 120 &&
                std::abs((w.X0 + w.X1) / 2 - (head.X0 + head.X1) / 2) < 120)
                out.push_back(&w);
        return out;
    };
    // Both differing taxes carry the asterisk. The amounts agree in this case, so 10000 appears
    // twice without one.
    const auto tax = onRow("500*", *taxHead), taxReturn = onRow("506*", *taxHead);
    ASSERT_EQ(tax.size(), 1u);
    ASSERT_EQ(taxReturn.size(), 1u);
    EXPECT_LT(tax[0]->X1, taxReturn[0]->X0); // the media file's before the return's
    EXPECT_EQ(onRow("10000", *amountHead).size(), 2u);
    const vkrtest::PdfWord* media = b.Word("媒體檔");
    const vkrtest::PdfWord* declared = b.Word("申報書");
    ASSERT_NE(media, nullptr);
    ASSERT_NE(declared, nullptr);
    EXPECT_LT(media->X1, declared->X0);
    // The allowed difference depends on the box and on the second argument: box 9 allows 2000 for
    // 1 but 100 for 2.
    EXPECT_EQ(chk::BoxTolerance(9, "1"), 2000);
    EXPECT_EQ(chk::BoxTolerance(9, "2"), 100);
    EXPECT_EQ(chk::BoxTolerance(78, "0"), 1);
}

// A taxpayer that bought fixed assets and claims a refund needs the refund
// file when box 114 exceeds what the zero-rate sales allow; a refund equal to
// it is only a reminder.
TEST_F(CrossCheck, RefundUpToTheZeroRateTaxNeedsNoFixedAssetFile) {
    // An 81-character record. Offset 72, set next, is where the deduction code follows the ten
    // digits of tax.
    std::string purchase = "21" + kLosn + std::string(70, '0');
    purchase[72] = '2'; // deduction code 2: a fixed asset
    WriteBytes(media + kSingle + ".TXT", purchase + "\r\n");
    struct Case {
        const char* refund;
        const char* want;
        bool reminder;
    } cases[] = {{"50", "", true}, {"51", "1", false}};
    auto m = GetBanRec(kSingle);
    for (const Case& c : cases) {
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        // Zero-rate sales of 1,000 allow a refund of 50, so 50 brings the reminder and 51 asks for
        // the file. Both lie below the credit of 60, which leaves the zero-rate limit to decide.
        Return(kSingle, "1", "1", "0",
               {{"ZTX_S_AMT_TOT", "1000"}, {"DTN_CREDIT_TAX_S10", "60"}, {"ZSP_SH_REF", c.refund}});
        Export(kSingle);
        // Without this the reminder of the first case would still be found in the second.
        asked.clear();
        EXPECT_EQ(cross.CheckNeedT08(media, kSingle, *m), c.want) << c.refund;
        EXPECT_EQ(Asked("提醒您，『本期應退稅額114欄』＞0)"), c.reminder) << c.refund;
    }
}

TEST_F(CrossCheck, HeadOfficeComparesItsOwnReturnAndTestsTheConsolidatedBox64) {
    Return(kHead, "3", "1", "2");
    Return(kHead, "3", "5", "1", {{"SP_RTN_S_TAX", "1"}}); // box 64 without an amount in box 63
    Export(kHead);
    auto m = GetBanRec(kHead);
    gBranchBan = {kHead};
    // The result is false because of the consolidated record alone, which is reported by a message
    // and not by the comparison report.
    EXPECT_FALSE(cross.CompareBoxes(media, kHead, *m, 3));
    EXPECT_TRUE(Asked("申報書(總機構彙總報繳)的64 欄金額有誤!")) << AllAsked();
    EXPECT_TRUE(viewer->Previews.empty()); // the unit's own record agrees
}

TEST_F(CrossCheck, RecordCountOfMediaFilesAgainstStatistics) {
    Stat(kSingle, "31", 10);
    Stat(kSingle, "99", 3);
    // The files hold no line ends, so the count has to come from their sizes. 581 bytes are 7
    // purchase/sale records of 83 and 664 are 8; one record too many makes the check fail.
    WriteBytes(media + kSingle + ".T03", std::string(510, 'x'));
    WriteBytes(media + kSingle + ".TXT", std::string(581, 'x'));
    EXPECT_TRUE(cross.CheckTXTCnt(media, {kSingle}));
    WriteBytes(media + kSingle + ".TXT", std::string(664, 'x'));
    EXPECT_FALSE(cross.CheckTXTCnt(media, {kSingle}));
}

TEST_F(CrossCheck, OlderRefundRecordsAreWidenedInACopy) {
    // 524 characters is the older length. Four blanks go in at offset 40, directly after a
    // ten-character invoice number, which widens that field to 14 and the record to 528.
    const std::string old = std::string(40, 'A') + std::string(484, 'B');
    WriteBytes(media + kSingle + ".T08", old + "\r\n");
    const std::string out = cross.FnTransT0528(media + kSingle + ".T08");
    EXPECT_NE(out, media + kSingle + ".T08");
    EXPECT_EQ(ReadBytes(out), std::string(40, 'A') + "    " + std::string(484, 'B') + "\r\n");
    EXPECT_EQ(ReadBytes(media + kSingle + ".T08"), old + "\r\n"); // the user's file stays

    WriteBytes(media + kSingle + ".T08", std::string(528, 'C') + "\r\n");
    // A file already 528 wide is returned under its own path, without a copy.
    EXPECT_EQ(cross.FnTransT0528(media + kSingle + ".T08"), media + kSingle + ".T08");

    // Any caller must be ready for an empty path: 500 characters fits neither length and is
    // answered with a message.
    WriteBytes(media + kSingle + ".T08", std::string(500, 'C') + "\r\n");
    EXPECT_EQ(cross.FnTransT0528(media + kSingle + ".T08"), "");
    EXPECT_TRUE(Asked("筆資料長度有誤"));
}

TEST_F(CrossCheck, AdjustmentFileBesideA401IsRefusedOnCancel) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Stat(kSingle, "31", 1);
    Txt(kSingle, 1);
    WriteBytes(media + kSingle + ".T07", "");
    // Queues the user's answer to the question about the T07 file. Cancelling fails the check but
    // must leave the file in place.
    answers = {mrCancel};
    EXPECT_TRUE(Run(kSingle).empty());
    EXPECT_TRUE(Asked("，但申報書不是403申報書。")) << AllAsked();
    EXPECT_TRUE(std::filesystem::exists(media + kSingle + ".T07"));
}

TEST_F(CrossCheck, JobChecksEveryChosenTaxpayer) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Stat(kSingle, "31", 1);
    Txt(kSingle, 1);
    // The first entry is the folder and the rest are taxpayer numbers. The unknown 99999999 counts
    // as a failure and does not stop the run, hence two checked, one passed, one failed.
    picked = {media, "99999999", kSingle};
    cross.RunVkr230();
    EXPECT_TRUE(Asked("選擇的統編(99999999),查無基本資料,無法執行勾稽審核!"));
    const std::string summary = vkr::Big5ToUtf8(asked.back());
    EXPECT_NE(summary.find("勾稽審核件數有2家\r\n成功件數1家\r\n異常件數1家"), std::string::npos) << summary;

    // a purchase/sale file whose size disagrees with the statistics ends the run
    Txt(kSingle, 2);
    // Txt has also stored the new checksum, so two records against one in the statistics is the
    // only disagreement. Old messages are cleared because the last expectation needs the summary
    // to be absent.
    asked.clear();
    picked = {media, kSingle};
    cross.RunVkr230();
    EXPECT_TRUE(Asked("進銷項媒體檔筆數與統計資料檔不符"));
    EXPECT_FALSE(Asked("勾稽審核件數有"));
}

TEST_F(CrossCheck, UsedCarFileOfTheWrongLengthFailsThePackage) {
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    Stat(kSingle, "31", 1);
    Txt(kSingle, 1);
    WriteBytes(media + kSingle + ".T03", std::string(100, '0') + "\r\n");
    // With a matching fingerprint in place, the wrong record length is what the check has to
    // stumble over.
    chk::AddCRCToReg(kSingle + "m", chk::CrcOfFile(media + kSingle + ".T03"));
    EXPECT_TRUE(Run(kSingle).empty());
    EXPECT_TRUE(Asked("之汽車憑證資料檔(" + kSingle + ".T03)長度有誤")) << AllAsked();
}

TEST_F(CrossCheck, TaxIncludedRefundIsSplitBeforeItMeetsTheReturn) {
    // The tax of 50 agrees with the split and only the amount is one dollar short, so a single
    // complaint is expected.
    Return(kSingle, "1", "1", "0", {{"FA_AMT_TOT", "999"}, {"FA_TAX_TOT", "50"}});
    Export(kSingle);
    // a format-22 purchase of fixed assets, 1,050 with the tax in it
    const std::string txt = "22" + kLosn + "0000001" + "10208" + kSingle + "99999999" + "AB12345678" +
                            "000000001050" + "1" + "0000000000" + "2" + std::string(8, ' ');
    ASSERT_EQ(txt.size(), 81u);
    WriteBytes(media + kSingle + ".TXT", txt + "\r\n");
    std::string t08 = "10208C" + kSingle + kLosn + "1020801" + "AB12345678    " + std::string(150, ' ') +
                      "000000000001" + "00000000105{" + "000000000{" + std::string(300, ' ');
    ASSERT_EQ(t08.size(), 528u);
    WriteBytes(media + kSingle + ".T08", t08 + "\r\n");
    auto m = GetBanRec(kSingle);
    // The 1,050 with tax included splits into 1,000 and 50. The amount of 1,000 exceeds the 999 of
    // the return, whereas comparing the unsplit 1,050 would print another total.
    EXPECT_EQ(vkr::Big5ToUtf8(cross.FnChkRTN46And47(media, kSingle, *m)),
              " 固定資產退稅資料的內容摘要金額總計( 1,000 )大於申報書(42+46)欄( 999 )。");
}

TEST_F(CrossCheck, ZeroRateAmountsOfAUnitFilingAloneAreCompared) {
    Return(kSingle, "1", "1", "0", {{"NO_CS_Z_TAX_S_AMT", "300"}});
    Export(kSingle);
    EXPECT_TRUE(cross.CheckZtxAmt(media, kSingle, "1")); // no zero-rate rows at all
    Stat(kSingle, "ZT", 1, 0, 0, "1");
    // The amounts must be equal: 300 passes and 299, set below, fails, with no tolerance of a
    // dollar.
    dmtest::Exec("VKRWIN", "UPDATE VKRDB2_STAT SET ZTX_AMT = 300 WHERE FORMAT_CD = 'ZT'");
    EXPECT_TRUE(cross.CheckZtxAmt(media, kSingle, "1"));
    dmtest::Exec("VKRWIN", "UPDATE VKRDB2_STAT SET ZTX_AMT = 299 WHERE FORMAT_CD = 'ZT'");
    EXPECT_FALSE(cross.CheckZtxAmt(media, kSingle, "1"));
}

TEST_F(CrossCheck, TravellerRefundFilesAreOnlyCounted) {
    chk::TDMVKRWD300 refunds;
    WriteBytes(media + kSingle + ".T04", std::string(63, '0') + "\r\n" + std::string(63, '0') + "\r\n");
    WriteBytes(media + kSingle + ".T05", "");
    // The count follows from the file: two lines give 2, while an empty file and the absent T06
    // both give 0.
    EXPECT_EQ(chk::TDMVKRWD300::RefundRecordCount(refunds.fpRefundTotal, media + kSingle + ".T04"), 2);
    EXPECT_EQ(chk::TDMVKRWD300::RefundRecordCount(refunds.fpRefundDeb, media + kSingle + ".T05"), 0);
    EXPECT_EQ(chk::TDMVKRWD300::RefundRecordCount(refunds.fpRefundPay, media + kSingle + ".T06"), 0);
    // The record size includes the two bytes of the line end, 63 + 2 for this file.
    EXPECT_EQ(refunds.fpRefundTotal.RecordSize(), 65u);
    EXPECT_EQ(refunds.fpRefundDeb.RecordSize(), 251u);
    EXPECT_EQ(refunds.fpRefundPay.RecordSize(), 259u);
    EXPECT_FALSE(chk::HasRefundRow(kSingle));
    EXPECT_EQ(ReadBytes(media + kSingle + ".T05"), ""); // read only, never created or changed
}

} // namespace
